// Opening a car with twenty 12-megapixel JPEG photos: the photo strip reading the
// stored small pictures and painting the five panels shown, against its floor in
// the same run (reading the twenty small pictures' bytes and decoding five of them).
// Then the memory the current car holds, the viewer's photo, and how long the
// background takes to make the small pictures of older photos (cars with three
// photos each, stored without them) while the event loop keeps turning.
//
//   QT_QPA_PLATFORM=offscreen bench_photos [runs] [upgrade cars]
#include "benchutil.h"
#include "cars/photostrip.h"
#include "cars/thumbnailmaker.h"
#include "data/appdata.h"
#include "data/photostore.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// A photo-like picture: gradients, shapes and fine grain, so the JPEG has a
// realistic size (a few megabytes) and decoding does real work.
QByteArray makeJpeg(int seed)
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv(rng.bounded(360), 120, 230));
    g.setColorAt(1, QColor::fromHsv(rng.bounded(360), 200, 90));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), 150 + rng.bounded(100), 80 + rng.bounded(170)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(rng.bounded(4000), rng.bounded(3000)), 50 + rng.bounded(600), 50 + rng.bounded(400));
    }
    p.end();
    // Grain: a random tile laid over the picture.
    QImage tile(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = rng.bounded(256);
            tile.setPixel(x, y, qRgba(v, v, v, 40));
        }
    QPainter over(&img);
    over.drawTiledPixmap(img.rect(), QPixmap::fromImage(tile));
    over.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 90);
    return bytes;
}

struct Figure {
    double cpu;
    double wall;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int upgradeCars = argc > 2 ? std::max(1, atoi(argv[2])) : 100;

