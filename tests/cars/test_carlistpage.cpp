/*
 * Qt Test suite for CarListPage, driven the way a user drives it: through its grid, search box,
 * on-sale box, buttons and popup menu. Each test starts from a new temporary program whose car
 * table gets six cars by plain SQL. A CarListFilter is built over the program's cars query, and
 * the page is shown over that filter and the program's settings. ScriptedDialogs records every
 * dialog the page raises and answers questions from a queue. Tests check three things: the query's
 * rows and state, the grid's model and current index, and what the sqlite3 tool reads back from
 * the database file.
 */
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "support/tempfolder.h"
#include "ui/querymodel.h"
#include "ui/scripteddialogs.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using cars::CarListPage;
using testing::TempProgram;

namespace {

// One stock car; a field left as {} is a null QString, which sqlText writes as SQL NULL.
struct Car {
    // Field order matches the insert in addStock: status to 汽车状态, name to 名称, owner to 车主名称,
    // ownerMobile to 车主手机, brand to 客户名称, buyer to 客户名称1, buyerMobile to 客户手机, bought to 购车日期,
    // sold to 卖出日期.
    QString status, name, owner, ownerMobile, brand, buyer, buyerMobile, bought, sold;
};

// A small stock that tells the searched columns apart.
const QList<Car> kStock = {
    { u"已卖出"_s, u"宝来 1.6"_s, u"张伟"_s, u"13811112222"_s, u"大众"_s, u"李娜"_s, u"13999990001"_s, u"2012-03-05"_s,
        u"2013-01-20 10:30:00"_s },
    { u"在售"_s, u"凯美瑞 2.0"_s, u"王芳"_s, u"13700003333"_s, u"丰田"_s, {}, {}, u"2015-06-01"_s, {} },
    { u"在售"_s, u"雅阁 2012款"_s, u"刘洋"_s, u"15000004444"_s, u"本田"_s, {}, {}, u"2016-02-11"_s, {} },
    { u"已卖出"_s, u"帕萨特"_s, u"陈静"_s, u"18600005555"_s, u"大众"_s, u"赵磊"_s, u"13512345678"_s, u"2014-08-09"_s,
        u"2012-12-01"_s },
    { {}, u"哈弗H6"_s, u"杨光"_s, u"13366667777"_s, u"长城"_s, {}, {}, u"2018-01-01"_s, {} },
    { u"在售"_s, u"思域_A%"_s, u"黄河"_s, u"13288889999"_s, u"本田"_s, {}, {}, u"2019-09-09"_s, {} },
};

// Turns a value into an SQL literal by wrapping it in single quotes, or into NULL when the string
// is null, for the insert statement built in addStock.
QString sqlText(const QString& s)
{
    return s.isNull() ? u"NULL"_s : u'\'' + s + u'\'';
}

} // namespace

