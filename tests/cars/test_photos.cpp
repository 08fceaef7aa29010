// Car photos: adding files (bytes unchanged, in the dialog's order, with the car's
// id; files that cannot be read skipped and named), deleting one or all, the strip
// following the current car, the viewer (photos of any size, or why not), the small
// pictures the strip shows instead of the photos (made on adding, in the background
// for a file of the layout before them, on demand for a panel shown before that).
#include "carfixture.h"
#include "cars/cardetailwindow.h"
#include "cars/photostrip.h"
#include "cars/photoviewer.h"
#include "cars/thumbnailmaker.h"
#include "data/photostore.h"
#include "support/firstlayout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Watches a FIFO while the program runs: a writer that opens without blocking
// succeeds only when a reader is waiting in open(), and lets that reader go on.
// So a program that opens the FIFO is caught instead of hanging the test.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            while (!m_stop) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    bool openedByTheProgram() const { return m_opened; }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_opened { false };
    std::thread m_thread;
};

// 9000 × 4000: decoded whole in 32 bits it takes 144 MB, more than the readers'
// default limit of 128 MB. Yellow on the left, cyan on the right.
QImage largePhoto()
{
    QImage img(9000, 4000, QImage::Format_RGB32);
    img.fill(Qt::cyan);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + img.width() / 2, qRgb(255, 255, 0));
    }
    return img;
}

} // namespace

class TestPhotos : public QObject {
    Q_OBJECT
    std::unique_ptr<carstest::Fixture> f;
    std::unique_ptr<cars::CarDetailWindow> form;
    qint64 car1 = 0, car2 = 0;
    QStringList files; // a JPEG, a PNG and a file that is no picture
    int viewerOpened = 0;

    data::Query& cars() { return f->app->cars(); }
    data::Query& photos() { return form->photos(); }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = f->dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(bytes);
        return path;
    }
    QString writeImage(const QString& name, QSize size, QColor colour, const char* format)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = f->dir.filePath(name);
        return img.save(path, format) ? path : QString();
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // The photos stored for a car, in the order they were added.
    QList<QByteArray> storedPhotos(qint64 id)
    {
        QList<QByteArray> out;
        for (const auto& r : f->rows(u"select 图片 from qctp where id=%1 order by tpid"_s.arg(id)))
            out << r.value(0).toByteArray();
        return out;
    }