    QTemporaryDir dir;
    data::AppData appData(dir.path());
    if (appData.openDatabase() != data::Connection::Result::Created) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(appData.connection().lastError()));
        return 1;
    }
    if (!appData.connection().exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '测试车')"_s))
        return 1;
    appData.cars().setSql({ u"select * from cust_sp"_s });
    appData.cars().open();
    const QVariant carId = appData.cars().value(u"id"_s);
    data::PhotoStore& store = appData.photos();

    std::printf("making 20 JPEGs of 4000x3000 ...\n");
    QList<QByteArray> jpegs;
    qint64 total = 0, thumbs = 0;
    QList<double> makeMs;
    for (int i = 0; i < 20; ++i) {
        jpegs << makeJpeg(i + 1);
        const double c0 = bench::cpuMs();
        const QByteArray thumb = cars::makeThumbnail(jpegs.last());
        makeMs << bench::cpuMs() - c0;
        total += jpegs.last().size();
        thumbs += thumb.size();
        if (!store.add(carId, jpegs.last(), thumb)) {
            std::fprintf(stderr, "cannot store a photo: %s\n", qPrintable(store.lastError()));
            return 1;
        }
    }
    std::printf("stored 20 photos, %.1f MB in all; their small pictures %.1f KB in all (%.1f KB each)\n",
        total / 1048576.0, thumbs / 1024.0, thumbs / 1024.0 / 20);
    std::printf("making one small picture when a photo is added: %.1f ms CPU (median)\n", bench::median(makeMs));

    data::Query photos(&appData.connection());
    photos.setSql(data::PhotoStore::photosOfCar());
    photos.setMaster(&appData.cars());
    photos.open();
    cars::PhotoStrip strip(&photos, store);
    strip.show();
    QApplication::processEvents();

    // The floor: the twenty small pictures' bytes read, five of them decoded.
    QList<double> floorWall, floorCpu;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const double c0 = bench::cpuMs();
        data::Query q(&appData.connection());
        q.setSql({ u"select 缩略图 from qctp where id=:id"_s });
        q.setParam(u"id"_s, carId);
        q.open();
        for (int i = 0; i < cars::PhotoStrip::kVisiblePanels; ++i)
            (void)cars::decodeFitted(q.value(i, 0).toByteArray(),
                QSize(cars::PhotoStrip::kPanelWidth - 8, cars::PhotoStrip::kPanelHeight - 8));
        floorWall << t.nsecsElapsed() / 1e6;
        floorCpu << bench::cpuMs() - c0;
    }
    // The car opened: its photo query run again, the strip rebuilt, shown and painted.
    QList<double> openWall, openCpu;
    const int readsBefore = store.photoReads();
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const double c0 = bench::cpuMs();
        photos.reopen();
        QApplication::processEvents();
        (void)strip.grab();
        openWall << t.nsecsElapsed() / 1e6;
        openCpu << bench::cpuMs() - c0;
    }
    const Figure floor { bench::median(floorCpu), bench::median(floorWall) };
    const Figure open { bench::median(openCpu), bench::median(openWall) };
    std::printf("median of %d runs, 20 photos of 12 MP; CPU ms of the thread (wall ms):\n", runs);
    std::printf("  floor: 20 small pictures read, 5 decoded  %8.1f (%.1f)\n", floor.cpu, floor.wall);
    std::printf("  open car, strip shown and painted         %8.1f (%.1f)   = %.2f x the floor (wall)\n", open.cpu,
        open.wall, open.wall / floor.wall);
    std::printf("  photo bytes read for the strip: %d\n", store.photoReads() - readsBefore);

    // Memory the current car holds: the process's size with the car's photos closed
    // against it with the car opened and its strip painted.
    photos.close();
    QApplication::processEvents();
    const long idleKb = bench::statusKb("VmRSS:");
    photos.open();
    QApplication::processEvents();
    (void)strip.grab();
    const long currentKb = bench::statusKb("VmRSS:");
    std::printf("memory held while the car is current: %.2f MB (small pictures %.2f MB + %.2f MB)\n",
        (currentKb - idleKb) / 1024.0, thumbs / 1048576.0, (currentKb - idleKb) / 1024.0 - thumbs / 1048576.0);

    QList<double> viewer;
    for (int r = 0; r < runs; ++r) {
        const double c0 = bench::cpuMs();
        // The viewer reads its photo and decodes it at most at the screen's size.
        const auto bytes = store.photo(photos.value(0, u"tpid"_s).toLongLong());
        (void)cars::decodeFitted(bytes.value_or(QByteArray()), QSize(1920, 1080));
        viewer << bench::cpuMs() - c0;
    }
    std::printf("one photo for the viewer (read, decoded for 1920x1080): %.1f ms CPU\n", bench::median(viewer));
    strip.hide();

    // Older photos: `upgradeCars` cars with three photos each, stored without small
    // pictures, made by the background while the event loop turns.
    {
        QTemporaryDir oldDir;
        data::AppData old(oldDir.path());
        if (old.openDatabase() != data::Connection::Result::Created)
            return 1;
        std::printf("storing %d cars with 3 photos each, without small pictures ...\n", upgradeCars);
        old.connection().exec(u"BEGIN"_s);
        for (int c = 0; c < upgradeCars; ++c) {
            qint64 id = 0;
            if (!old.connection().exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '旧车')"_s))
                return 1;
            data::Query last(&old.connection());
            last.setSql({ u"select max(id) from cust_sp"_s });
            last.open();
            id = last.value(0, 0).toLongLong();
            for (int p = 0; p < 3; ++p)
                if (!old.photos().add(id, jpegs[(c * 3 + p) % jpegs.size()], {}))
                    return 1;
        }
        old.connection().exec(u"COMMIT"_s);
        cars::ThumbnailMaker maker(old.photos());
        QEventLoop loop;
        QObject::connect(&maker, &cars::ThumbnailMaker::finished, &loop, &QEventLoop::quit);
        // The GUI thread's answer: the longest wait of a 10 ms timer meanwhile.
        QElapsedTimer tick;
        double longestGap = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        QElapsedTimer t;
        t.start();
        const double c0 = bench::cpuMs();
        tick.start();
        beat.start();
        maker.start();
        if (maker.isRunning())
            loop.exec();
        const double wall = t.nsecsElapsed() / 1e3 / 1e3;
        const double gui = bench::cpuMs() - c0;
        const int n = upgradeCars * 3;
        std::printf("small pictures of %d older photos made: %.1f s wall (%.1f ms per photo; GUI thread %.1f ms CPU "
                    "per photo); longest wait of the event loop %.0f ms (10 ms timer)\n",
            n, wall / 1000, wall / n, gui / n, longestGap);
        std::printf("  extrapolated to 100000 cars x 3 photos: %.1f h\n", wall / n * 300000 / 3600e3);
    }
    return 0;
}
