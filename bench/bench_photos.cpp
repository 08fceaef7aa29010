// Opening a car with twenty 12-megapixel JPEG photos: the photo strip with its
// thumbnails decoded at the panel size (as the program does) against decoding each
// photo whole and scaling it down. Prints the median of several runs of each.
//
//   QT_QPA_PLATFORM=offscreen bench_photos [runs]
#include "benchutil.h"
#include "cars/photostrip.h"
#include "data/appdata.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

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

    data::Query photos(&appData.connection());
    photos.setSql({ u"select * from qctp where id=:id "_s });
    photos.setMaster(&appData.cars());
    photos.open();
    std::printf("making 20 JPEGs of 4000x3000 ...\n");
    qint64 total = 0;
    for (int i = 0; i < 20; ++i) {
        const QByteArray jpeg = makeJpeg(i + 1);
        total += jpeg.size();
        if (!photos.append() || !photos.setValue(u"图片"_s, jpeg) || !photos.post()) {
            std::fprintf(stderr, "cannot store a photo: %s\n", qPrintable(photos.lastError()));
            return 1;
        }
    }
    std::printf("stored 20 photos, %.1f MB in all\n", total / 1048576.0);

    cars::PhotoStrip strip(&photos);
    strip.show();
    QApplication::processEvents();

    // mode 0: the query only; 1: the strip painted; 2: every thumbnail decoded
    const auto measure = [&](bool scaled, int mode) {
        strip.setScaledDecoding(scaled);
        QList<double> ms, cpu;
        const int before = strip.decodeCount();
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const double c0 = bench::cpuMs();
            photos.reopen(); // the car is opened: its photos read, the strip rebuilt
            if (mode == 2) {
                for (int i = 0; i < photos.rowCount(); ++i)
                    strip.thumbnail(i);
            } else if (mode == 1) {
                QApplication::processEvents(); // the new panels are shown and painted
                (void)strip.grab();
            }
            ms << t.nsecsElapsed() / 1e6;
            cpu << bench::cpuMs() - c0;
        }
        if (mode == 1 && strip.decodeCount() - before < runs * cars::PhotoStrip::kVisiblePanels)
            std::fprintf(stderr, "warning: %d thumbnails decoded in %d runs\n", strip.decodeCount() - before, runs);
        return Figure { bench::median(cpu), bench::median(ms) };
    };

    const Figure query = measure(true, 0);
    const Figure openScaled = measure(true, 1);
    const Figure openFull = measure(false, 1);
    const Figure allScaled = measure(true, 2);
    const Figure allFull = measure(false, 2);
    std::printf("median of %d runs, 20 photos of 12 MP; CPU ms of the thread (wall ms):\n", runs);
    std::printf("  photo query reopened (bytes read)   %8.1f (%.1f)\n", query.cpu, query.wall);
    std::printf("  open car, strip painted (5 panels)  scaled decode %8.1f (%.1f)   full decode %8.1f (%.1f)\n",
        openScaled.cpu, openScaled.wall, openFull.cpu, openFull.wall);
    std::printf("  all 20 thumbnails decoded           scaled decode %8.1f (%.1f)   full decode %8.1f (%.1f)\n",
        allScaled.cpu, allScaled.wall, allFull.cpu, allFull.wall);

    QList<double> viewer;
    for (int r = 0; r < runs; ++r) {
        const double c0 = bench::cpuMs();
        // The viewer decodes at most at the screen's size (here a 1920×1080 screen).
        (void)cars::decodeFitted(photos.value(0, u"图片"_s).toByteArray(), QSize(1920, 1080));
        viewer << bench::cpuMs() - c0;
    }
    std::printf("  one photo for the viewer (1920×1080) %7.1f\n", bench::median(viewer));
    return 0;
}