private slots:
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        QVERIFY(f->ok);
        car1 = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"名称"_s, u"一号车"_s } });
        car2 = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"名称"_s, u"二号车"_s } });
        files = { writeImage(u"车头 1.jpg"_s, { 800, 600 }, Qt::red, "JPG"),
            writeImage(u"行驶证.png"_s, { 300, 500 }, Qt::blue, "PNG"),
            writeFile(u"说明.txt"_s, "not a picture\r\n\0 with a NUL"_ba) };
        for (const auto& p : std::as_const(files))
            QVERIFY(!p.isEmpty());
        QVERIFY(f->listCars());
        form = std::make_unique<cars::CarDetailWindow>(
            *f->filter, f->app->brands(), f->app->optionLists(), f->app->photos());
        viewerOpened = 0;
        form->setViewerOpener([this] { ++viewerOpened; });
        form->showCar();
    }
    void cleanup()
    {
        form.reset();
        f.reset();
    }

    void addingThreeFilesStoresThemInOrder()
    {
        f->dlg.files.enqueue(files);
        form->addPhotos();
        QCOMPARE(f->messages(), 0);
        const auto stored = storedPhotos(car1);
        QCOMPARE(stored.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(stored[i], bytesOf(files[i]));
        QCOMPARE(photos().rowCount(), 3);
        QCOMPARE(form->photoStrip()->panelCount(), 3);
        // Scaled to fit the panel; content that is no picture shows nothing.
        const QImage first = form->photoStrip()->thumbnail(0);
        QVERIFY(!first.isNull());
        QVERIFY(first.width() <= cars::PhotoStrip::kPanelWidth && first.height() <= cars::PhotoStrip::kPanelHeight);
        QVERIFY(qAbs(first.width() * 3 - first.height() * 4) <= 4); // proportions kept
        QVERIFY(form->photoStrip()->thumbnail(2).isNull());
        QVERIFY(storedPhotos(car2).isEmpty());
        // The same file twice is two photos.
        f->dlg.files.enqueue({ files[1] });
        form->addPhotos();
        QCOMPARE(storedPhotos(car1).size(), 4);
        QCOMPARE(storedPhotos(car1)[3], bytesOf(files[1]));
    }

    void aNewCarIsStoredBeforeItsPhotos()
    {
        QVERIFY(cars().append());
        QVERIFY(cars().setValue(u"汽车状态"_s, u"在售"_s));
        carstest::typeText(form->edit(u"名称"_s), u"刚加的车"_s);
        QCOMPARE(photos().rowCount(), 0);
        f->dlg.files.enqueue({ files[0], files[1] });
        form->addPhotos();
        const auto row = f->rows(u"select id, 汽车状态 from cust_sp where 名称='刚加的车'"_s);
        QCOMPARE(row.size(), 1);
        const qint64 id = row[0][0].toLongLong();
        QVERIFY(id > car2);
        QCOMPARE(row[0][1].toString(), u"在售"_s);
        QCOMPARE(storedPhotos(id).size(), 2);
        QCOMPARE(photos().rowCount(), 2);
        QCOMPARE(form->photoStrip()->panelCount(), 2);
    }

    void cancellingStillStoresTheCar()
    {
        carstest::typeText(form->edit(u"车主名称"_s), u"张三"_s);
        form->addPhotos(); // no files queued: the dialog is cancelled
        QCOMPARE(f->dlg.lastShown().kind, u"open"_s);
        QCOMPARE(f->stored(car1, u"车主名称"_s).toString(), u"张三"_s);
        QVERIFY(storedPhotos(car1).isEmpty());
    }

    void aFileThatCannotBeReadIsSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << u"missing"_s << u"文件不存在"_s;
        QTest::newRow("folder named like a photo") << u"folder"_s << u"这是一个文件夹，不是文件"_s;
        QTest::newRow("FIFO named like a photo") << u"fifo"_s << u"不是普通文件"_s;
        QTest::newRow("link to a FIFO") << u"link to fifo"_s << u"不是普通文件"_s;
        QTest::newRow("link to nothing") << u"broken link"_s << u"链接指向的文件不存在"_s;
    }
    // The files after it are still added, and one message tells what was added
    // and what was not, with the reason.
    void aFileThatCannotBeReadIsSkipped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString fifo = f->dir.filePath(u"管道.jpg"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const FifoWatch watch(fifo);
        QString bad = f->dir.filePath(u"x.jpg"_s);
        if (kind == u"folder"_s)
            QVERIFY(QDir(f->dir.path()).mkdir(u"x.jpg"_s));
        else if (kind == u"fifo"_s)
            bad = fifo;
        else if (kind == u"link to fifo"_s)
            QVERIFY(QFile::link(fifo, bad));
        else if (kind == u"broken link"_s)
            QVERIFY(QFile::link(f->dir.filePath(u"已删除.jpg"_s), bad));

        f->dlg.files.enqueue({ files[0], bad, files[1] });
        form->addPhotos();
        QVERIFY(!watch.openedByTheProgram());
        const auto stored = storedPhotos(car1);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0], bytesOf(files[0]));
        QCOMPARE(stored[1], bytesOf(files[1]));
        QCOMPARE(photos().state(), data::Query::Browse);
        QCOMPARE(form->photoStrip()->panelCount(), 2);

        QCOMPARE(f->dlg.shown.size(), 2); // the file dialog, then one message
        QCOMPARE(f->dlg.lastShown().kind, u"message"_s);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Warning);
        const QStringList lines = f->dlg.lastText().split(u'\n');
        QCOMPARE(lines.value(0), u"已添加 2 张照片："_s);
        QVERIFY(lines.value(1).contains(QDir::toNativeSeparators(files[0])));
        QVERIFY(lines.value(2).contains(QDir::toNativeSeparators(files[1])));
        QCOMPARE(lines.value(4), u"以下 1 个文件没有添加："_s);
        QVERIFY2(lines.value(5).contains(QDir::toNativeSeparators(bad)) && lines.value(5).contains(reason),
            qPrintable(lines.value(5)));
        QCOMPARE(lines.size(), 6);
    }

    void nothingAddedIsAnError()
    {
        const QString fifo = f->dir.filePath(u"x.jpg"_s);
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const FifoWatch watch(fifo);
        QVERIFY(QDir(f->dir.path()).mkdir(u"照片.png"_s));
        f->dlg.files.enqueue({ fifo, f->dir.filePath(u"照片.png"_s) });
        form->addPhotos();
        QVERIFY(!watch.openedByTheProgram());
        QVERIFY(storedPhotos(car1).isEmpty());
        QCOMPARE(f->messages(), 1);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Critical);
        const QString text = f->dlg.lastText();
        QVERIFY(text.startsWith(u"没有添加任何照片。\n\n以下 2 个文件没有添加："_s));
        QVERIFY(text.contains(u"x.jpg"_s) && text.contains(u"照片.png"_s));
    }

    void deletingOnePhoto()
    {
        f->dlg.files.enqueue(files);
        form->addPhotos();
        QVERIFY(photos().moveTo(1));
        f->dlg.answers.enqueue(true);
        form->deletePhoto();
        const auto stored = storedPhotos(car1);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0], bytesOf(files[0]));
        QCOMPARE(stored[1], bytesOf(files[2]));
        QCOMPARE(form->photoStrip()->panelCount(), 2);
    }

    void deletingWhenThereIsNoPhoto()
    {
        f->dlg.files.enqueue({ files[0] });
        QVERIFY(cars().moveTo(1));
        form->addPhotos(); // a photo of the other car must survive
        QVERIFY(cars().moveTo(0));
        f->dlg.answers.enqueue(true);
        form->deletePhoto();
        QCOMPARE(f->dlg.lastShown().kind, u"message"_s);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Warning);
        QVERIFY(!f->dlg.lastText().isEmpty());
        QCOMPARE(storedPhotos(car2).size(), 1);
    }

    void deletingAllPhotosOfTheCar()
    {
        f->dlg.files.enqueue({ files[0], files[1] });
        form->addPhotos();
        QVERIFY(cars().moveTo(1));
        f->dlg.files.enqueue({ files[2] });
        form->addPhotos();
        QVERIFY(cars().moveTo(0));
        QCOMPARE(photos().rowCount(), 2);

        f->dlg.answers.enqueue(true);
        form->deleteAllPhotos();
        QVERIFY(storedPhotos(car1).isEmpty());
        QCOMPARE(storedPhotos(car2).size(), 1);
        QCOMPARE(photos().rowCount(), 0);
        QCOMPARE(form->photoStrip()->panelCount(), 0);
        // Once more, with nothing left: nothing deleted, nothing said.
        f->dlg.clear();
        f->dlg.answers.enqueue(true);
        form->deleteAllPhotos();
        QCOMPARE(f->messages(), 0);
        QCOMPARE(storedPhotos(car2).size(), 1);
    }

    void theStripFollowsTheCurrentCar()
    {
        f->dlg.files.enqueue({ files[0], files[1] });
        form->addPhotos();
        QCOMPARE(form->photoStrip()->panelCount(), 2);
        QVERIFY(cars().moveTo(1)); // a move in the main list
        QCOMPARE(form->photoStrip()->panelCount(), 0);
        form->previousCar();
        QCOMPARE(form->photoStrip()->panelCount(), 2);
        // Also while the window is hidden.
        form->closeButton()->click();
        QVERIFY(cars().moveTo(1));
        QCOMPARE(photos().rowCount(), 0);
        QVERIFY(cars().moveTo(0));
        QCOMPARE(photos().rowCount(), 2);
    }

    void panelsMarkAndChooseTheCurrentPhoto()
    {
        f->dlg.files.enqueue(files);
        form->addPhotos();
        auto* strip = form->photoStrip();
        QCOMPARE(strip->panel(0)->toolTip(), u"双击查看大图"_s);
        QTest::mouseClick(strip->panel(1), Qt::LeftButton);
        QCOMPARE(photos().currentRow(), 1);
        QVERIFY(strip->panel(1)->isCurrent());
        QVERIFY(!strip->panel(0)->isCurrent());
        QTest::mouseDClick(strip->panel(0), Qt::LeftButton);
        QCOMPARE(photos().currentRow(), 0);
        QCOMPARE(viewerOpened, 1);
        form->viewPhoto();
        QCOMPARE(viewerOpened, 2);
    }

    void theViewerStepsThroughThePhotos()
    {
        f->dlg.files.enqueue(files);
        form->addPhotos();
        QVERIFY(photos().moveTo(0));
        auto* viewer = form->viewer();
        QCOMPARE(viewer->windowTitle(), u"查看图片"_s);
        QVERIFY(viewer->isModal());
        viewer->show();
        viewer->showCurrent();
        // At its own size, not scaled.
        QCOMPARE(viewer->imageLabel()->pixmap().size(), QSize(800, 600));
        viewer->previousButton()->click(); // at the first: nothing moves
        QCOMPARE(photos().currentRow(), 0);
        viewer->nextButton()->click();
        QCOMPARE(photos().currentRow(), 1);
        QCOMPARE(viewer->imageLabel()->pixmap().size(), QSize(300, 500));
        QVERIFY(form->photoStrip()->panel(1)->isCurrent());
        viewer->nextButton()->click();
        QCOMPARE(photos().currentRow(), 2);
        QVERIFY(viewer->imageLabel()->pixmap().isNull()); // no picture: why, instead of a blank
        QCOMPARE(viewer->imageLabel()->text(), u"无法显示这张图片\n不是可以识别的图片格式"_s);
        viewer->previousButton()->click(); // and a picture again
        QCOMPARE(viewer->imageLabel()->pixmap().size(), QSize(300, 500));
        QVERIFY(viewer->imageLabel()->text().isEmpty());
        viewer->nextButton()->click();
        viewer->nextButton()->click(); // at the last: stays
        QCOMPARE(photos().currentRow(), 2);
        viewer->closeButton()->click();
        QVERIFY(!viewer->isVisible());
    }

    void theViewerDragsALargePhoto()
    {
        const QString big = writeImage(u"大图.jpg"_s, { 2400, 1800 }, Qt::darkCyan, "JPG");
        f->dlg.files.enqueue({ big });
        form->addPhotos();
        auto* viewer = form->viewer();
        viewer->resize(500, 400); // smaller than the screen the photo is fitted to
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        viewer->showCurrent();
        auto* h = viewer->scroll()->horizontalScrollBar();
        auto* v = viewer->scroll()->verticalScrollBar();
        QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        const int x0 = h->value(), y0 = v->value();
        QVERIFY(x0 > 0 && y0 > 0); // opened on the middle of the photo
        QWidget* target = viewer->imageLabel();
        const QPoint from = target->mapFromGlobal(viewer->scroll()->viewport()->mapToGlobal(QPoint(200, 150)));
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QTest::mouseMove(target, from + QPoint(-100, -40));
        QTest::mouseRelease(target, Qt::LeftButton, {}, from + QPoint(-100, -40));
        QCOMPARE(h->value(), x0 + 100);
        QCOMPARE(v->value(), y0 + 40);
        viewer->hide();
    }

    void theViewerShowsPhotosOfAnySize_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("quality"); // JPEG: low, to keep the file small
        QTest::newRow("JPEG, decoded at the screen's size") << "jpeg"_ba << 10;
        QTest::newRow("TIFF, decoded whole then scaled") << "tiff"_ba << -1;
    }
    void theViewerShowsPhotosOfAnySize()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, quality);
        const QString path = f->dir.filePath(u"大图."_s + QString::fromLatin1(format));
        QImageWriter w(path, format);
        w.setQuality(quality);
        w.setCompression(1); // TIFF: LZW
        QVERIFY2(w.write(largePhoto()), qPrintable(w.errorString()));
        const int limit = QImageReader::allocationLimit();
        QVERIFY(limit > 0 && limit < 144);
        QVERIFY(QImageReader(path).read().isNull()); // too large to decode whole by default

        f->dlg.files.enqueue({ path });
        form->addPhotos();
        QCOMPARE(f->messages(), 0);
        QCOMPARE(storedPhotos(car1).value(0), bytesOf(path));
        QVERIFY(!form->photoStrip()->thumbnail(0).isNull());

        auto* viewer = form->viewer();
        viewer->show();
        viewer->showCurrent();
        const QImage shown = viewer->imageLabel()->pixmap().toImage();
        QVERIFY2(!shown.isNull(), qPrintable(viewer->imageLabel()->text()));
        const QSize screen = viewer->screen()->availableGeometry().size();
        QCOMPARE(viewer->largestPicture(), screen);
        QVERIFY(shown.width() <= screen.width() && shown.height() <= screen.height());
        QVERIFY(shown.width() == screen.width() || shown.height() == screen.height()); // as large as fits
        QVERIFY(qAbs(shown.width() * 4 - shown.height() * 9) <= 9); // proportions kept
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
        };
        const int y = shown.height() / 2;
        QVERIFY(near(shown.pixel(shown.width() / 4, y), qRgb(255, 255, 0)));
        QVERIFY(near(shown.pixel(shown.width() * 3 / 4, y), qRgb(0, 255, 255)));
        QCOMPARE(QImageReader::allocationLimit(), limit); // raised for the one picture only
        viewer->hide();
    }

    void aPhotoThatCannotBeShownSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << "not a picture\r\n"_ba << u"不是可以识别的图片格式"_s;
        QTest::newRow("empty") << QByteArray() << u"没有图片数据"_s;
        // A GIF of 65535 × 65535 pixels (16 GB decoded whole): refused before decoding.
        const QByteArray gif = "GIF89a\xff\xff\xff\xff\0\0\0"
                               "\x2c\0\0\0\0\xff\xff\xff\xff\0\x02\x02\x44\x01\0\x3b"_ba;
        QTest::newRow("too large") << gif << u"图片太大（65535×65535 像素），超出了可以显示的范围"_s;
        // The header of a real JPEG, then its picture data cut off.
        QByteArray jpeg;
        {
            QBuffer b(&jpeg);
            b.open(QIODevice::WriteOnly);
            QImage(64, 48, QImage::Format_RGB32).save(&b, "JPG");
        }
        QTest::newRow("broken JPEG") << jpeg.left(300) << u"图片数据已损坏或不完整"_s;
    }
    void aPhotoThatCannotBeShownSaysWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(f->app->photos().add(car1, bytes, {}));
        QVERIFY(photos().reopen() && photos().first());
        auto* viewer = form->viewer();
        viewer->show();
        viewer->showCurrent();
        QVERIFY(viewer->imageLabel()->pixmap().isNull());
        QCOMPARE(viewer->imageLabel()->text(), u"无法显示这张图片\n"_s + reason);
        QCOMPARE(f->messages(), 0); // said in the viewer, not in a box
        viewer->hide();
    }

    // A photo added is stored with a small picture at twice the panel's size, in the
    // photo's proportions; content that is no picture has none.
    void anAddedPhotoGetsItsThumbnail()
    {
        const QString wide = writeImage(u"wide.jpg"_s, { 4000, 3000 }, Qt::darkGreen, "JPG");
        f->dlg.files.enqueue({ wide, files[1], files[2] });
        form->addPhotos();
        const auto rows = f->rows(u"select 缩略图 from qctp where id=%1 order by tpid"_s.arg(car1));
        QCOMPARE(rows.size(), 3);
        const QSize box = cars::PhotoStrip::thumbnailSize();
        const QList<QSize> expected { QSize(4000, 3000).scaled(box, Qt::KeepAspectRatio),
            QSize(300, 500).scaled(box, Qt::KeepAspectRatio).boundedTo({ 300, 500 }) };
        for (int i = 0; i < 2; ++i) {
            const QByteArray thumb = rows[i][0].toByteArray();
            QVERIFY2(thumb.startsWith("\xFF\xD8"), "a JPEG");
            const QImage img = QImage::fromData(thumb);
            QVERIFY(qAbs(img.width() - expected[i].width()) <= 1 && qAbs(img.height() - expected[i].height()) <= 1);
        }
        QVERIFY(rows[2][0].isNull());
        QCOMPARE(photos().rowCount(), 3);
        QCOMPARE(photos().currentRow(), 2); // the last added is current
    }

    // Moving through the cars and painting the strip reads small pictures only; the
    // viewer reads the photo it shows and prepares its neighbours.
    void theStripReadsNoPhotoBytes()
    {
        f->dlg.files.enqueue({ files[0], files[1], files[0] });
        form->addPhotos();
        auto& store = f->app->photos();
        const int before = store.photoReads();
        auto* strip = form->photoStrip();
        for (int i = 0; i < 2; ++i) {
            QVERIFY(cars().moveTo(1));
            QCOMPARE(strip->panelCount(), 0);
            QVERIFY(cars().moveTo(0));
            QCOMPARE(strip->panelCount(), 3);
            strip->grab();
            QVERIFY(!strip->thumbnail(0).isNull() && !strip->thumbnail(1).isNull());
        }
        QVERIFY(!photos().hasColumn(u"图片"_s)); // the car being current holds no photo bytes
        QCOMPARE(store.photoReads(), before);

        QVERIFY(photos().moveTo(1));
        auto* viewer = form->viewer();
        viewer->show();
        viewer->showCurrent();
        QCOMPARE(viewer->imageLabel()->pixmap().size(), QSize(300, 500));
        viewer->waitForPrepared();
        for (int r : { 0, 2 })
            QVERIFY(viewer->isPrepared(photos().value(r, u"tpid"_s).toLongLong()));
        const int afterViewing = store.photoReads();
        QCOMPARE(afterViewing, before + 3); // the one shown and its two neighbours
        // The next one was prepared, and its neighbour is the one just shown: nothing read.
        viewer->showNext();
        QCOMPARE(viewer->imageLabel()->pixmap().size(), QSize(800, 600));
        QCOMPARE(store.photoReads(), afterViewing);
        viewer->hide();
    }

    // A file of the layout before the small pictures: the strip shows its photos at
    // once (making the small picture of a panel shown), and the background makes
    // every other one while the program answers; the photos stay byte for byte.
    void olderPhotosGetThumbnailsInTheBackground()
    {
        form.reset();
        f->app.reset();
        f->filter.reset();
        QByteArray jpeg;
        {
            QBuffer b(&jpeg);
            b.open(QIODevice::WriteOnly);
            QImage img(640, 480, QImage::Format_RGB32);
            img.fill(Qt::magenta);
            QVERIFY(img.save(&b, "JPG"));
        }
        QStringList more {
            u"INSERT INTO cust_sp (id, 汽车状态, 名称) VALUES (1, '在售', '旧车一'), (2, '在售', '旧车二')"_s
        };
        const int perCar = 12;
        for (int car = 1; car <= 2; ++car)
            for (int i = 0; i < perCar; ++i)
                more << u"INSERT INTO qctp (id, 图片) VALUES (%1, X'%2')"_s.arg(car).arg(
                    QString::fromLatin1(QByteArray(jpeg + QByteArray::number(car * 100 + i)).toHex()));
        const QString db = f->dir.filePath(data::Connection::fileName());
        testing::makeFirstLayoutFile(db, more);
        f->app = std::make_unique<data::AppData>(f->dir.path());
        QCOMPARE(f->app->openDatabase(), data::Connection::Result::Opened);
        f->filter = std::make_unique<cars::CarListFilter>(f->app->cars());
        QVERIFY(f->listCars());
        auto& store = f->app->photos();
        QCOMPARE(store.countWithoutThumbnail(), std::optional<int>(2 * perCar));

        form = std::make_unique<cars::CarDetailWindow>(
            *f->filter, f->app->brands(), f->app->optionLists(), f->app->photos());
        form->showCar();
        auto* strip = form->photoStrip();
        QCOMPARE(strip->panelCount(), perCar);
        strip->grab();
        for (int r = 0; r < cars::PhotoStrip::kVisiblePanels; ++r)
            QCOMPARE(strip->thumbnail(r).size(), QSize(157, 118));
        // Made on demand for what was shown, not for the rest.
        QCOMPARE(store.countWithoutThumbnail(), std::optional<int>(2 * perCar - cars::PhotoStrip::kVisiblePanels));

        cars::ThumbnailMaker maker(store);
        QStringList lines;
        connect(&maker, &cars::ThumbnailMaker::progress, this, [&](const QString& t) { lines << t; });
        maker.start();
        QVERIFY(maker.isRunning());
        QCOMPARE(lines.value(0), u"正在生成照片缩略图：0 / %1"_s.arg(2 * perCar - cars::PhotoStrip::kVisiblePanels));
        // The program answers meanwhile: the other car is shown before the end.
        QVERIFY(cars().moveTo(1));
        QCOMPARE(strip->panelCount(), perCar);
        QVERIFY(!strip->thumbnail(perCar - 1).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!maker.isRunning(), 30000);
        QCOMPARE(lines.last(), QString()); // the status line cleared
        QCOMPARE(store.countWithoutThumbnail(), std::optional<int>(0));
        for (int car = 1; car <= 2; ++car) {
            const auto rows = f->rows(u"select 图片, 缩略图 from qctp where id=%1 order by tpid"_s.arg(car));
            QCOMPARE(rows.size(), perCar);
            for (int i = 0; i < perCar; ++i) {
                QCOMPARE(rows[i][0].toByteArray(), jpeg + QByteArray::number(car * 100 + i));
                QCOMPARE(QImage::fromData(rows[i][1].toByteArray()).size(), QSize(314, 236));
            }
        }
        // The next start finds nothing to do.
        cars::ThumbnailMaker again(store);
        again.start();
        QVERIFY(!again.isRunning());
    }

    void largePhotosAreDecodedSmall()
    {
        const QString big = writeImage(u"big.jpg"_s, { 4000, 3000 }, Qt::darkGreen, "JPG");
        const QImage fitted = cars::decodeFitted(bytesOf(big), { 193, 126 });
        QCOMPARE(fitted.size(), QSize(168, 126));
        const QImage full = cars::decodeFitted(bytesOf(big), { 193, 126 }, false);
        QCOMPARE(full.size(), QSize(168, 126));
        // A small picture is not blown up.
        QCOMPARE(cars::decodeFitted(bytesOf(files[1]), { 1000, 1000 }).size(), QSize(300, 500));
        QVERIFY(cars::decodeFitted("garbage"_ba, { 193, 126 }).isNull());
    }
};

QTEST_MAIN(TestPhotos)
#include "test_photos.moc"