// Fixture members are rebuilt for every test by init and torn down by cleanup; page and filter
// hold references into t's AppData, so they are always destroyed before it.
class TestCarList : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    // Records each dialog shown (shown, lastShown, lastText) and answers confirmations from its
    // answers queue; an empty shown list is how tests prove no error surfaced.
    std::unique_ptr<ui::ScriptedDialogs> dlg;
    // The page takes the filter by reference, so the filter must be created before the page and
    // destroyed after it.
    std::unique_ptr<cars::CarListFilter> filter;
    std::unique_ptr<CarListPage> page;

    // The query the filter fills and the grid displays; tests read rows, the current row and the
    // edit state through it.
    data::Query& cars() { return t->app->cars(); }

    // Runs before any page exists, so the first list the page shows holds all six stock cars.
    void addStock()
    {
        // Each car becomes one insert with nine literal values, in the column order of the Car
        // fields.
        for (const Car& c : kStock)
            QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 名称, 车主名称, 车主手机, 客户名称, 客户名称1, 客户手机, "
                            u"购车日期, 卖出日期) "
                            "values (%1, %2, %3, %4, %5, %6, %7, %8, %9)"_s.arg(sqlText(c.status), sqlText(c.name),
                                sqlText(c.owner), sqlText(c.ownerMobile), sqlText(c.brand), sqlText(c.buyer),
                                sqlText(c.buyerMobile), sqlText(c.bought), sqlText(c.sold))));
    }
    // Waiting for exposure matters: visualRect, mouse clicks and viewport grabs need real
    // on-screen geometry.
    void makePage()
    {
        filter = std::make_unique<cars::CarListFilter>(t->app->cars());
        page = std::make_unique<CarListPage>(*filter, t->app->settings());
        page->resize(1000, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    // Sorted so comparisons do not depend on the order the filter lists the cars in.
    QStringList listedNames()
    {
        QStringList names;
        for (int r = 0; r < cars().rowCount(); ++r)
            names << cars().value(r, u"名称"_s).toString();
        names.sort();
        return names;
    }
    // Returns -1 when no listed car has that name; tests use it both to find a row and to prove a
    // car is still listed.
    int rowOf(const QString& name)
    {
        for (int r = 0; r < cars().rowCount(); ++r)
            if (cars().value(r, u"名称"_s).toString() == name)
                return r;
        return -1;
    }
    // Clicks the centre of the row's column-3 cell in the viewport, so the move goes through the
    // page's own mouse handling rather than through the query.
    void clickRow(int row)
    {
        auto* g = page->grid();
        const QRect r = g->visualRect(g->model()->index(row, 3));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Reads the database file through the sqlite3 tool rather than the program's query, so a test
    // sees what was actually stored, not edits still pending in memory.
    QString stored(const QString& sql) { return testing::sqlite3Tool(t->dbPath(), sql); }
    // Simulates closing and reopening the program in the same folder; the caller must still call
    // showInitialList to load the stored setting and the list.
    void restart()
    {
        const QString folder = t->app->programFolder();
        // Page and filter go first because they refer to the old AppData that the next step
        // replaces.
        page.reset();
        filter.reset();
        t->app = std::make_unique<data::AppData>(folder);
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Opened);
        makePage();
    }

private slots:
    // Every test begins with six cars listed; a false showInitialList fails the test before it
    // runs.
    void init()
    {
        t = std::make_unique<TempProgram>();
        dlg = std::make_unique<ui::ScriptedDialogs>();
        addStock();
        makePage();
        QVERIFY(page->showInitialList());
    }
    // Teardown in dependency order: page, then filter, then dialogs, then the temporary program.
    void cleanup()
    {
        page.reset();
        filter.reset();
        dlg.reset();
        t.reset();
    }

    void gridShowsTheEightColumnsReadOnly()
    {
        // The tester watches the page's model for consistency for the whole test and reports any
        // breach as a test failure.
        QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto* g = page->grid();
        const QStringList titles { u"汽车状态"_s, u"卖出日期"_s, u"购车日期"_s, u"旧车主"_s, u"汽车名称"_s,
            u"汽车备注"_s, u"新车主"_s, u"新车主备注"_s };
        // Expected widths, paired by index with the titles above, e.g. column 4 (汽车名称) is 150
        // wide.
        const QList<int> widths { 70, 100, 100, 80, 150, 150, 80, 150 };
        QCOMPARE(g->model()->columnCount(), 8);
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(g->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            QCOMPARE(g->columnWidth(c), widths[c]);
        }
        QVERIFY(g->horizontalHeader()->defaultAlignment() & Qt::AlignHCenter);
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Two text lines per row and for the titles; every row equally high.
        const int line = g->fontMetrics().lineSpacing();
        QVERIFY(g->verticalHeader()->defaultSectionSize() >= 2 * line);
        QVERIFY(g->horizontalHeader()->height() >= 2 * line);
        QCOMPARE(g->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        // Also with the larger font the main window may give it.
        QFont big = g->font();
        // Row and header heights must follow a font change made after construction, not only the
        // font at startup.
        big.setPixelSize(24);
        g->setFont(big);
        QVERIFY(g->verticalHeader()->defaultSectionSize() >= 2 * QFontMetrics(big).lineSpacing());
        QVERIFY(g->horizontalHeader()->height() >= 2 * QFontMetrics(big).lineSpacing());
        // A sale date stored with a time shows as a short date.
        const int r = rowOf(u"宝来 1.6"_s);
        // The 宝来 1.6 car was stored with 卖出日期 "2013-01-20 10:30:00" and shows only "2013-01-20";
        // column 6 shows the buyer from 客户名称1.
        QCOMPARE(g->model()->index(r, 1).data().toString(), u"2013-01-20"_s);
        QCOMPARE(g->model()->index(r, 2).data().toString(), u"2012-03-05"_s);
        QCOMPARE(g->model()->index(r, 6).data().toString(), u"李娜"_s);
    }

    // Sold cars (status 已卖出) get a gold background role; every other row, including one with a
    // null status, gets none.
    void soldRowsAreGoldAlsoWhenCurrent()
    {
        auto* g = page->grid();
        const QColor gold(251, 217, 81);
        for (int r = 0; r < cars().rowCount(); ++r) {
            const bool sold = cars().value(r, u"汽车状态"_s).toString() == u"已卖出"_s;
            const QVariant bg = g->model()->index(r, 4).data(Qt::BackgroundRole);
            // The role is valid exactly for sold rows, so an unsold row with any background colour
            // fails here.
            QCOMPARE(bg.isValid(), sold);
            if (sold)
                QCOMPARE(bg.value<QColor>(), gold);
        }
        // The empty status is drawn without colour.
        QVERIFY(!g->model()->index(rowOf(u"哈弗H6"_s), 0).data(Qt::BackgroundRole).isValid());

        // The current row is painted gold too, not in the selection colour.
        const int sold = rowOf(u"帕萨特"_s);
        clickRow(sold);
        QCOMPARE(cars().currentRow(), sold);
        // The grab paints the viewport as the user sees it; the pixel sampled 4 pixels inside the
        // cell's right edge shows the painted background rather than the role value.
        const QImage shot = g->viewport()->grab().toImage();
        const QRect cell = g->visualRect(g->model()->index(sold, 4));
        QCOMPARE(QColor(shot.pixel(cell.right() - 4, cell.center().y())), gold);
        // An unsold current row keeps the usual selection colour.
        const int onSale = rowOf(u"凯美瑞 2.0"_s);
        clickRow(onSale);
        const QImage shot2 = g->viewport()->grab().toImage();
        const QRect cell2 = g->visualRect(g->model()->index(onSale, 4));
        // For an unsold current row only inequality with gold is checked, since the selection
        // colour depends on the platform style.
        QVERIFY(QColor(shot2.pixel(cell2.right() - 4, cell2.center().y())) != gold);
    }

    // Each search text matches anywhere inside a searched field: "1370000" finds the mobile
    // 13700003333, and "2012" finds 宝来's purchase date 2012-03-05, 帕萨特's sale date 2012-12-01 and
    // the name 雅阁 2012款.
    void smartSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QStringList all { u"凯美瑞 2.0"_s, u"哈弗H6"_s, u"宝来 1.6"_s, u"帕萨特"_s, u"思域_A%"_s,
            u"雅阁 2012款"_s };
        QTest::newRow("empty lists every car") << QString() << all;
        QTest::newRow("blanks are trimmed") << u"  帕萨特  "_s << QStringList { u"帕萨特"_s };
        QTest::newRow("year matches dates and names")
            << u"2012"_s << QStringList { u"宝来 1.6"_s, u"帕萨特"_s, u"雅阁 2012款"_s };
        QTest::newRow("brand") << u"长城"_s << QStringList { u"哈弗H6"_s };
        QTest::newRow("old owner's mobile") << u"1370000"_s << QStringList { u"凯美瑞 2.0"_s };
        QTest::newRow("new owner's mobile") << u"13512345678"_s << QStringList { u"帕萨特"_s };
        // 赵磊 is 帕萨特's buyer in 客户名称1, a column the search skips, while the buyer mobile in 客户手机 is
        // searched.
        QTest::newRow("new owner's name is not searched") << u"赵磊"_s << QStringList {};
        QTest::newRow("old owner's name") << u"王芳"_s << QStringList { u"凯美瑞 2.0"_s };
        QTest::newRow("status") << u"已卖出"_s << QStringList { u"宝来 1.6"_s, u"帕萨特"_s };
        // Typed % and _ act as wildcards: "宝%6" spans "来 1." and "凯美_" matches "凯美瑞".
        QTest::newRow("percent typed is a wildcard") << u"宝%6"_s << QStringList { u"宝来 1.6"_s };
        QTest::newRow("underscore typed is a wildcard") << u"凯美_"_s << QStringList { u"凯美瑞 2.0"_s };
        // A lone quote must neither break the statement nor match anything; smartSearch also
        // asserts that no dialog appeared.
        QTest::newRow("quote in the text is only text") << u"'"_s << QStringList {};
        QTest::newRow("nothing matches") << u"奔驰"_s << QStringList {};
    }
    void smartSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        found.sort();
        // Setting the text alone starts the search; there is no separate search call.
        page->searchBox()->setText(text);
        QVERIFY2(dlg->shown.isEmpty(), qPrintable(dlg->lastText()));
        QCOMPARE(listedNames(), found);
        // The grid follows: as many rows as the list, standing on its first row.
        QCOMPARE(page->grid()->model()->rowCount(), found.size());
        if (!found.isEmpty())
            QCOMPARE(page->grid()->currentIndex().row(), 0);
    }

    // Clicking the box from its initial undetermined state ticks it, and only the three unsold
    // cars remain; a search then lists both 大众 cars, sold or not; clearing the box lists all six
    // again.
    void searchIgnoresTheOnSaleSettingUntilTheBoxIsClicked()
    {
        page->onSaleBox()->click(); // ticked: only cars not sold
        QCOMPARE(page->onSaleBox()->checkState(), Qt::Checked);
        QCOMPARE(listedNames(), (QStringList { u"凯美瑞 2.0"_s, u"思域_A%"_s, u"雅阁 2012款"_s }));
        page->searchBox()->setText(u"大众"_s);
        QCOMPARE(listedNames(), (QStringList { u"宝来 1.6"_s, u"帕萨特"_s }));
        page->onSaleBox()->click(); // cleared: the whole list replaces the search
        QCOMPARE(cars().rowCount(), kStock.size());
    }

    // Without a settings row the box starts undetermined and all cars are listed; each click
    // writes 是否按客户 as 1 when ticked or 0 when cleared, and a restart restores the box and the list
    // from it.
    void onSaleSettingSurvivesARestart()
    {
        // A fresh database has no settings row: the first click makes one.
        QCOMPARE(stored(u"select count(*) from 销货单位"_s), u"0"_s);
        QCOMPARE(page->onSaleBox()->checkState(), Qt::PartiallyChecked);
        QCOMPARE(cars().rowCount(), kStock.size());
        page->onSaleBox()->click();
        QCOMPARE(page->onSaleBox()->checkState(), Qt::Checked); // never left undetermined
        QCOMPARE(stored(u"select 是否按客户 from 销货单位"_s), u"1"_s);

        restart();
        QVERIFY(page->showInitialList()); // the stored setting is read and applied
        QCOMPARE(page->onSaleBox()->checkState(), Qt::Checked);
        QCOMPARE(listedNames(), (QStringList { u"凯美瑞 2.0"_s, u"思域_A%"_s, u"雅阁 2012款"_s }));

        page->onSaleBox()->click();
        QCOMPARE(stored(u"select 是否按客户 from 销货单位"_s), u"0"_s);
        restart();
        QVERIFY(page->showInitialList());
        QCOMPARE(page->onSaleBox()->checkState(), Qt::Unchecked);
        QCOMPARE(cars().rowCount(), kStock.size());
        QVERIFY(dlg->shown.isEmpty());
    }

    // However the box changes state (a click, the space key, code, or the toggle
    // action a screen reader uses), the list and the stored setting follow it.
    void onSaleBoxActsOnEveryChangeOfState_data()
    {
        // Ways of changing the box: 0 mouse click, 1 space key, 2 setCheckState, 3 accessibility
        // toggle action.
        QTest::addColumn<int>("how");
        QTest::newRow("click") << 0;
        QTest::newRow("space key") << 1;
        QTest::newRow("set by code") << 2;
        QTest::newRow("accessible toggle action") << 3;
    }
    void onSaleBoxActsOnEveryChangeOfState()
    {
        QFETCH(int, how);
        QCheckBox* box = page->onSaleBox();
        const auto tick = [&](Qt::CheckState to) {
            switch (how) {
            case 0:
                box->click();
                break;
            case 1:
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
                break;
            case 2:
                box->setCheckState(to);
                break;
            case 3: {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
                QVERIFY(a && a->actionInterface());
                a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
                break;
            }
            }
        };
        box->setCheckState(Qt::Unchecked); // from a known state: a toggle of "undetermined" clears
        // Each change must update the list, set the filter kind to OnSale and store the setting,
        // whichever way it came.
        tick(Qt::Checked);
        QCOMPARE(box->checkState(), Qt::Checked);
        QCOMPARE(listedNames(), (QStringList { u"凯美瑞 2.0"_s, u"思域_A%"_s, u"雅阁 2012款"_s }));
        QCOMPARE(filter->kind(), cars::CarListFilter::Kind::OnSale);
        QCOMPARE(stored(u"select 是否按客户 from 销货单位"_s), u"1"_s);
        tick(Qt::Unchecked);
        QCOMPARE(box->checkState(), Qt::Unchecked);
        QCOMPARE(cars().rowCount(), kStock.size());
        QCOMPARE(stored(u"select 是否按客户 from 销货单位"_s), u"0"_s);
        QVERIFY(dlg->shown.isEmpty());
    }

    // A pending edit on the current car is stored when another row is clicked, leaving the query
    // in Browse.
    void movingStoresThePendingChanges()
    {
        const int r = rowOf(u"凯美瑞 2.0"_s);
        clickRow(r);
        QVERIFY(cars().setValue(u"汽车备注"_s, u"左前门补漆"_s));
        clickRow(rowOf(u"帕萨特"_s));
        QCOMPARE(cars().state(), data::Query::Browse);
        QCOMPARE(stored(u"select 汽车备注 from cust_sp where 名称='凯美瑞 2.0'"_s), u"左前门补漆"_s);
        // Keys in the grid move the current car as well.
        const int before = cars().currentRow();
        // The Down key moves the query's current row by one, as a click does.
        QTest::keyClick(page->grid(), Qt::Key_Down);
        QCOMPARE(cars().currentRow(), before + 1);
    }

    // 购车日期 set to "不是日期" cannot be stored, so the move to 帕萨特 is refused with one critical dialog.
    void aFailedStoreKeepsTheCarCurrent()
    {
        const int r = rowOf(u"凯美瑞 2.0"_s);
        clickRow(r);
        QVERIFY(cars().setValue(u"购车日期"_s, u"不是日期"_s));
        clickRow(rowOf(u"帕萨特"_s));
        // The grid only returns to the edited row after the click event is fully handled.
        QCoreApplication::processEvents(); // the grid goes back once the click is handled
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Critical);
        QCOMPARE(cars().currentRow(), r);
        QCOMPARE(page->grid()->currentIndex().row(), r);
        // The selection must follow the return as well: exactly one row is selected, and it is the
        // edited car.
        QCOMPARE(page->grid()->selectionModel()->selectedRows().value(0).row(), r); // and only it is marked
        QCOMPARE(page->grid()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(cars().state(), data::Query::Edit);
    }

    // Moves made directly on the query, not through the grid, still move the grid's current index.
    void gridFollowsMovesMadeElsewhere()
    {
        QVERIFY(cars().moveTo(3));
        QCOMPARE(page->grid()->currentIndex().row(), 3);
        QVERIFY(cars().first());
        QCOMPARE(page->grid()->currentIndex().row(), 0);
    }

    // After a brand is chosen, adding a car emits detailRequested once and starts an insert at the
    // last row with brand and status filled in but nothing stored yet.
    void addingACarPresetsBrandAndStatus()
    {
        page->chooseBrand(9, u"奥迪"_s); // as the brand panel tells it

        QSignalSpy detail(page.get(), &CarListPage::detailRequested);
        QTest::mouseClick(page->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        QCOMPARE(detail.size(), 1);
        QCOMPARE(cars().state(), data::Query::Insert);
        QCOMPARE(cars().value(u"客户名称"_s).toString(), u"奥迪"_s);
        QCOMPARE(cars().value(u"汽车状态"_s).toString(), u"在售"_s);
        QCOMPARE(page->grid()->currentIndex().row(), cars().rowCount() - 1);
        QCOMPARE(stored(u"select count(*) from cust_sp"_s), QString::number(kStock.size())); // nothing stored yet

        // The brand and status are the program's, no input: left untouched, the
        // new car is dropped when another row is clicked.
        clickRow(0);
        // The untouched new car is discarded on the move, so both the list and the table keep six
        // cars.
        QCOMPARE(cars().rowCount(), static_cast<int>(kStock.size()));
        QCOMPARE(stored(u"select count(*) from cust_sp"_s), QString::number(kStock.size()));

        // With one value typed it is stored, with the brand and status.
        QTest::mouseClick(page->findChild<QPushButton*>(u"addButton"_s), Qt::LeftButton);
        // One typed value is enough for the insert to be stored, together with the preset brand
        // and status.
        QVERIFY(cars().setValue(u"名称"_s, u"A6L"_s));
        clickRow(0);
        QCOMPARE(
            stored(u"select count(*) from cust_sp where 客户名称='奥迪' and 汽车状态='在售' and 名称='A6L'"_s), u"1"_s);
    }

    // Whatever changes what the list shows stores the typed changes of the current
    // car first, as a move does: nothing typed is thrown away.
    void typedChangesAreStoredBeforeTheListChanges_data()
    {
        // Twelve rows in all: six ways of changing the list, each with an edited existing car and
        // with a new car.
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("newCar");
        const char* ways[] = { "search", "on-sale box", "reload", "brand chosen", "brand clicked", "brand search" };
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("%s, changed car", ways[i]) << i << false;
            QTest::addRow("%s, new car", ways[i]) << i << true;
        }
    }
    void typedChangesAreStoredBeforeTheListChanges()
    {
        QFETCH(int, how);
        QFETCH(bool, newCar);
        if (newCar) {
            // The first popup item adds a car, the same as addCar.
            page->contextMenu()->actions().at(0)->trigger(); // "增加& A"
        } else {
            clickRow(rowOf(u"凯美瑞 2.0"_s));
            // The edit is started explicitly, since clicking a row leaves the query in Browse.
            QVERIFY(cars().edit());
        }
        QVERIFY(cars().setValue(u"名称"_s, u"新名称"_s));
        switch (how) {
        case 0:
            page->searchBox()->setText(u"新"_s);
            break;
        case 1:
            page->onSaleBox()->click();
            break;
        case 2:
            QVERIFY(filter->reload());
            break;
        case 3:
            page->chooseBrand(1, u"丰田"_s);
            break;
        case 4:
            // Cases 3 to 5 change the list by brand through chooseBrand, listBrand and
            // searchBrand; their numeric argument is passed as the tests of the brand panel use
            // it.
            page->listBrand(1, u"丰田"_s);
            break;
        case 5:
            page->searchBrand(u"%田"_s);
            break;
        }
        QVERIFY2(dlg->shown.isEmpty(), qPrintable(dlg->lastText()));
        QCOMPARE(cars().state(), data::Query::Browse);
        // The change is stored under the new name; for an edited car the old name is gone, so the
        // existing row was updated rather than a second row inserted.
        QCOMPARE(stored(u"select count(*) from cust_sp where 名称='新名称'"_s), u"1"_s);
        if (!newCar)
            QCOMPARE(stored(u"select count(*) from cust_sp where 名称='凯美瑞 2.0'"_s), u"0"_s);
    }

    // When the typed changes cannot be stored, the error is shown and the list stays
    // as it was, with the changes still pending; the box goes back.
    void aFailedStoreLeavesTheListAsItWas()
    {
        // The price "12,000" cannot be stored; the failed search leaves the filter kind, the rows,
        // the current row and the typed value unchanged and the query in Edit.
        const int r = rowOf(u"凯美瑞 2.0"_s);
        clickRow(r);
        QVERIFY(cars().setValue(u"购车价格"_s, u"12,000"_s));
        const auto kind = filter->kind();
        page->searchBox()->setText(u"宝来"_s);
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Critical);
        // The error text quotes the rejected value.
        QVERIFY(dlg->lastText().contains(u"12,000"_s));
        QCOMPARE(filter->kind(), kind);
        QCOMPARE(cars().rowCount(), kStock.size());
        QCOMPARE(cars().currentRow(), r);
        QCOMPARE(cars().state(), data::Query::Edit);
        QCOMPARE(cars().value(u"购车价格"_s).toString(), u"12,000"_s);

        // A refused on-sale click raises a second dialog, puts the box back to undetermined and
        // writes no settings row.
        page->onSaleBox()->click();
        QCOMPARE(dlg->shown.size(), 2);
        QCOMPARE(page->onSaleBox()->checkState(), Qt::PartiallyChecked);
        QCOMPARE(cars().rowCount(), kStock.size());
        QCOMPARE(stored(u"select count(*) from 销货单位"_s), u"0"_s);
    }

    // The first click moves to the row; the double-click then begins editing and asks for the
    // detail window once; the edit button asks again without leaving Edit.
    void modifyingBeginsEditingAndAsksForTheDetailWindow()
    {
        QSignalSpy detail(page.get(), &CarListPage::detailRequested);
        const auto* g = page->grid();
        const int r = rowOf(u"雅阁 2012款"_s);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(r, 4)).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(r, 4)).center());
        QCOMPARE(detail.size(), 1);
        QCOMPARE(cars().currentRow(), r);
        QCOMPARE(cars().state(), data::Query::Edit);
        QTest::mouseClick(page->findChild<QPushButton*>(u"editButton"_s), Qt::LeftButton);
        QCOMPARE(detail.size(), 2);
        QCOMPARE(cars().state(), data::Query::Edit);
    }

    // With no rows and no brand chosen, editCar starts an insert whose brand and status are null.
    void modifyingAnEmptyListStartsABlankCar()
    {
        page->searchBox()->setText(u"没有这辆车"_s);
        QCOMPARE(cars().rowCount(), 0);
        QSignalSpy detail(page.get(), &CarListPage::detailRequested);
        page->editCar();
        QCOMPARE(detail.size(), 1);
        QCOMPARE(cars().state(), data::Query::Insert);
        QVERIFY(cars().value(u"客户名称"_s).isNull());
        QVERIFY(cars().value(u"汽车状态"_s).isNull());
    }

    void deletingACarTakesItsPhotos_data()
    {
        // A setup statement containing %1 gets the car's id filled in by the test before it runs.
        QTest::addColumn<QStringList>("setup"); // %1 = the car's id
        QTest::addColumn<bool>("deleted");
        QTest::newRow("car and photos deleted") << QStringList() << true;
        // The photos are deleted first; the car's own delete then fails.
        QTest::newRow("the car's delete fails: both kept")
            << QStringList { u"CREATE TRIGGER t BEFORE DELETE ON cust_sp BEGIN SELECT RAISE(ABORT,'x'); END"_s }
            << false;
        // Both deletes succeed, the commit fails: the car, gone from the list, is back.
        QTest::newRow("the commit fails: both kept") << QStringList { u"PRAGMA foreign_keys=ON"_s,
            u"create table keep (car integer references cust_sp(id) deferrable initially deferred)"_s,
            u"insert into keep values (%1)"_s } << false;
    }
    // One transaction: the car's photos go with it, or neither goes.
    void deletingACarTakesItsPhotos()
    {
        // The chosen car gets two photos and 宝来 1.6 gets one; that one must survive every row,
        // proving only the chosen car's photos are touched.
        QFETCH(QStringList, setup);
        QFETCH(bool, deleted);
        const int r = rowOf(u"帕萨特"_s);
        clickRow(r);
        const qint64 id = cars().rowKey();
        const qint64 other = cars().value(rowOf(u"宝来 1.6"_s), u"id"_s).toLongLong();
        QVERIFY(
            t->exec(u"insert into qctp (id, 图片) values (%1, x'89504e47'), (%1, x'ffd8ff'), (%2, x'01')"_s.arg(id).arg(
                other)));
        for (const QString& sql : std::as_const(setup))
            QVERIFY(t->exec(sql.contains(u"%1"_s) ? sql.arg(id) : sql));

        // Queued before the action so the confirmation question is answered yes when it is asked.
        dlg->answers.enqueue(true);
        page->contextMenu()->actions().at(2)->trigger(); // "删除 &D"
        // The confirmation counts the photos that will go, 2 here, before anything is deleted.
        QCOMPARE(dlg->shown.first().text, u"您是确定要删除这笔记录吗?\n该车的 2 张照片也会一起删除。"_s);
        const QString car = stored(u"select count(*) from cust_sp where id=%1"_s.arg(id));
        const QString photos = stored(u"select count(*) from qctp where id=%1"_s.arg(id));
        QCOMPARE(stored(u"select count(*) from qctp where id=%1"_s.arg(other)), u"1"_s);
        if (deleted) {
            QCOMPARE(dlg->shown.size(), 1);
            QCOMPARE(car, u"0"_s);
            QCOMPARE(photos, u"0"_s);
            QCOMPARE(cars().rowCount(), kStock.size() - 1);
        } else {
            // On failure a second, critical dialog reports the error, and both the car and its
            // photos are still in the table and the list.
            QCOMPARE(dlg->shown.size(), 2);
            QCOMPARE(dlg->lastShown().icon, ui::Icon::Critical);
            QVERIFY(!dlg->lastText().isEmpty());
            QCOMPARE(car, u"1"_s);
            QCOMPARE(photos, u"2"_s);
            QCOMPARE(cars().rowCount(), kStock.size());
            QVERIFY(rowOf(u"帕萨特"_s) >= 0);
        }
        // The grid stands on the current car.
        QCOMPARE(page->grid()->currentIndex().row(), cars().currentRow());
        // After a delete, failed or not, the query still stands on a real row, and the grid shows
        // that same row.
        QVERIFY(cars().currentRow() >= 0);
    }

    // The new car exists only in the query; deleting it after a yes answer drops that row, returns
    // the query to Browse and leaves the table at six cars.
    void deletingANewCarOnlyDiscardsIt()
    {
        page->addCar();
        QCOMPARE(cars().rowCount(), kStock.size() + 1);
        dlg->answers.enqueue(true);
        page->deleteCar();
        QCOMPARE(cars().rowCount(), kStock.size());
        QCOMPARE(cars().state(), data::Query::Browse);
        QCOMPARE(stored(u"select count(*) from cust_sp"_s), QString::number(kStock.size()));
    }

    // With nothing listed, deleteCar ends with a warning message, two dialogs in all, and deletes
    // nothing.
    void deletingFromAnEmptyListChangesNothing()
    {
        page->searchBox()->setText(u"没有这辆车"_s);
        dlg->answers.enqueue(true);
        page->deleteCar();
        QCOMPARE(dlg->shown.size(), 2);
        QCOMPARE(dlg->lastShown().kind, u"message"_s);
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Warning);
        QCOMPARE(stored(u"select count(*) from cust_sp"_s), QString::number(kStock.size()));
    }

    void popupMenuHasItsThreeItems()
    {
        const auto items = page->contextMenu()->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), u"增加& A"_s);
        // The middle item is a line of dashes; triggering it opens no dialog and starts no edit.
        QCOMPARE(items[1]->text(), u"----------------"_s);
        QCOMPARE(items[2]->text(), u"删除 &D"_s);
        items[1]->trigger(); // does nothing
        QVERIFY(dlg->shown.isEmpty());
        QCOMPARE(cars().state(), data::Query::Browse);
    }

    // Renaming the table makes the search statement fail; the critical dialog names cust_sp, the
    // query is left closed and the grid empty.
    void aBrokenStatementIsReportedAndTheListStaysClosed()
    {
        QVERIFY(t->exec(u"alter table cust_sp rename to cust_sp_old"_s));
        page->searchBox()->setText(u"宝来"_s);
        QCOMPARE(dlg->shown.size(), 1);
        QCOMPARE(dlg->lastShown().icon, ui::Icon::Critical);
        QVERIFY(dlg->lastText().contains(u"cust_sp"_s));
        QVERIFY(!cars().isOpen());
        QCOMPARE(page->grid()->model()->rowCount(), 0);
        // Nothing to add to or delete from; still no crash.
        page->addCar();
        dlg->answers.enqueue(true);
        page->deleteCar();
        // addCar and deleteCar on the closed list add two more dialogs, four in all, instead of
        // crashing.
        QCOMPARE(dlg->shown.size(), 4);
    }
};

// Creates the application the widgets need and runs every private slot in turn, each between init
// and cleanup; the moc include is required because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestCarList)
#include "test_carlistpage.moc"
