// Every delete asks first. For each window's delete: the question as shown (caption,
// text, icon), No deletes nothing (neither stored nor shown), Yes deletes exactly
// what was chosen, and a car's photos with the car.
#include "carfixture.h"
#include "cars/brandpanel.h"
#include "cars/cardetailwindow.h"
#include "cars/carlistpage.h"
#include "cars/photostrip.h"

#include <QTreeWidgetItemIterator>
#include <functional>

using namespace Qt::StringLiterals;

// Registers ui::Icon as a metatype so that askedBeforeDeleting_data can add it as a column and
// askedBeforeDeleting can QFETCH it.
Q_DECLARE_METATYPE(ui::Icon)

class TestDeleteQuestions : public QObject {
    Q_OBJECT

public:
    // One value for each delete the data table exercises. open() picks the window and the delete
    // call from it, and Photo and AllPhotos share one window.
    enum class Delete { Car, Brand, Photo, AllPhotos };
    Q_ENUM(Delete)

private:
    std::unique_ptr<carstest::Fixture> f;
    std::unique_ptr<QWidget> window;
    // open() sets deleteIt and shownCount, and cleanup() empties them. They capture raw pointers
    // to the widget that window owns, so they are valid only while window holds it.
    std::function<void()> deleteIt;
    std::function<int()> shownCount; // rows (or nodes) the window shows of what it deletes

    // Returns the first cell of the first row as an int. An empty result gives 0, because
    // QList::value returns a default value out of range and an invalid QVariant converts to 0.
    int count(const QString& sql) { return f->rows(sql).value(0).value(0).toInt(); }
    // Puts the car list on the car of that name.
    bool standOnCar(const QString& name)
    {
        // Walks the car rows in model order and moves to the first whose 名称 matches. It returns
        // false when no row matches or moveTo fails, and callers turn that into a failure with
        // QVERIFY.
        auto& cars = f->app->cars();
        for (int r = 0; r < cars.rowCount(); ++r)
            if (cars.value(r, u"名称"_s).toString() == name)
                return cars.moveTo(r);
        return false;
    }

