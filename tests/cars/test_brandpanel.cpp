// The brand panel: the nested tree, choosing and listing a brand, adding, renaming,
// deleting, moving by drag and drop, and the brand search. The panel is wired to a
// car list page the way the main window wires them, so that the list it drives is
// checked as well.
#include "carfixture.h"
#include "cars/brandpanel.h"
#include "cars/carlistpage.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using cars::BrandPanel;
using cars::BrandTree;

// The drag events a widget receives, in order, and where the last one was.
class DragEventLog : public QObject {
public:
    QList<QEvent::Type> types;
    QPoint lastPosition;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            lastPosition = static_cast<QDropEvent*>(e)->position().toPoint();
            types << e->type();
            break;
        case QEvent::DragLeave:
            types << e->type();
            break;
        default:
            break;
        }
        return false;
    }
};

class TestBrandPanel : public QObject {
    Q_OBJECT

    std::unique_ptr<carstest::Fixture> f;
    std::unique_ptr<cars::CarListPage> page;
    std::unique_ptr<BrandPanel> panel;

    data::Query& cars() { return f->app->cars(); }
    cars::CarListFilter& filter() { return *f->filter; }
    ui::ScriptedDialogs& dlg() { return f->dlg; }
    BrandTree* tree() { return panel->tree(); }
    bool exec(const QString& sql) { return f->app->connection().exec(sql); }
    // Read back by the sqlite3 tool, not by the program's own connection.
    QString stored(const QString& sql) { return testing::sqlite3Tool(f->app->connection().path(), sql); }
    QTreeWidgetItem* node(qint64 key) { return panel->findNode(key); }
    // Every brand's parent as stored: "1:0 2:1 …".
    QString storedParents()
    {
        return stored(
            u"select group_concat(f, ' ') from (select psid || ':' || FatherId as f from cust order by psid)"_s);
    }

    // The tree as text: "name(child,child)" in tree order.
    static QString shape(const QTreeWidgetItem* n)
    {
        QString s = n->text(0);
        if (n->childCount() > 0) {
            QStringList kids;
            for (int i = 0; i < n->childCount(); ++i)
                kids << shape(n->child(i));
            s += u'(' + kids.join(u',') + u')';
        }
        return s;
    }
    QString shape()
    {
        QStringList top;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            top << shape(tree()->topLevelItem(i));
        return top.join(u' ');
    }
    // A panel and a car list connected as in the main window.
    void makePanel()
    {
        panel.reset();
        page = std::make_unique<cars::CarListPage>(filter(), f->app->settings());
        panel = std::make_unique<BrandPanel>(f->app->brands());
        connect(panel.get(), &BrandPanel::brandChosen, page.get(), &cars::CarListPage::chooseBrand);
        connect(panel.get(), &BrandPanel::brandListed, page.get(), &cars::CarListPage::listBrand);
        connect(panel.get(), &BrandPanel::brandSearched, page.get(), &cars::CarListPage::searchBrand);
        connect(panel.get(), &BrandPanel::brandRenamed, page.get(), &cars::CarListPage::brandRenamed);
        panel->resize(225, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->buildTree();
    }
    void click(QTreeWidgetItem* n)
    {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(n).center());
    }
    QStringList listedBrands()
    {
        QStringList b;
        for (int r = 0; r < cars().rowCount(); ++r)
            b << cars().value(r, u"客户名称"_s).toString();
        b.sort();
        return b;
    }

    // Presses the mouse at `start` in `source` (a tree's viewport), drags along `path`
    // (points of this panel's tree) and releases at the end. The move that starts
    // the drag runs the source tree's QDrag::exec; the platform's drag loop then
    // turns the later moves and the release into drag enter, drag move and drop
    // events, so those come from a timer that fires inside that loop. False when no
    // drag loop ran.
    bool drag(QWidget* source, QPoint start, const QList<QPoint>& path)
    {
        QWidget* viewport = tree()->viewport();
        // The drag begins where the window system last saw the pointer (QCursor::pos),
        // and a refused drag says goodbye to the window it began in: put the pointer
        // there first, as a real mouse would be.
        QWindow* window = source->window()->windowHandle();
        QTest::mouseMove(window, source->mapTo(source->window(), start));

        bool ranInDrag = false;
        QTimer inDrag;
        inDrag.setSingleShot(true);
        connect(&inDrag, &QTimer::timeout, viewport, [&] {
            if (QThread::currentThread()->loopLevel() == 0)
                return; // not inside a drag loop
            ranInDrag = true;
            for (const QPoint& p : path)
                QTest::mouseMove(viewport, p);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, path.last());
        });

