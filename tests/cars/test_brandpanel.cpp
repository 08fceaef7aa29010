#include "cars/brandpanel.h"
#include "cars/carlistpage.h"
#include "cars/carstatements.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

using namespace Qt::StringLiterals;
using cars::BrandPanel;
using cars::BrandTree;
using testing::TempProgram;

class TestBrandTree : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dlg;
    std::unique_ptr<BrandPanel> panel;

    data::Query& cars() { return t->app->cars(); }
    BrandTree* trv() { return panel->tree(); }
    QString stored(const QString& sql) { return testing::sqlite3Tool(t->dbPath(), sql); }
    QTreeWidgetItem* node(qint64 key) { return panel->findNode(key); }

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
        for (int i = 0; i < trv()->topLevelItemCount(); ++i)
            top << shape(trv()->topLevelItem(i));
        return top.join(u' ');
    }
    void makePanel()
    {
        panel = std::make_unique<BrandPanel>(*t->app);
        panel->resize(225, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->buildTree();
    }
    void click(QTreeWidgetItem* n)
    {
        QTest::mouseClick(trv()->viewport(), Qt::LeftButton, {}, trv()->visualItemRect(n).center());
    }
    QStringList listedBrands()
    {
        QStringList b;
        for (int r = 0; r < cars().rowCount(); ++r)
            b << cars().value(r, u"客户名称"_s).toString();
        b.sort();
        return b;
    }

private slots:
    void init()
    {
        t = std::make_unique<TempProgram>();
        dlg = std::make_unique<ui::ScriptedDialogs>();
        QVERIFY(t->exec(u"insert into cust (psid, FatherId, 客户名称) values "
                        "(1, 0, '合资品牌'), (2, 1, '大众'), (3, 2, '一汽-大众'), (4, 2, '上汽大众'), "
                        "(5, 1, '丰田'), (6, 0, '自主品牌'), (7, 6, '比亚迪'), (8, 6, '吉利')"_s));
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称) values "
                        "('在售', '一汽-大众', '速腾'), ('已卖出', '一汽-大众', '迈腾'), ('在售', '大众', '途观'), "
                        "('在售', '比亚迪', '秦'), ('已卖出', '丰田', '卡罗拉')"_s));
        makePanel();
    }
    void cleanup()
    {
        panel.reset();
        dlg.reset();
        t.reset();
    }

    void buildsTheNestedTreeAndSelectsTheFirstLeaf()
    {
        QCOMPARE(shape(), u"合资品牌(大众(一汽-大众,上汽大众),丰田) 自主品牌(比亚迪,吉利)"_s);
        panel->selectFirstLeaf();
        QCOMPARE(trv()->currentItem(), node(3));
        QCOMPARE(t->app->currentBrand.value(u"psid"_s).toLongLong(), 3);
        QCOMPARE(panel->currentBrandName(), u"一汽-大众"_s);
        // The list has no statement yet at start-up: nothing is reloaded, nothing shown.
        QVERIFY(!cars().isOpen());
        QVERIFY(dlg->shown.isEmpty());
    }

    void anEmptyBrandTableStartsWithoutBrand()
    {
        QVERIFY(t->exec(u"delete from cust"_s));
        makePanel();
        panel->selectFirstLeaf();
        QCOMPARE(trv()->topLevelItemCount(), 0);
        QCOMPARE(panel->currentBrandName(), QString());
        // The rest of the start-up runs: all cars listed; a new car has no brand.
        cars::CarListPage page(*t->app);
        QVERIFY(page.showInitialList());
        QCOMPARE(cars().rowCount(), 5);
        page.addCar();
        QCOMPARE(cars().value(u"客户名称"_s).toString(), QString());
        QCOMPARE(cars().value(u"汽车状态"_s).toString(), u"在售"_s);
        // The first brand added goes to the top level.
        dlg->texts.enqueue(u"奥迪"_s);
        panel->addBrand();
        QCOMPARE(shape(), u"奥迪"_s);
        QCOMPARE(stored(u"select FatherId from cust where 客户名称='奥迪'"_s), u"0"_s);
        QVERIFY(dlg->shown.size() == 1);
    }

    void arrowKeysRepositionButOnlyAClickListsTheBrand()
    {
        panel->selectFirstLeaf();
        QVERIFY(cars::installAllCars(cars()));
        QTest::keyClick(trv(), Qt::Key_Down);
        QCOMPARE(trv()->currentItem(), node(4));
        QCOMPARE(panel->currentBrandName(), u"上汽大众"_s);
        QCOMPARE(cars().rowCount(), 5); // reloaded with the statement it had

        // A click lists exactly that brand's own cars, not those of nested brands.
        click(node(2));
        QCOMPARE(panel->currentBrandName(), u"大众"_s);
        QCOMPARE(listedBrands(), QStringList { u"大众"_s });
        click(node(3));
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));
        // Keys again: the brand moves, the list keeps its statement.
        QTest::keyClick(trv(), Qt::Key_Up);
        QCOMPARE(panel->currentBrandName(), u"大众"_s);
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));
        QVERIFY(dlg->shown.isEmpty());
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
            trv()->setCurrentItem(node(selected));
        dlg->texts.enqueue(u"  红旗  "_s);
        panel->addBrand();
        QCOMPARE(dlg->lastShown().caption, u"新增类别"_s);
        QCOMPARE(dlg->lastShown().text, u"请输入汽车类别："_s);

        QCOMPARE(stored(u"select psid || ',' || FatherId from cust where 客户名称='红旗'"_s),
            u"9,"_s + QString::number(father));
        QTreeWidgetItem* added = trv()->currentItem();
        QCOMPARE(added->text(0), u"红旗"_s);
        QCOMPARE(BrandTree::keyOf(added), 9);
        QCOMPARE(BrandTree::keyOf(added->parent()), father);
        const int siblings = added->parent() ? added->parent()->childCount() : trv()->topLevelItemCount();
        const int at = added->parent() ? added->parent()->indexOfChild(added) : trv()->indexOfTopLevelItem(added);
        QCOMPARE(at, siblings - 1); // the last child
        QCOMPARE(panel->currentBrandName(), u"红旗"_s);
    }

    void cancelledOrBlankNamesAddNothing()
    {
        trv()->setCurrentItem(node(2));
        panel->addBrand(); // Cancel
        dlg->texts.enqueue(u"   "_s);
        panel->addBrand();
        QCOMPARE(stored(u"select count(*) from cust"_s), u"8"_s);
        dlg->texts.enqueue(u"   "_s);
        panel->renameBrand();
        QCOMPARE(node(2)->text(0), u"大众"_s);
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
        const QString name = u"一汽-大众 'A\"; drop table cust; --"_s;
        dlg->texts.enqueue(name);
        panel->renameBrand();
        QCOMPARE(dlg->lastShown().caption, u"修改汽车类别"_s);
        QCOMPARE(dlg->lastShown().text, u"请输入新的汽车类别： "_s);
        QVERIFY2(dlg->shown.size() == 1, qPrintable(dlg->lastText()));

        QCOMPARE(node(3)->text(0), name);
        QCOMPARE(stored(u"select 客户名称 from cust where psid=3"_s), name);
        QCOMPARE(stored(u"select count(*) from cust_sp where 客户名称='一汽-大众'"_s), u"0"_s);
        // The list reloads the statement it had (the old name: no car now); a click
        // on the renamed brand lists the same cars as before.
        QCOMPARE(cars().rowCount(), 0);
        click(node(3));
        QCOMPARE(listedBrands(), (QStringList { name, name }));
        // A new car gets the new name.
        QCOMPARE(panel->currentBrandName(), name);
    }

    void aRenameThatCannotBeStoredChangesNothing()
    {
        // Cars hold at most 50 characters of brand name: brand and cars stay as they were.
        click(node(3));
        dlg->texts.enqueue(QString(60, u'长'));
        panel->renameBrand();
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Critical);
        QCOMPARE(node(3)->text(0), u"一汽-大众"_s);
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
        trv()->setCurrentItem(node(key));
        dlg->answers.enqueue(true);
        panel->deleteBrand();
        QCOMPARE(dlg->shown.size(), 2);
        QCOMPARE(dlg->shown[0].caption, u"提示"_s);
        QCOMPARE(dlg->shown[0].text, u"是否删除汽车类别？"_s);
        QCOMPARE(dlg->shown[0].icon, ui::Icon::Question);
        QCOMPARE(dlg->lastShown().caption, u"提示信息"_s);
        QCOMPARE(dlg->lastShown().text, refusal);
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Warning);
        QCOMPARE(shape(), before);
        QCOMPARE(stored(u"select count(*) from cust"_s), u"8"_s);
    }

    void deletingSelectsTheNeighbour()
    {
        QVERIFY(cars::installAllCars(cars()));
        trv()->setCurrentItem(node(8));
        panel->deleteBrand(); // No
        QCOMPARE(stored(u"select count(*) from cust"_s), u"8"_s);

        dlg->answers.enqueue(true);
        panel->deleteBrand();
        QCOMPARE(stored(u"select count(*) from cust where psid=8"_s), u"0"_s);
        QCOMPARE(shape(), u"合资品牌(大众(一汽-大众,上汽大众),丰田) 自主品牌(比亚迪)"_s);
        QCOMPARE(trv()->currentItem(), node(7));
        QCOMPARE(panel->currentBrandName(), u"比亚迪"_s);

        // The last brand of all: nothing is selected and new cars get no brand.
        QVERIFY(t->exec(u"delete from cust_sp"_s));
        QVERIFY(t->exec(u"delete from cust where psid <> 1"_s));
        makePanel();
        trv()->setCurrentItem(node(1));
        dlg->answers.enqueue(true);
        panel->deleteBrand();
        QCOMPARE(trv()->topLevelItemCount(), 0);
        QCOMPARE(panel->currentBrandName(), QString());
        // Operations that need a selected brand now do nothing.
        dlg->clear();
        panel->renameBrand();
        panel->deleteBrand();
        QVERIFY(dlg->shown.isEmpty());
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

    void draggingMovesTheSubtreeAndStoresTheParent()
    {
        QVERIFY(cars::installAllCars(cars()));
        panel->moveBrand(node(2), node(6));
        QCOMPARE(shape(), u"合资品牌(丰田) 自主品牌(大众(一汽-大众,上汽大众),比亚迪,吉利)"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=2"_s), u"6"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=3"_s), u"2"_s);
        QCOMPARE(trv()->currentItem(), node(6));
        QCOMPARE(panel->currentBrandName(), u"自主品牌"_s);
        QCOMPARE(stored(u"select count(*) from cust_sp where 客户名称='大众'"_s), u"1"_s);

        // The moved brand is the first child until the next start, which uses row order.
        panel->moveBrand(node(5), node(2));
        QCOMPARE(shape(), u"合资品牌 自主品牌(大众(丰田,一汽-大众,上汽大众),比亚迪,吉利)"_s);
        panel->buildTree();
        QCOMPARE(shape(), u"合资品牌 自主品牌(大众(一汽-大众,上汽大众,丰田),比亚迪,吉利)"_s);
        QVERIFY(dlg->shown.isEmpty());
    }

    void draggingMovesTheDraggedRowWhenNamesRepeat()
    {
        QVERIFY(t->exec(u"insert into cust (psid, FatherId, 客户名称) values (9, 6, '丰田')"_s));
        makePanel();
        panel->moveBrand(node(9), node(7));
        QCOMPARE(stored(u"select FatherId from cust where psid=9"_s), u"7"_s);
        QCOMPARE(stored(u"select FatherId from cust where psid=5"_s), u"1"_s);
        QCOMPARE(node(9)->parent(), node(7));
    }

    void brandSearchSelectsTheFirstMatchingNode()
    {
        QVERIFY(cars::installAllCars(cars()));
        panel->searchBox()->setText(u"汽"_s); // rows 3 and 4 match; the first returned wins
        QCOMPARE(trv()->currentItem(), node(3));
        QCOMPARE(listedBrands(), (QStringList { u"一汽-大众"_s, u"一汽-大众"_s }));

        panel->searchBox()->setText(u"没有"_s); // nothing matches: nothing changes
        QCOMPARE(trv()->currentItem(), node(3));
        QCOMPARE(cars().rowCount(), 2);

        panel->searchBox()->setText(u" 比亚 "_s);
        QCOMPARE(trv()->currentItem(), node(7));
        QCOMPARE(listedBrands(), QStringList { u"比亚迪"_s });

        panel->searchBox()->clear(); // the first brand the database returns
        QCOMPARE(trv()->currentItem(), node(1));
        QCOMPARE(cars().rowCount(), 0);
        QVERIFY(dlg->shown.isEmpty());
    }
};

QTEST_MAIN(TestBrandTree)
#include "test_brandpanel.moc"