    // The window of a delete, standing on what it is to delete (a car's delete on
    // the car of that name).
    void open(Delete what, const QString& car)
    {
        // Lists every car so standOnCar can find any of the three cars from init, including 三号车
        // with its different 汽车状态.
        QVERIFY(f->filter->showAll());
        switch (what) {
        case Delete::Car: {
            auto* page = new cars::CarListPage(*f->filter, f->app->settings());
            window.reset(page);
            QVERIFY(standOnCar(car));
            deleteIt = [page] { page->deleteCar(); };
            shownCount = [page] { return page->grid()->model()->rowCount(); };
            break;
        }
        case Delete::Brand: {
            auto* panel = new cars::BrandPanel(f->app->brands());
            window.reset(panel);
            panel->buildTree();
            // Node 3 is 红旗 from init, the only brand without cars or nested brands, so its delete
            // can succeed.
            panel->tree()->setCurrentItem(panel->findNode(3));
            deleteIt = [panel] { panel->deleteBrand(); };
            shownCount = [panel] {
                int n = 0;
                // The iterator visits every item in the tree, nested ones included, so the count
                // drops by one when a leaf brand goes.
                for (QTreeWidgetItemIterator it(panel->tree()); *it; ++it)
                    ++n;
                return n;
            };
            break;
        }
        case Delete::Photo:
        case Delete::AllPhotos: {
            auto* detail
                = new cars::CarDetailWindow(*f->filter, f->app->brands(), f->app->optionLists(), f->app->photos());
            window.reset(detail);
            QVERIFY(standOnCar(car));
            detail->showCar();
            // 一号车 has three photos from init. Row 1 is the second photo, which the Photo row's
            // chosen query expects as tpid 2.
            QCOMPARE(detail->photos().rowCount(), 3);
            QVERIFY(detail->photos().moveTo(1));
            // Each arm is wrapped in std::function because two different lambda types cannot meet
            // in a conditional expression.
            deleteIt = what == Delete::Photo ? std::function<void()>([detail] { detail->deletePhoto(); })
                                             : std::function<void()>([detail] { detail->deleteAllPhotos(); });
            shownCount = [detail] { return detail->photoStrip()->panelCount(); };
            break;
        }
        }
        // Opening a window must show no message box. A failing QVERIFY or QCOMPARE here returns
        // from open() only, so the caller checks currentTestFailed.
        QCOMPARE(f->messages(), 0);
    }

private slots:
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        QVERIFY(f->ok);
        const qint64 car1
            = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"名称"_s, u"一号车"_s }, { u"客户名称"_s, u"大众"_s } });
        const qint64 car2
            = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"名称"_s, u"二号车"_s }, { u"客户名称"_s, u"大众"_s } });
        const qint64 car3 = f->addCar({ { u"汽车状态"_s, u"已卖出"_s }, { u"名称"_s, u"三号车"_s } });
        QVERIFY(car1 && car2 && car3);
        auto& db = f->app->connection();
        // 红旗 has neither cars nor nested brands, so that it can go.
        QVERIFY(db.exec(u"insert into cust (psid, FatherId, 客户名称) values "
                        "(1, 0, '合资品牌'), (2, 1, '大众'), (3, 1, '红旗'), (4, 0, '自主品牌')"_s));
        // Three photos of the first car, one of the second.
        QVERIFY(db.exec(u"insert into qctp (tpid, id, 图片) values "
                        "(1, %1, x'01'), (2, %1, x'02'), (3, %1, x'03'), (4, %2, x'04')"_s.arg(car1)
                            .arg(car2)));
    }
    void cleanup()
    {
        // The window goes before the fixture because it was built on references to the fixture's
        // filter and app data.
        window.reset();
        deleteIt = {};
        shownCount = {};
        f.reset();
    }

    void askedBeforeDeleting_data()
    {
        QTest::addColumn<Delete>("what");
        QTest::addColumn<QString>("car"); // the car the window stands on
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ui::Icon>("icon");
        QTest::addColumn<QString>("all"); // counts every row of its kind
        QTest::addColumn<QString>("chosen"); // counts what was chosen
        // goneOnYes is how many rows counted by all disappear on Yes, and also how far shownCount
        // drops. photosGoneOnYes counts qctp rows gone, including a deleted car's photos.
        QTest::addColumn<int>("goneOnYes");
        QTest::addColumn<int>("photosGoneOnYes");

        // The base question. For a car with photos a line with the photo count is appended: 一号车
        // with 3 photos gets "该车的 3 张照片…", while 三号车 without photos gets the bare question.
        const QString car = u"您是确定要删除这笔记录吗?"_s;
        QTest::newRow("car list: delete car with three photos")
            << Delete::Car << u"一号车"_s << u"信息"_s << car + u"\n该车的 3 张照片也会一起删除。"_s
            << ui::Icon::Question << u"select count(*) from cust_sp"_s
            << u"select count(*) from cust_sp where 名称='一号车'"_s << 1 << 3;
        QTest::newRow("car list: delete car without photos")
            << Delete::Car << u"三号车"_s << u"信息"_s << car << ui::Icon::Question << u"select count(*) from cust_sp"_s
            << u"select count(*) from cust_sp where 名称='三号车'"_s << 1 << 0;
        QTest::newRow("brand panel: delete brand")
            << Delete::Brand << QString() << u"提示"_s << u"是否删除汽车类别？"_s << ui::Icon::Question
            << u"select count(*) from cust"_s << u"select count(*) from cust where psid=3"_s << 1 << 0;
        QTest::newRow("detail window: delete photo")
            << Delete::Photo << u"一号车"_s << u"信息"_s << u"您确定要删除这个图片吗?"_s << ui::Icon::Question
            << u"select count(*) from qctp"_s << u"select count(*) from qctp where tpid=2"_s << 1 << 1;
        // tpid 1 to 3 are 一号车's photos and tpid 4 belongs to 二号车, so the table loses 3 rows and
        // 二号车's photo stays.
        QTest::newRow("detail window: delete all photos")
            << Delete::AllPhotos << u"一号车"_s << u"信息"_s << u"您是否确定要删除所有图片记录吗?"_s
            << ui::Icon::Question << u"select count(*) from qctp"_s << u"select count(*) from qctp where tpid<=3"_s << 3
            << 3;
    }
    void askedBeforeDeleting()
    {
        QFETCH(Delete, what);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(ui::Icon, icon);
        QFETCH(QString, all);
        QFETCH(QString, chosen);
        QFETCH(int, goneOnYes);
        QFETCH(int, photosGoneOnYes);
        QFETCH(QString, car);
        open(what, car);
        // Stops here when open() failed, because deleteIt and shownCount may be unset.
        if (QTest::currentTestFailed())
            return;
        const QString allPhotos = u"select count(*) from qctp"_s;
        const int stored = count(all);
        const int photos = count(allPhotos);
        const int shown = shownCount();
        // The chosen rows must exist at the start, otherwise count(chosen) being 0 after Yes would
        // prove nothing.
        QVERIFY(count(chosen) > 0);

        // No: asked once, nothing else said, nothing deleted.
        f->dlg.answers.enqueue(false);
        deleteIt();
        QCOMPARE(f->dlg.shown.size(), 1);
        const auto& asked = f->dlg.shown.first();
        QCOMPARE(asked.kind, u"ask"_s);
        QCOMPARE(asked.caption, caption);
        QCOMPARE(asked.text, text);
        QCOMPARE(asked.icon, icon);
        QCOMPARE(count(all), stored);
        QCOMPARE(count(allPhotos), photos);
        QCOMPARE(shownCount(), shown);

        // Yes: the same question, then exactly the chosen rows go.
        f->dlg.clear();
        f->dlg.answers.enqueue(true);
        deleteIt();
        QCOMPARE(f->dlg.shown.size(), 1);
        QCOMPARE(f->dlg.shown.first().text, text);
        QCOMPARE(count(chosen), 0);
        QCOMPARE(count(all), stored - goneOnYes);
        QCOMPARE(count(allPhotos), photos - photosGoneOnYes);
        // With showAll the car grid goes from 3 rows to 2, the brand tree from 4 nodes to 3, and
        // the photo strip from 3 panels to 2, or to 0 for all photos.
        QCOMPARE(shownCount(), shown - goneOnYes);
    }
};

QTEST_MAIN(TestDeleteQuestions)
#include "test_deletequestions.moc"