        QTest::mousePress(source, Qt::LeftButton, {}, start);
        QTest::mouseMove(source, start + QPoint(1, 0)); // the press becomes a drag ...
        const QPoint far = start + QPoint(QApplication::startDragDistance() + 4, 0);
        inDrag.start(0);
        QTest::mouseMove(source, far); // ... which starts beyond the drag distance
        if (!ranInDrag) {
            inDrag.stop();
            QTest::mouseRelease(source, Qt::LeftButton, {}, far);
            return false;
        }
        // The drag loop hands the release on to the tree after it returns.
        QCoreApplication::sendPostedEvents();
        return true;
    }
    // Drags node `from` over the nodes `via` onto `to`, all in this panel's tree.
    bool dragNode(QTreeWidgetItem* from, const QList<QTreeWidgetItem*>& via, QTreeWidgetItem* to)
    {
        QList<QPoint> path;
        for (auto* n : via)
            path << tree()->visualItemRect(n).center();
        path << tree()->visualItemRect(to).center();
        return drag(tree()->viewport(), tree()->visualItemRect(from).center(), path);
    }

    // Whether QDrag::exec runs a drag loop that these tests can drive. The offscreen
    // platform ends every drag at once, before any drag event; the minimal platform
    // runs Qt's own drag loop, driven by the mouse events the application is sent.
    static bool hasDragLoop() { return QGuiApplication::platformName() == u"minimal"_s; }

    // Runs one test function of this program on the minimal platform; its result is
    // this test's result.
    static void runInChildWithDragLoop(const QString& function)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"minimal:enable_fonts"_s);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { function });
        QVERIFY2(child.waitForFinished(300000), "the child process did not finish");
        const QByteArray out = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains(" 0 failed, 0 skipped"), out.constData());
        QVERIFY2(!out.contains("every row, in a child process"), out.constData());
    }

