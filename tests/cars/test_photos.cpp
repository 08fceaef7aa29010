// Car photos: adding files (bytes unchanged, in the dialog's order, with the car's
// id), deleting one or all, the strip following the current car, the viewer.
#include "carfixture.h"
#include "cars/cardetailwindow.h"
#include "cars/photostrip.h"
#include "cars/photoviewer.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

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
        form = std::make_unique<cars::CarDetailWindow>(*f->app, *f->filter);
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

    void anUnreadableFileStopsTheAdding()
    {
        f->dlg.files.enqueue({ files[0], f->dir.filePath(u"不存在.jpg"_s), files[1] });
        form->addPhotos();
        QCOMPARE(f->messages(), 1);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Critical);
        QVERIFY(f->dlg.lastText().contains(u"不存在.jpg"_s));
        const auto stored = storedPhotos(car1);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0], bytesOf(files[0]));
        QCOMPARE(photos().state(), data::Query::Browse);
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
        QVERIFY(viewer->imageLabel()->pixmap().isNull()); // no picture: nothing shown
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
        viewer->resize(800, 600);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        viewer->showCurrent();
        auto* h = viewer->scroll()->horizontalScrollBar();
        auto* v = viewer->scroll()->verticalScrollBar();
        QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        const int x0 = h->value(), y0 = v->value();
        QVERIFY(x0 > 0 && y0 > 0); // opened on the middle of the photo
        QWidget* target = viewer->imageLabel();
        const QPoint from = target->mapFromGlobal(viewer->scroll()->viewport()->mapToGlobal(QPoint(400, 300)));
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QTest::mouseMove(target, from + QPoint(-100, -40));
        QTest::mouseRelease(target, Qt::LeftButton, {}, from + QPoint(-100, -40));
        QCOMPARE(h->value(), x0 + 100);
        QCOMPARE(v->value(), y0 + 40);
        viewer->hide();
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