private slots:
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        QVERIFY(f->ok);
        QVERIFY(exec(u"insert into cust (psid, FatherId, 客户名称) values "
                     "(1, 0, '合资品牌'), (2, 1, '大众'), (3, 2, '一汽-大众'), (4, 2, '上汽大众'), "
                     "(5, 1, '丰田'), (6, 0, '自主品牌'), (7, 6, '比亚迪'), (8, 6, '吉利')"_s));
        QVERIFY(exec(u"insert into cust_sp (汽车状态, 客户名称, 名称) values "
                     "('在售', '一汽-大众', '速腾'), ('已卖出', '一汽-大众', '迈腾'), ('在售', '大众', '途观'), "
                     "('在售', '比亚迪', '秦'), ('已卖出', '丰田', '卡罗拉')"_s));
        makePanel();
    }
    void cleanup()
    {
        panel.reset();
        page.reset();
        f.reset();
    }

    void buildsTheNestedTreeAndSelectsTheFirstLeaf()
    {
        QCOMPARE(shape(), u"合资品牌(大众(一汽-大众,上汽大众),丰田) 自主品牌(比亚迪,吉利)"_s);
        QSignalSpy chosen(panel.get(), &BrandPanel::brandChosen);
        panel->selectFirstLeaf();
        QCOMPARE(tree()->currentItem(), node(3));
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(chosen.last(), (QVariantList { qint64(3), u"一汽-大众"_s }));
        QCOMPARE(filter().currentBrandKey(), 3);
        QCOMPARE(filter().currentBrandName(), u"一汽-大众"_s);
        // The list has no statement yet at start-up: nothing is reloaded, nothing shown.
        QVERIFY(!cars().isOpen());
        QVERIFY(dlg().shown.isEmpty());
    }

    void anEmptyBrandTableStartsWithoutBrand()
    {
        QVERIFY(exec(u"delete from cust"_s));
        makePanel();
        QSignalSpy chosen(panel.get(), &BrandPanel::brandChosen);
        panel->selectFirstLeaf();
        QCOMPARE(tree()->topLevelItemCount(), 0);
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(filter().currentBrandName(), QString());
        // The rest of the start-up runs: all cars listed; a new car has no brand.
        QVERIFY(page->showInitialList());
        QCOMPARE(cars().rowCount(), 5);
        page->addCar();
        QCOMPARE(cars().value(u"客户名称"_s).toString(), QString());
        QCOMPARE(cars().value(u"汽车状态"_s).toString(), u"在售"_s);
        // The first brand added goes to the top level.
        dlg().texts.enqueue(u"奥迪"_s);
        panel->addBrand();
        QCOMPARE(shape(), u"奥迪"_s);
        QCOMPARE(stored(u"select FatherId from cust where 客户名称='奥迪'"_s), u"0"_s);
        QCOMPARE(dlg().shown.size(), 1);
    }

    void arrowKeysRepositionButOnlyAClickListsTheBrand()
    {
        panel->selectFirstLeaf();
        QVERIFY(filter().showAll());
        QSignalSpy listed(panel.get(), &BrandPanel::brandListed);
        QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(tree()->currentItem(), node(4));
        QCOMPARE(filter().currentBrandName(), u"上汽大众"_s);
        QCOMPARE(cars().rowCount(), 5); // reloaded with the statement it had
        QCOMPARE(listed.size(), 0);

        // A click lists exactly that brand's own cars, not those of nested brands.
        click(node(2));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0], (QVariantList { qint64(2), u"大众"_s }));
        QCOMPARE(filter().currentBrandName(), u"大众"_s);
        QCOMPARE(listedBrands(), QStringList { u"大众"_s });
        click(node(3));
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));
        // Keys again: the brand moves, the list keeps its statement.
        QTest::keyClick(tree(), Qt::Key_Up);
        QCOMPARE(filter().currentBrandName(), u"大众"_s);
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));
        QCOMPARE(listed.size(), 2);
        QVERIFY(dlg().shown.isEmpty());
    }

    void addingABrandPutsItBesideTheSelection_data()
    {
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("father");
        QTest::newRow("nested brand selected") << qint64(2) << qint64(1);
        QTest::newRow("leaf selected") << qint64(3) << qint64(2);
        QTest::newRow("top-level brand selected") << qint64(6) << qint64(0);
        QTest::newRow("nothing selected") << qint64(0) << qint64(0);
    }
    void addingABrandPutsItBesideTheSelection()
    {
        QFETCH(qint64, selected);
        QFETCH(qint64, father);
        if (selected)
            tree()->setCurrentItem(node(selected));
        dlg().texts.enqueue(u"  红旗  "_s);
        panel->addBrand();
        QCOMPARE(dlg().lastShown().caption, u"新增类别"_s);
        QCOMPARE(dlg().lastShown().text, u"请输入汽车类别："_s);

        QCOMPARE(stored(u"select psid || ',' || FatherId from cust where 客户名称='红旗'"_s),
            u"9,"_s + QString::number(father));
        QTreeWidgetItem* added = tree()->currentItem();
        QCOMPARE(added->text(0), u"红旗"_s);
        QCOMPARE(BrandTree::keyOf(added), 9);
        QCOMPARE(BrandTree::keyOf(added->parent()), father);
        const int siblings = added->parent() ? added->parent()->childCount() : tree()->topLevelItemCount();
        const int at = added->parent() ? added->parent()->indexOfChild(added) : tree()->indexOfTopLevelItem(added);
        QCOMPARE(at, siblings - 1); // the last child
        // New cars are filed under it.
        QCOMPARE(filter().currentBrandKey(), 9);
        QCOMPARE(filter().currentBrandName(), u"红旗"_s);
    }

    void cancelledOrBlankNamesAddNothing()
    {
        tree()->setCurrentItem(node(2));
        panel->addBrand(); // Cancel
        dlg().texts.enqueue(u"   "_s);
        panel->addBrand();
        QCOMPARE(stored(u"select count(*) from cust"_s), u"8"_s);
        QSignalSpy renamed(panel.get(), &BrandPanel::brandRenamed);
        dlg().texts.enqueue(u"   "_s);
        panel->renameBrand();
        QCOMPARE(node(2)->text(0), u"大众"_s);
        QCOMPARE(renamed.size(), 0);
    }

    void brandNamesAreCutTo255GbkBytes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("short") << u" 宝马 "_s << u"宝马"_s;
        QTest::newRow("ascii") << QString(300, u'a') << QString(255, u'a');
        QTest::newRow("chinese: two bytes each") << QString(200, u'车') << QString(127, u'车');
        QTest::newRow("never inside a character") << (u"a"_s + QString(200, u'车')) << (u"a"_s + QString(127, u'车'));
        QTest::newRow("cut, then trimmed") << (QString(254, u'a') + u" b"_s) << QString(254, u'a');
    }
    void brandNamesAreCutTo255GbkBytes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(cars::cutBrandName(typed), kept);
    }

    void renamingCarriesTheCarsAlongEvenWithAQuote()
    {
        click(node(3));
        QCOMPARE(cars().rowCount(), 2);
        QSignalSpy renamed(panel.get(), &BrandPanel::brandRenamed);
        const QString name = u"一汽-大众 'A\"; drop table cust; --"_s;
        dlg().texts.enqueue(name);
        panel->renameBrand();
        QCOMPARE(dlg().lastShown().caption, u"修改汽车类别"_s);
        QCOMPARE(dlg().lastShown().text, u"请输入新的汽车类别： "_s);
        QVERIFY2(dlg().shown.size() == 1, qPrintable(dlg().lastText()));
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed[0], (QVariantList { qint64(3), name }));

        QCOMPARE(node(3)->text(0), name);
        QCOMPARE(stored(u"select 客户名称 from cust where psid=3"_s), name);
        QCOMPARE(stored(u"select count(*) from cust_sp where 客户名称='一汽-大众'"_s), u"0"_s);
        // The list reloads the statement it had (the old name: no car now); a click
        // on the renamed brand lists the same cars as before.
        QCOMPARE(cars().rowCount(), 0);
        click(node(3));
        QCOMPARE(listedBrands(), (QStringList { name, name }));
        // A new car gets the new name.
        QCOMPARE(filter().currentBrandName(), name);
        page->addCar();
        QCOMPARE(cars().value(u"客户名称"_s).toString(), name);
    }

    void aRenameThatCannotBeStoredChangesNothing()
    {
        // Cars hold at most 50 characters of brand name: brand and cars stay as they were.
        click(node(3));
        QSignalSpy renamed(panel.get(), &BrandPanel::brandRenamed);
        dlg().texts.enqueue(QString(60, u'长'));
        panel->renameBrand();
        QCOMPARE(dlg().lastShown().icon, ui::Icon::Critical);
        QCOMPARE(renamed.size(), 0);
        QCOMPARE(node(3)->text(0), u"一汽-大众"_s);
        QCOMPARE(filter().currentBrandName(), u"一汽-大众"_s);
        QCOMPARE(stored(u"select 客户名称 from cust where psid=3"_s), u"一汽-大众"_s);
        QCOMPARE(stored(u"select count(*) from cust_sp where 客户名称='一汽-大众'"_s), u"2"_s);
    }

    void deletingRefusesBrandsWithNestedBrandsOrCars_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("nested brands, own car") << qint64(2) << u"该类别下有下级汽车类别,不能删除该类别"_s;
        QTest::newRow("nested brands, no car") << qint64(6) << u"该类别下有下级汽车类别,不能删除该类别"_s;
        QTest::newRow("cars") << qint64(7) << u"该汽车类别下有销售记录,不能删除该类别"_s;
    }
    void deletingRefusesBrandsWithNestedBrandsOrCars()
    {
        QFETCH(qint64, key);
        QFETCH(QString, refusal);
        const QString before = shape();
        tree()->setCurrentItem(node(key));
        dlg().answers.enqueue(true);
        panel->deleteBrand();
        // The refusal follows the question (which test_deletequestions checks).
        QCOMPARE(dlg().shown.size(), 2);
        QCOMPARE(dlg().shown[0].kind, u"ask"_s);
        QCOMPARE(dlg().lastShown().caption, u"提示信息"_s);
        QCOMPARE(dlg().lastShown().text, refusal);
        QCOMPARE(dlg().lastShown().icon, ui::Icon::Warning);
        QCOMPARE(shape(), before);
        QCOMPARE(tree()->currentItem(), node(key));
        QCOMPARE(stored(u"select count(*) from cust"_s), u"8"_s);
    }

    void deletingSelectsTheNeighbour_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<qint64>("neighbour");
        QTest::addColumn<QString>("after");
        QTest::newRow("the one below") << qint64(7) << qint64(8) << u"合资品牌(大众(一汽-大众),丰田) 自主品牌(吉利)"_s;
        QTest::newRow("the last: the one above")
            << qint64(8) << qint64(7) << u"合资品牌(大众(一汽-大众),丰田) 自主品牌(比亚迪)"_s;
        QTest::newRow("an only child: the parent")
            << qint64(3) << qint64(2) << u"合资品牌(大众,丰田) 自主品牌(比亚迪,吉利)"_s;
    }
    void deletingSelectsTheNeighbour()
    {
        QFETCH(qint64, key);
        QFETCH(qint64, neighbour);
        QFETCH(QString, after);
        // No cars, and 一汽-大众 an only child, so that each of these brands can go.
        QVERIFY(exec(u"delete from cust_sp"_s));
        QVERIFY(exec(u"delete from cust where psid=4"_s));
        makePanel();
        QVERIFY(filter().showAll());
        tree()->setCurrentItem(node(key));
        QSignalSpy chosen(panel.get(), &BrandPanel::brandChosen);
        dlg().answers.enqueue(true);
        panel->deleteBrand();
        QCOMPARE(stored(u"select count(*) from cust where psid=%1"_s.arg(key)), u"0"_s);
        QCOMPARE(stored(u"select count(*) from cust"_s), u"6"_s);
        QCOMPARE(shape(), after);
        QCOMPARE(tree()->currentItem(), node(neighbour));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].at(0).toLongLong(), neighbour);
        QCOMPARE(filter().currentBrandKey(), neighbour);
    }

    void deletingTheLastBrandLeavesNoBrand()
    {
        QVERIFY(exec(u"delete from cust_sp"_s));
        QVERIFY(exec(u"delete from cust where psid <> 1"_s));
        makePanel();
        tree()->setCurrentItem(node(1));
        QCOMPARE(filter().currentBrandName(), u"合资品牌"_s);
        QSignalSpy chosen(panel.get(), &BrandPanel::brandChosen);
        dlg().answers.enqueue(true);
        panel->deleteBrand();
        QCOMPARE(tree()->topLevelItemCount(), 0);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0], (QVariantList { qint64(0), QString() }));
        // New cars get no brand.
        QCOMPARE(filter().currentBrandKey(), 0);
        QCOMPARE(filter().currentBrandName(), QString());
        // Operations that need a selected brand now do nothing.
        dlg().clear();
        panel->renameBrand();
        panel->deleteBrand();
        QVERIFY(dlg().shown.isEmpty());
    }

    void dropsOntoItselfOrADescendantAreRefused()
    {
        QVERIFY(!BrandTree::canDrop(node(2), node(2)));
        QVERIFY(!BrandTree::canDrop(node(2), node(3)));
        QVERIFY(!BrandTree::canDrop(node(1), node(4)));
        QVERIFY(!BrandTree::canDrop(node(2), nullptr));
        QVERIFY(BrandTree::canDrop(node(2), node(6)));
        QVERIFY(BrandTree::canDrop(node(3), node(1))); // onto an ancestor is fine
        QVERIFY(BrandTree::canDrop(node(5), node(2)));
    }

    void movingABrandMovesTheSubtreeAndStoresTheParent()
    {
        QVERIFY(filter().showAll());
        panel->moveBrand(node(2), node(6));
        QCOMPARE(shape(), u"合资品牌(丰田) 自主品牌(大众(一汽-大众,上汽大众),比亚迪,吉利)"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=2"_s), u"6"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=3"_s), u"2"_s);
        QCOMPARE(tree()->currentItem(), node(6));
        QCOMPARE(filter().currentBrandName(), u"自主品牌"_s);
        QCOMPARE(stored(u"select count(*) from cust_sp where 客户名称='大众'"_s), u"1"_s);

        // The moved brand is the first child until the next start, which uses row order.
        panel->moveBrand(node(5), node(2));
        QCOMPARE(shape(), u"合资品牌 自主品牌(大众(丰田,一汽-大众,上汽大众),比亚迪,吉利)"_s);
        panel->buildTree();
        QCOMPARE(shape(), u"合资品牌 自主品牌(大众(一汽-大众,上汽大众,丰田),比亚迪,吉利)"_s);
        QVERIFY(dlg().shown.isEmpty());
    }

    void movingMovesTheDraggedRowWhenNamesRepeat()
    {
        QVERIFY(exec(u"insert into cust (psid, FatherId, 客户名称) values (9, 6, '丰田')"_s));
        makePanel();
        panel->moveBrand(node(9), node(7));
        QCOMPARE(stored(u"select FatherId from cust where psid=9"_s), u"7"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=5"_s), u"1"_s);
        QCOMPARE(node(9)->parent(), node(7));
    }

    // The mouse drags a node in the tree: the tree's own QDrag, the platform's drag
    // loop, and the tree's drag enter / move / drop handlers decide.
    void draggingWithTheMouse_data()
    {
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<QList<qint64>>("via");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("after");
        if (!hasDragLoop()) {
            QTest::newRow("every row, in a child process")
                << qint64(0) << QList<qint64> {} << qint64(0) << false << QString();
            return;
        }
        const QString unchanged = u"合资品牌(大众(一汽-大众,上汽大众),丰田) 自主品牌(比亚迪,吉利)"_s;
        QTest::newRow("onto another branch") << qint64(2) << QList<qint64> {} << qint64(6) << true
                                             << u"合资品牌(丰田) 自主品牌(大众(一汽-大众,上汽大众),比亚迪,吉利)"_s;
        QTest::newRow("onto a leaf, over other nodes")
            << qint64(5) << QList<qint64> { 4, 6 } << qint64(8) << true
            << u"合资品牌(大众(一汽-大众,上汽大众)) 自主品牌(比亚迪,吉利(丰田))"_s;
        QTest::newRow("onto its parent: first child")
            << qint64(4) << QList<qint64> {} << qint64(2) << true
            << u"合资品牌(大众(上汽大众,一汽-大众),丰田) 自主品牌(比亚迪,吉利)"_s;
        QTest::newRow("onto its own child") << qint64(2) << QList<qint64> {} << qint64(3) << false << unchanged;
        QTest::newRow("onto its own grandchild") << qint64(1) << QList<qint64> {} << qint64(4) << false << unchanged;
        QTest::newRow("back onto itself") << qint64(2) << QList<qint64> { 6 } << qint64(2) << false << unchanged;
        QTest::newRow("over an allowed node, released on a descendant")
            << qint64(2) << QList<qint64> { 6 } << qint64(4) << false << unchanged;
    }
    void draggingWithTheMouse()
    {
        if (!hasDragLoop()) {
            runInChildWithDragLoop(u"draggingWithTheMouse"_s);
            return;
        }
        QFETCH(qint64, dragged);
        QFETCH(QList<qint64>, via);
        QFETCH(qint64, target);
        QFETCH(bool, moves);
        QFETCH(QString, after);
        QString fathers = storedParents();
        if (moves)
            fathers.replace(QRegularExpression(u"\\b%1:\\d+"_s.arg(dragged)), u"%1:%2"_s.arg(dragged).arg(target));

        QVERIFY(filter().showAll());
        QSignalSpy dropped(tree(), &BrandTree::dropped);
        DragEventLog log;
        tree()->viewport()->installEventFilter(&log);
        QList<QTreeWidgetItem*> over;
        for (qint64 k : via)
            over << node(k);
        QVERIFY2(dragNode(node(dragged), over, node(target)), "no drag loop ran");
        tree()->viewport()->removeEventFilter(&log);

        // The drag entered the tree and ended over the target: dropped there when
        // allowed, else refused by the tree, so that no drop was delivered.
        QVERIFY(log.types.contains(QEvent::DragEnter));
        QVERIFY(log.types.contains(QEvent::DragMove));
        QCOMPARE(log.types.contains(QEvent::Drop), moves);
        QCOMPARE(dropped.size(), moves ? 1 : 0);
        if (moves) {
            QCOMPARE(dropped[0].at(0).value<QTreeWidgetItem*>(), node(dragged));
            QCOMPARE(dropped[0].at(1).value<QTreeWidgetItem*>(), node(target));
        } else {
            QCOMPARE(tree()->itemAt(log.lastPosition), node(target));
        }
        QCOMPARE(shape(), after);
        QCOMPARE(storedParents(), fathers);
        if (moves) {
            QCOMPARE(node(dragged)->parent(), node(target));
            QCOMPARE(tree()->currentItem(), node(target));
            QCOMPARE(filter().currentBrandKey(), target);
        }
        // A drag is no click: the list keeps the statement it had (a drop's selection
        // change only reloads it).
        QCOMPARE(filter().kind(), cars::CarListFilter::Kind::All);
        QVERIFY(dlg().shown.isEmpty());
    }

    void aDragFromAnotherTreeIsRefused()
    {
        if (!hasDragLoop()) {
            runInChildWithDragLoop(u"aDragFromAnotherTreeIsRefused"_s);
            return;
        }
        // Another brand tree over the right half of the panel, holding a node with the
        // key of a brand of this tree: same kind of drag, other source.
        auto* other = new BrandTree(panel.get());
        auto* stranger = new QTreeWidgetItem(QStringList { u"外来品牌"_s });
        stranger->setData(0, BrandTree::KeyRole, qint64(5));
        other->addTopLevelItem(stranger);
        other->setGeometry(panel->width() / 2, tree()->geometry().top(), panel->width() / 2, tree()->height());
        other->show();
        const QString fathers = storedParents();
        const QString before = shape();

        QSignalSpy dropped(tree(), &BrandTree::dropped);
        QSignalSpy droppedOnOther(other, &BrandTree::dropped);
        DragEventLog log;
        tree()->viewport()->installEventFilter(&log);
        // Onto 大众, at the left where the other tree does not cover it.
        const QPoint onto(10, tree()->visualItemRect(node(2)).center().y());
        QVERIFY2(drag(other->viewport(), other->visualItemRect(stranger).center(), { onto }), "no drag loop ran");
        tree()->viewport()->removeEventFilter(&log);

        QVERIFY(log.types.contains(QEvent::DragEnter));
        QVERIFY(!log.types.contains(QEvent::Drop));
        QCOMPARE(tree()->itemAt(log.lastPosition), node(2));
        QCOMPARE(dropped.size(), 0);
        QCOMPARE(droppedOnOther.size(), 0);
        QCOMPARE(shape(), before);
        QCOMPARE(storedParents(), fathers);
    }

    void brandSearchSelectsTheFirstMatchingNode()
    {
        QVERIFY(filter().showAll());
        QSignalSpy searched(panel.get(), &BrandPanel::brandSearched);
        panel->searchBox()->setText(u"汽"_s); // rows 3 and 4 match; the first returned wins
        QCOMPARE(tree()->currentItem(), node(3));
        QCOMPARE(searched.size(), 1);
        QCOMPARE(searched[0].at(0).toString(), u"一汽-大众"_s);
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));

        panel->searchBox()->setText(u"没有"_s); // nothing matches: nothing changes
        QCOMPARE(tree()->currentItem(), node(3));
        QCOMPARE(cars().rowCount(), 2);
        QCOMPARE(searched.size(), 1);

        panel->searchBox()->setText(u" 比亚 "_s);
        QCOMPARE(tree()->currentItem(), node(7));
        QCOMPARE(listedBrands(), QStringList { u"比亚迪"_s });

        panel->searchBox()->clear(); // the first brand the database returns
        QCOMPARE(tree()->currentItem(), node(1));
        QCOMPARE(cars().rowCount(), 0);
        QVERIFY(dlg().shown.isEmpty());
    }
};

QTEST_MAIN(TestBrandPanel)
#include "test_brandpanel.moc"
