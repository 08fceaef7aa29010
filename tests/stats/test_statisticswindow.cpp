#include "data/settingsstore.h"
#include "stats/pickbuttons.h"
#include "stats/reportfooter.h"
#include "stats/reportlookups.h"
#include "stats/reportmodel.h"
#include "stats/reports.h"
#include "stats/statisticswindow.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace Qt::StringLiterals;
using stats::ReportMode;

Q_DECLARE_METATYPE(stats::ReportMode)
Q_DECLARE_METATYPE(stats::Lookup)

namespace {

// Four cars with known dates and amounts, counted to 2024-06-30:
//   迈腾   在售    bought 2024-01-10                   172 days; 购车欠款 3000
//   凯美瑞 已卖出  bought 2024-02-01, sold 2024-03-15 16:45  43 days; 客户欠款 5000
//   速腾   已卖出  bought 2024-03-01, sold 2024-04-30       60 days
//   雅阁   在售    bought 2024-05-20                    41 days; no broker, no salesperson
const QString kCars = uR"(
insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 车主名称, 客户名称1, 介绍人, 介绍费, 业务员, 业务提成,
                     购车价格, 卖出价格, 其它总费用, 利润, 购车欠款, 客户欠款, 汽车备注) values
('在售',   '大众', '迈腾',   '2024-01-10', NULL,                  '张三', NULL,   '老刘', 500,  '李娜', NULL, 100000, NULL,   2000, -102000, 3000, NULL, '一手车'),
('已卖出', '丰田', '凯美瑞', '2024-02-01', '2024-03-15 16:45:00', '李四', '赵六', '老刘', 800,  '王强', 1200, 150000, 170000, 1000, 19000,   0,    5000, NULL),
('已卖出', '大众', '速腾',   '2024-03-01', '2024-04-30',          '王五', '钱七', '小陈', 300,  '李娜', 600,  80000,  90000,  500,  9500,    NULL, 0,    NULL),
('在售',   '本田', '雅阁',   '2024-05-20', NULL,                  '孙八', NULL,   '',     NULL, NULL,   NULL, 60000,  NULL,   NULL, -60000,  NULL, NULL, NULL)
)"_s;

const QDate kToday(2024, 6, 30);

// Types text as the user would, one character at a time (also Chinese).
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

class TestStatisticsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> program;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::unique_ptr<stats::StatisticsWindow> window;

    stats::StatisticsWindow& w() { return *window; }

    QStringList rowNames() const
    {
        QStringList out;
        for (int r = 0; r < window->result().rowCount(); ++r)
            out << window->cellText(r, u"名称"_s);
        return out;
    }
    QStringList shownFields() const
    {
        QStringList out;
        for (const auto& c : window->shownColumns())
            out << c.field;
        return out;
    }
    // The footer as the user reads it, left to right: "field=text" of every column
    // that has something under it.
    QStringList footerTexts() const
    {
        QStringList out;
        const stats::ReportModel* m = window->model();
        for (const auto& c : window->shownColumns()) {
            const QString text = window->footer()->text(m->columnOf(c.field));
            if (!text.isEmpty())
                out << c.field + u'=' + text;
        }
        return out;
    }
    int column(const QString& field) const { return window->model()->columnOf(field); }
    QString dumpCars() const { return testing::sqlite3Tool(program->dbPath(), u"select * from cust_sp order by id"_s); }
    // The x of a column's first pixel in the footer's coordinates.
    int columnLeftInFooter(int c) const
    {
        QWidget* viewport = window->grid()->viewport();
        return viewport->mapTo(window.get(), QPoint(window->grid()->horizontalHeader()->sectionViewportPosition(c), 0))
                   .x()
            - window->footer()->mapTo(window.get(), QPoint(0, 0)).x();
    }

private slots:
    void init()
    {
        program = std::make_unique<testing::TempProgram>();
        QVERIFY2(program->exec(kCars), qPrintable(program->app->connection().lastError()));
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        window = std::make_unique<stats::StatisticsWindow>(program->app->connection(), program->app->programFolder());
        window->setToday([] { return kToday; });
    }
    void cleanup()
    {
        window.reset();
        dialogs.reset();
        program.reset();
    }

    // --- the window as it stands --------------------------------------------------------

    void filterBandHasLabelledEditsAndTheBrandEditFirst()
    {
        QCOMPARE(w().windowTitle(), u"汽车销售统计报表"_s);
        const QList<QPair<QWidget*, QString>> labelled { { w().fromEdit(), u"日期 从："_s },
            { w().toEdit(), u"到："_s }, { w().brandEdit(), u"品牌："_s }, { w().carNameEdit(), u"汽车名称："_s },
            { w().brokerEdit(), u"中介人："_s }, { w().salespersonEdit(), u"业务员："_s },
            { w().statusCombo(), u"汽车状态："_s } };
        for (const auto& [edit, caption] : labelled) {
            QLabel* found = nullptr;
            for (QLabel* l : w().findChildren<QLabel*>())
                if (l->buddy() == edit)
                    found = l;
            QVERIFY2(found, qPrintable(caption));
            QCOMPARE(found->text(), caption);
        }
        QStringList statuses;
        for (int i = 0; i < w().statusCombo()->count(); ++i)
            statuses << w().statusCombo()->itemText(i);
        QCOMPARE(statuses, (QStringList { QString(), u"在售"_s, u"已卖出"_s }));
        QVERIFY(w().statusCombo()->isEditable());
        QCOMPARE(w().runButton()->text(), u"确定 &T"_s);
        QCOMPARE(w().printButton()->text(), u"打印报表&P"_s);
        QCOMPARE(w().exportButton()->text(), u"导出Excel"_s);
        QCOMPARE(w().closeButton()->text(), u"关闭 &X"_s);
        QCOMPARE(w().landscapeBox()->text(), u"横向打印"_s);
        QVERIFY(w().findChild<QLabel*>(u"printHint"_s)->text().startsWith(u"可以用鼠标直接调整栏目打印位置"_s));

        // Titles and widths of the grid, two-line titles, fixed rows of 25.
        const auto& cols = stats::reportColumns();
        QCOMPARE(w().model()->columnCount(), cols.size());
        for (int c = 0; c < cols.size(); ++c)
            QCOMPARE(w().model()->headerData(c, Qt::Horizontal).toString(), cols[c].title);
        // Before any report the columns of the sales detail show, at their widths.
        const auto shown = w().shownColumns();
        QCOMPARE(shownFields(), stats::visibleFields(ReportMode::SalesDetail));
        for (const auto& c : shown)
            QCOMPARE(c.width, cols[column(c.field)].width);
        QCOMPARE(w().grid()->verticalHeader()->defaultSectionSize(), 25);
        QVERIFY(w().grid()->horizontalHeader()->sectionsMovable());
        QVERIFY(w().model()->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::TextWordWrap);

        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QCOMPARE(QApplication::focusWidget(), w().brandEdit());
        // Nothing was typed, so nothing is written into the date edits by the
        // pickers' preset on activation.
        QCOMPARE(w().fromPicker()->date(), kToday.addDays(-30));
        QCOMPARE(w().toPicker()->date(), kToday);
        QVERIFY(w().fromEdit()->text().isEmpty());
        QVERIFY(w().toEdit()->text().isEmpty());
    }

    // --- each mode ------------------------------------------------------------------------

    void eachModeListsItsRowsColumnsAndTotals_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("footer");
        QTest::addColumn<bool>("printOptions");
        QTest::newRow("汽车销售明细表") << ReportMode::SalesDetail
                                        << QStringList { u"迈腾"_s, u"凯美瑞"_s, u"速腾"_s, u"雅阁"_s }
                                        << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s,
                                               u"车主名称"_s, u"客户名称1"_s, u"介绍人"_s, u"业务员"_s, u"卖出价格"_s,
                                               u"购车价格"_s, u"其它总费用"_s, u"利润"_s, u"汽车备注"_s, u"库存天数"_s }
                                        << QStringList { u"购车日期=合计"_s, u"卖出价格=260,000.00"_s,
                                               u"购车价格=390,000.00"_s, u"其它总费用=3,500.00"_s,
                                               u"利润=-133,500.00"_s, u"库存天数=平均 79 天"_s }
                                        << true;
        QTest::newRow("中介费明细表(介绍人)") << ReportMode::BrokerFees << QStringList { u"凯美瑞"_s, u"速腾"_s }
                                              << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s,
                                                     u"车主名称"_s, u"客户名称1"_s, u"介绍人"_s, u"介绍费"_s }
                                              << QStringList { u"购车日期=合计"_s, u"介绍费=1,100.00"_s } << false;
        // Bounded and sorted by the sale date; no "合计", its first column is shown.
        QTest::newRow("业务提成明细表(业务员)") << ReportMode::Commission << QStringList { u"凯美瑞"_s, u"速腾"_s }
                                                << QStringList { u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s,
                                                       u"客户名称1"_s, u"业务员"_s, u"业务提成"_s }
                                                << QStringList { u"业务提成=合计 1,800.00"_s } << false;
        QTest::newRow("欠款统计") << ReportMode::Debts << QStringList { u"迈腾"_s, u"凯美瑞"_s }
                                  << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s,
                                         u"车主名称"_s, u"客户名称1"_s, u"购车欠款"_s, u"客户欠款"_s }
                                  << QStringList { u"购车日期=合计"_s, u"购车欠款=3,000.00"_s, u"客户欠款=5,000.00"_s }
                                  << false;
        // (43 + 60) / 2 = 51.5 days: the footer rounds to whole days.
        QTest::newRow("利润统计") << ReportMode::Profit << QStringList { u"凯美瑞"_s, u"速腾"_s }
                                  << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"利润"_s,
                                         u"库存天数"_s }
                                  << QStringList { u"购车日期=合计"_s, u"利润=28,500.00"_s, u"库存天数=平均 52 天"_s }
                                  << false;
    }
    void eachModeListsItsRowsColumnsAndTotals()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, footer);
        QFETCH(bool, printOptions);
        QAbstractItemModelTester tester(w().model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w().landscapeBox()->setChecked(true);
        // A mode before it, so the mode's own column set is what is seen.
        w().setMode(mode == ReportMode::SalesDetail ? ReportMode::Commission : ReportMode::SalesDetail);
        QVERIFY(w().runReport());
        w().setMode(mode);
        QVERIFY(w().runReport());
        QCOMPARE(w().mode(), mode);
        QCOMPARE(w().findChild<QLabel*>(u"modeLabel"_s)->text(), stats::modeText(mode));
        QCOMPARE(rowNames(), rows);
        QCOMPARE(shownFields(), fields);
        QCOMPARE(footerTexts(), footer);
        QCOMPARE(w().printPanel()->isEnabled(), printOptions);
        QVERIFY(w().landscapeBox()->isChecked()); // the box keeps its state when greyed
        QVERIFY(dialogs->shown.isEmpty());
        // The totals the export and print read are the ones under the columns.
        const auto totals = stats::computeTotals(w().result(), kToday);
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(w().totals().sums[i], totals.sums[i]);
    }

    // The days in stock count to the sale date, or to today for a car not sold; a
    // car without a purchase date has none and does not pull the average down.
    void daysInStockAndTheirAverage()
    {
        QVERIFY(program->exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '无日期')"_s));
        QVERIFY(w().runReport());
        QCOMPARE(rowNames(), (QStringList { u"无日期"_s, u"迈腾"_s, u"凯美瑞"_s, u"速腾"_s, u"雅阁"_s }));
        QStringList days;
        for (int r = 0; r < w().result().rowCount(); ++r)
            days << w().cellText(r, stats::kDaysInStock);
        QCOMPARE(days, (QStringList { QString(), u"172"_s, u"43"_s, u"60"_s, u"41"_s }));
        const QModelIndex sold = w().model()->index(2, column(stats::kDaysInStock));
        QCOMPARE(sold.data(ui::ValueRole), QVariant(qint64(43)));
        QVERIFY(!w().model()->index(0, column(stats::kDaysInStock)).data(ui::ValueRole).isValid());
        QVERIFY(
            w().model()->index(1, column(stats::kDaysInStock)).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        QCOMPARE(w().footer()->text(column(stats::kDaysInStock)), u"平均 79 天"_s);

        // Counted to the window's today: a day later, every unsold car has a day more.
        w().setToday([] { return kToday.addDays(1); });
        QVERIFY(w().runReport());
        QCOMPARE(w().cellText(1, stats::kDaysInStock), u"173"_s);
        QCOMPARE(w().cellText(2, stats::kDaysInStock), u"43"_s);
        QCOMPARE(w().footer()->text(column(stats::kDaysInStock)), u"平均 80 天"_s); // 318 / 4 = 79.5
    }

    // --- columns the user moved -----------------------------------------------------------

    void movedColumnsKeepTheirVisibilityByField_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<int>("to");
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("footer");
        // 卖出价格 moved to the front stays hidden in the profit report; 利润 stands first.
        QTest::newRow("sale price to the front, then profit")
            << u"卖出价格"_s << 0 << ReportMode::Profit
            << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"利润"_s, u"库存天数"_s }
            << QStringList { u"购车日期=合计"_s, u"利润=28,500.00"_s, u"库存天数=平均 52 天"_s };
        QTest::newRow("profit to the front, then profit")
            << u"利润"_s << 0 << ReportMode::Profit
            << QStringList { u"利润"_s, u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"库存天数"_s }
            << QStringList { u"利润=28,500.00"_s, u"购车日期=合计"_s, u"库存天数=平均 52 天"_s };
        // The commission column moved into the first places is still hidden in the
        // debts report, and the debts take their own places.
        QTest::newRow("commission to the third place, then debts")
            << u"业务提成"_s << 2 << ReportMode::Debts
            << QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s, u"客户名称1"_s,
                   u"购车欠款"_s, u"客户欠款"_s }
            << QStringList { u"购车日期=合计"_s, u"购车欠款=3,000.00"_s, u"客户欠款=5,000.00"_s };
        QTest::newRow("commission to the third place, then commission")
            << u"业务提成"_s << 2 << ReportMode::Commission
            << QStringList { u"卖出日期"_s, u"业务提成"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s, u"客户名称1"_s,
                   u"业务员"_s }
            << QStringList { u"业务提成=合计 1,800.00"_s };
        // The first column moved to the end: "合计" goes to the new first column.
        QTest::newRow("purchase date to the end, then brokers")
            << u"购车日期"_s << 17 << ReportMode::BrokerFees
            << QStringList { u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s, u"客户名称1"_s, u"介绍人"_s,
                   u"介绍费"_s, u"购车日期"_s }
            << QStringList { u"卖出日期=合计"_s, u"介绍费=1,100.00"_s };
    }
    void movedColumnsKeepTheirVisibilityByField()
    {
        QFETCH(QString, moved);
        QFETCH(int, to);
        QFETCH(ReportMode, mode);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, footer);
        QVERIFY(w().runReport());
        QHeaderView* header = w().grid()->horizontalHeader();
        header->moveSection(header->visualIndex(column(moved)), to);
        w().setMode(mode);
        QVERIFY(w().runReport());
        QCOMPARE(shownFields(), fields);
        QCOMPARE(footerTexts(), footer);
    }

    // The footer stands under its columns wherever they are moved, resized or
    // scrolled, and a screen reader reads the totals it shows.
    void footerFollowsTheColumns()
    {
        w().showNormal();
        w().resize(1000, 500);
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QVERIFY(w().runReport());
        QHeaderView* header = w().grid()->horizontalHeader();
        const int profit = column(u"利润"_s);
        QLabel* total = w().footer()->label(profit);
        QVERIFY(total->isVisible());
        QCOMPARE(total->text(), u"-133,500.00"_s);
        const auto under = [&](int c) {
            const QLabel* l = w().footer()->label(c);
            const int left = columnLeftInFooter(c);
            return l->isVisible() && qAbs(l->geometry().left() - left) <= 3
                && qAbs(l->geometry().right() - (left + header->sectionSize(c))) <= 3;
        };
        QVERIFY(under(profit));

        header->moveSection(header->visualIndex(profit), 1);
        QVERIFY(under(profit));
        header->resizeSection(column(u"购车日期"_s), 160);
        QVERIFY(under(profit));
        header->resizeSection(profit, 140);
        QVERIFY(under(profit));
        header->resizeSection(column(u"汽车备注"_s), 900); // wider than the grid, whatever the window's width
        QCoreApplication::processEvents(); // the scroll range follows the sizes
        QVERIFY(under(profit));
        QScrollBar* bar = w().grid()->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(under(column(stats::kDaysInStock)));
        bar->setValue(0);
        QVERIFY(under(profit));
        // "合计" goes with the front: the first shown column without a total of its own.
        QCOMPARE(w().footer()->text(column(u"购车日期"_s)), u"合计"_s);
        header->moveSection(header->visualIndex(column(u"购车日期"_s)), 5);
        QCOMPARE(w().footer()->text(column(u"购车日期"_s)), QString());
        QCOMPARE(w().footer()->text(column(u"卖出日期"_s)), u"合计"_s);
        QVERIFY(under(column(u"卖出日期"_s)));

        // Hidden columns take their footer with them.
        w().setMode(ReportMode::Commission);
        QVERIFY(w().runReport());
        QVERIFY(!total->isVisible());
        QVERIFY(under(column(u"业务提成"_s)));

        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w().footer()->label(column(u"业务提成"_s)));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), u"合计 1,800.00"_s);
        QCOMPARE(a->text(QAccessible::Description), u"业务提成 合计"_s);
    }

    // A total is read whole: a column narrower than its sum grows to hold it.
    void aSumWiderThanItsColumnWidensIt()
    {
        QVERIFY(program->exec(u"update cust_sp set 利润 = 123456789012.25 where 名称 = '速腾'"_s));
        const int profit = column(u"利润"_s);
        w().grid()->setColumnWidth(profit, 30);
        QVERIFY(w().runReport());
        const QString text = w().footer()->text(profit);
        QCOMPARE(text, u"123,456,646,012.25"_s);
        QVERIFY(w().grid()->columnWidth(profit) >= QFontMetrics(w().footer()->font()).horizontalAdvance(text));
    }

    // The sales detail's profit total counts the unsold cars at -(purchase + costs);
    // beside it stand the profit of the sold ones and the capital in the unsold ones.
    void theSalesDetailShowsSoldProfitAndStockCapital_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("note");
        // Sold: 凯美瑞 19000 + 速腾 9500; unsold: 迈腾 100000 + 2000, 雅阁 60000 + none.
        QTest::newRow("all cars") << ReportMode::SalesDetail << QString()
                                  << u"已售利润 28,500.00　　在库成本 162,000.00"_s;
        QTest::newRow("大众") << ReportMode::SalesDetail << u"大众"_s << u"已售利润 9,500.00　　在库成本 102,000.00"_s;
        QTest::newRow("no car") << ReportMode::SalesDetail << u"宝马"_s << u"已售利润 0.00　　在库成本 0.00"_s;
        QTest::newRow("profit report") << ReportMode::Profit << QString() << QString();
    }
    void theSalesDetailShowsSoldProfitAndStockCapital()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QString, brand);
        QFETCH(QString, note);
        w().setMode(mode);
        w().brandEdit()->setText(brand);
        QVERIFY(w().runReport());
        QCOMPARE(w().footer()->note(), note);
        QCOMPARE(w().footer()->height() > 30, !note.isEmpty()); // a second line only for the note
        if (!note.isEmpty() && brand.isEmpty())
            QCOMPARE(w().footer()->text(column(u"利润"_s)), u"-133,500.00"_s); // 28500 - 162000
    }

    // Amounts read with separators and two decimals, right-aligned, the unit in the
    // title's tooltip; the value underneath keeps its precision.
    void amountsReadAsMoney()
    {
        QVERIFY(program->exec(u"update cust_sp set 其它总费用 = 1234.005 where 名称 = '速腾'"_s));
        QVERIFY(w().runReport());
        const int row = int(rowNames().indexOf(u"速腾"_s));
        const int costs = column(u"其它总费用"_s);
        const QModelIndex cell = w().model()->index(row, costs);
        QCOMPARE(cell.data().toString(), u"1,234.01"_s);
        QCOMPARE(cell.data(ui::ValueRole).toDouble(), 1234.005);
        QCOMPARE(cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        QCOMPARE(w().cellText(row, u"卖出价格"_s), u"90,000.00"_s);
        QCOMPARE(w().cellText(int(rowNames().indexOf(u"迈腾"_s)), u"卖出价格"_s), QString()); // not sold: nothing
        QCOMPARE(w().cellText(row, stats::kDaysInStock), u"60"_s); // days are no amount
        QCOMPARE(w().model()->headerData(costs, Qt::Horizontal, Qt::ToolTipRole).toString(), u"其它费用总计（元）"_s);
        QVERIFY(
            !w().model()->headerData(column(u"名称"_s), Qt::Horizontal, Qt::ToolTipRole).toString().contains(u"元"_s));
        QVERIFY(w().footer()->label(costs)->toolTip().contains(u"元"_s));
        // The export and the printout read the same text.
        QCOMPARE(w().content().text(row, u"其它总费用"_s), u"1,234.01"_s);
    }

    // Text columns grow to their content up to a limit; a cell still cut shows its
    // whole text as its tooltip. A width the user gave a column stays.
    void columnsFitTheirContentAndCutCellsTellTheRest()
    {
        const QString longName = u"320Li 2012款 豪华设计套装 时尚型"_s;
        const QString remark = QString(u"一辆手续齐全、车况良好的二手车。"_s).repeated(12);
        QVERIFY(program->exec(
            u"update cust_sp set 名称 = '%1', 汽车备注 = '%2' where 名称 = '速腾'"_s.arg(longName, remark)));
        w().resize(1400, 600);
        w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        QVERIFY(w().runReport());
        QTableView* grid = w().grid();
        const QFontMetrics fm(grid->font());
        const int name = column(u"名称"_s);
        const int note = column(u"汽车备注"_s);
        QVERIFY2(grid->columnWidth(name) > fm.horizontalAdvance(longName),
            qPrintable(QString::number(grid->columnWidth(name))));
        QVERIFY(grid->columnWidth(note) < fm.horizontalAdvance(remark));
        QVERIFY(grid->columnWidth(note) >= 200);
        QCOMPARE(grid->columnWidth(column(u"业务员"_s)), 63); // short texts: the column's own width

        const int row = int(rowNames().indexOf(longName));
        const auto tipAt = [&](int c) {
            QToolTip::hideText();
            for (int i = 0; i < 100 && QToolTip::isVisible(); ++i)
                QTest::qWait(10);
            grid->scrollTo(w().model()->index(row, c));
            const QRect rect = grid->visualRect(w().model()->index(row, c));
            QHelpEvent help(QEvent::ToolTip, rect.center(), grid->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(grid->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(note), remark);
        QCOMPARE(tipAt(name), QString()); // shown whole: no tooltip

        grid->setColumnWidth(name, 80); // the user narrows it
        QVERIFY(w().runReport());
        QCOMPARE(grid->columnWidth(name), 80);
        QCOMPARE(tipAt(name), longName);
        QToolTip::hideText();
    }

    // What a printout says it covers: the shop's name and the filters in force.
    void contentNamesTheShopAndTheFilters_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QStringList>("typed"); // from, to, brand, broker, salesperson
        QTest::addColumn<QString>("filters");
        QTest::newRow("none") << ReportMode::SalesDetail << QStringList(5) << u"全部"_s;
        QTest::newRow("dates and salesperson")
            << ReportMode::SalesDetail << QStringList { u"2024-1-1"_s, u"2024/12/31"_s, {}, {}, u"老刘"_s }
            << u"购车日期 2024-01-01 至 2024-12-31 · 业务员 老刘"_s;
        // One date alone bounds nothing, and a mode names only the filters it reads.
        QTest::newRow("one date") << ReportMode::SalesDetail << QStringList { u"2024-01-01"_s, {}, u"大众"_s, {}, {} }
                                  << u"品牌 大众"_s;
        QTest::newRow("commission") << ReportMode::Commission
                                    << QStringList { u"2024-03-01"_s, u"2024-03-31"_s, u"大众"_s, u"老刘"_s, u"李娜"_s }
                                    << u"卖出日期 2024-03-01 至 2024-03-31 · 业务员 李娜"_s;
        QTest::newRow("debts") << ReportMode::Debts
                               << QStringList { u"2024-03-01"_s, u"2024-03-31"_s, u"大众"_s, {}, {} } << u"全部"_s;
    }
    void contentNamesTheShopAndTheFilters()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QStringList, typed);
        QFETCH(QString, filters);
        QCOMPARE(w().content().shopName, QString()); // no name stored: none printed
        data::SettingsStore settings(program->app->connection());
        data::ShopDetails shop;
        shop.name = u"老王二手车行"_s;
        QVERIFY(settings.setShopDetails(shop));
        w().setMode(mode);
        w().fromEdit()->setText(typed[0]);
        w().toEdit()->setText(typed[1]);
        w().brandEdit()->setText(typed[2]);
        w().brokerEdit()->setText(typed[3]);
        w().salespersonEdit()->setText(typed[4]);
        const stats::ReportContent c = w().content();
        QCOMPARE(c.filters, filters);
        QCOMPARE(c.shopName, u"老王二手车行"_s);
    }

    // --- the grid only reads -----------------------------------------------------------------

    void theGridChangesNothing()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        QVERIFY(w().runReport());
        const QString before = dumpCars();
        QTableView* grid = w().grid();
        QVERIFY(!(w().model()->flags(w().model()->index(0, column(u"名称"_s))) & Qt::ItemIsEditable));
        QVERIFY(!w().model()->setData(w().model()->index(0, column(u"名称"_s)), u"改了"_s));
        grid->setFocus();
        grid->setCurrentIndex(w().model()->index(1, column(u"名称"_s)));
        QTest::keyClick(grid, Qt::Key_F2);
        typeText(grid, u"改了"_s);
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->currentIndex()).center());
        typeText(grid, u"x"_s);
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY(grid->viewport()->findChildren<QLineEdit*>().isEmpty()); // no editor was opened
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(w().result().state(), data::Query::Browse);
        QVERIFY(!w().result().isModified());
        QCOMPARE(w().result().rowCount(), 4);
        QCOMPARE(dumpCars(), before);
        QVERIFY(dialogs->shown.isEmpty());
    }

    // --- dates typed by hand --------------------------------------------------------------------

    void datesTypedInFourFormsAreUnderstood_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("dashes") << u"2024-3-1"_s;
        QTest::newRow("slashes") << u"2024/3/1"_s;
        QTest::newRow("dots") << u"2024.3.1"_s;
        QTest::newRow("digits") << u"20240301"_s;
    }
    void datesTypedInFourFormsAreUnderstood()
    {
        QFETCH(QString, typed);
        w().show();
        w().fromEdit()->setText(u"2024-01-01"_s);
        w().toEdit()->setFocus();
        typeText(w().toEdit(), typed);
        QCOMPARE(w().toEdit()->text(), typed); // the edit keeps what was typed
        QVERIFY(w().filterError().isEmpty());
        QVERIFY(w().result().isOpen());
        // The upper bound is inclusive: 速腾, bought on 2024-03-01, is listed.
        QCOMPARE(rowNames(), (QStringList { u"迈腾"_s, u"凯美瑞"_s, u"速腾"_s }));
        QVERIFY(!w().toEdit()->property("dateError").toBool());
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A date typed halfway runs nothing and says nothing: the edit is marked, with
    // why in its tooltip, and the report waits. "确定 &T" then says it once, by the
    // field's name. A whole date clears the mark and runs the report.
    void aHalfTypedDateWaitsAndIsToldOnConfirm_data()
    {
        QTest::addColumn<bool>("inFrom");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::newRow("from: year and a dash") << true << u"2024-0"_s << u"日期 从"_s;
        QTest::newRow("from: month and day in Chinese") << true << u"3月5日"_s << u"日期 从"_s;
        QTest::newRow("to: month 13") << false << u"2024-13-01"_s << u"到"_s;
        QTest::newRow("to: seven digits") << false << u"2024030"_s << u"到"_s;
    }
    void aHalfTypedDateWaitsAndIsToldOnConfirm()
    {
        QFETCH(bool, inFrom);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QLineEdit* edit = inFrom ? w().fromEdit() : w().toEdit();
        QLineEdit* other = inFrom ? w().toEdit() : w().fromEdit();
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        other->setText(inFrom ? u"2024-12-31"_s : u"2024-01-01"_s);
        QVERIFY(w().result().isOpen());
        edit->setFocus();
        typeText(edit, typed);
        QCOMPARE(edit->text(), typed);
        QVERIFY(dialogs->shown.isEmpty()); // no engine error, keystroke after keystroke
        QVERIFY(!w().result().isOpen());
        QCOMPARE(w().model()->rowCount(), 0);
        QVERIFY(footerTexts().isEmpty());
        QVERIFY(edit->property("dateError").toBool());
        QVERIFY(!other->property("dateError").toBool());
        QVERIFY(edit->toolTip().contains(field));
        QVERIFY(edit->toolTip().contains(typed));
        QCOMPARE(edit->accessibleDescription(), edit->toolTip());

        QTest::keyClick(edit, Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(dialogs->shown.size(), 1); // a button's key clicks it a moment later
        QCOMPARE(dialogs->shown[0].caption, u"信息"_s);
        QCOMPARE(dialogs->shown[0].icon, ui::Icon::Warning);
        QVERIFY2(dialogs->shown[0].text.contains(u'“' + field + u'”'), qPrintable(dialogs->shown[0].text));
        QVERIFY(dialogs->shown[0].text.contains(typed));
        QCOMPARE(QApplication::focusWidget(), edit);
        QVERIFY(!w().result().isOpen());

        edit->setText(inFrom ? u"2024-01-01"_s : u"2024-12-31"_s);
        QVERIFY(w().result().isOpen());
        QCOMPARE(w().result().rowCount(), 4);
        QVERIFY(!edit->property("dateError").toBool());
        QVERIFY(w().filterError().isEmpty());
        QCOMPARE(dialogs->shown.size(), 1);
    }

    // A half date in a mode without a date condition does not stop that report.
    void aHalfDateDoesNotStopTheDebts()
    {
        w().fromEdit()->setText(u"2024-01-01"_s);
        w().toEdit()->setText(u"2024-0"_s);
        w().setMode(ReportMode::Debts);
        QVERIFY(w().runReport());
        QCOMPARE(rowNames(), (QStringList { u"迈腾"_s, u"凯美瑞"_s }));
        QVERIFY(!w().toEdit()->property("dateError").toBool());
        QVERIFY(dialogs->shown.isEmpty());
    }

    // --- pickers and lookups ----------------------------------------------------------------------

    void lookupsOfferTheDistinctValuesSorted_data()
    {
        QTest::addColumn<stats::Lookup>("lookup");
        QTest::addColumn<QStringList>("values");
        // Pinyin order; blanks and Nulls left out; each value once.
        QTest::newRow("brands") << stats::Lookup::Brand << QStringList { u"本田"_s, u"大众"_s, u"丰田"_s };
        QTest::newRow("car names") << stats::Lookup::CarName
                                   << QStringList { u"凯美瑞"_s, u"迈腾"_s, u"速腾"_s, u"雅阁"_s };
        QTest::newRow("brokers") << stats::Lookup::Broker << QStringList { u"老刘"_s, u"小陈"_s };
        QTest::newRow("salespersons") << stats::Lookup::Salesperson << QStringList { u"李娜"_s, u"王强"_s };
    }
    void lookupsOfferTheDistinctValuesSorted()
    {
        QFETCH(stats::Lookup, lookup);
        QFETCH(QStringList, values);
        stats::ReportLookups lookups(program->app->connection());
        QCOMPARE(lookups.values(lookup), std::optional<QStringList>(values));
    }

    void aPickerAndALookupFillTheirEditsAndRunTheReport()
    {
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));

        // The calendar opens on the preset day; Enter on a day is the pick.
        stats::DatePickButton* from = w().fromPicker();
        QTest::mouseClick(from, Qt::LeftButton);
        QVERIFY(from->popup()->isVisible());
        QCOMPARE(from->calendar()->selectedDate(), kToday.addDays(-30));
        from->calendar()->setSelectedDate(QDate(2024, 2, 1));
        auto* days = from->calendar()->findChild<QAbstractItemView*>();
        QVERIFY(days);
        QTest::keyClick(days, Qt::Key_Return);
        QVERIFY(!from->popup()->isVisible());
        QCOMPARE(w().fromEdit()->text(), u"2024-02-01"_s);
        QCOMPARE(rowNames().size(), 4); // one date alone sets no bound

        stats::DatePickButton* to = w().toPicker();
        to->openCalendar();
        to->calendar()->setSelectedDate(QDate(2024, 3, 1));
        QTest::keyClick(to->calendar()->findChild<QAbstractItemView*>(), Qt::Key_Enter);
        QCOMPARE(w().toEdit()->text(), u"2024-03-01"_s);
        QCOMPARE(rowNames(), (QStringList { u"凯美瑞"_s, u"速腾"_s }));

        // The list opens with the brands of the moment; a click on one is the pick.
        QVERIFY(program->exec(u"insert into cust_sp (客户名称, 名称) values ('奥迪', 'A6')"_s));
        stats::LookupButton* brands = w().brandLookup();
        QTest::mouseClick(brands, Qt::LeftButton);
        QVERIFY(brands->popup()->isVisible());
        QStringList offered;
        for (int i = 0; i < brands->list()->count(); ++i)
            offered << brands->list()->item(i)->text();
        QCOMPARE(offered, (QStringList { u"奥迪"_s, u"本田"_s, u"大众"_s, u"丰田"_s }));
        QListWidget* list = brands->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QVERIFY(!brands->popup()->isVisible());
        QCOMPARE(w().brandEdit()->text(), u"大众"_s);
        QCOMPARE(rowNames(), (QStringList { u"速腾"_s }));

        // By keys: down to the salesperson and Enter.
        w().fromEdit()->clear();
        w().brandEdit()->clear();
        w().salespersonLookup()->openList();
        QListWidget* people = w().salespersonLookup()->list();
        QTest::keyClick(people, Qt::Key_Down);
        QTest::keyClick(people, Qt::Key_Return);
        QCOMPARE(w().salespersonEdit()->text(), u"王强"_s);
        QCOMPARE(rowNames(), (QStringList { u"凯美瑞"_s }));
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A screen reader sees an open list or calendar as the button's child and
    // reads its entries through it; closed, the button has nothing under it. (The
    // popup's start and end and the entry under the cursor go out as events only to
    // a running screen reader, which the headless tests have not.)
    void pickPopupsAreSeenByScreenReaders_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("entry"); // one the popup offers
        QTest::newRow("brands") << u"brandLookup"_s << u"本田"_s;
        QTest::newRow("salespersons") << u"salespersonLookup"_s << u"李娜"_s;
        QTest::newRow("calendar") << u"fromPicker"_s << u"31"_s; // 2024-05-31, thirty days back
    }
    void pickPopupsAreSeenByScreenReaders()
    {
        QFETCH(QString, button);
        QFETCH(QString, entry);
        w().show();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        auto* b = w().findChild<QToolButton*>(button);
        QVERIFY(b);
        QAccessibleInterface* ab = QAccessible::queryAccessibleInterface(b);
        QVERIFY(ab);
        QCOMPARE(ab->role(), QAccessible::ButtonDropDown);
        QVERIFY(ab->state().hasPopup);
        QVERIFY(ab->state().collapsed);
        QCOMPARE(ab->childCount(), 0);

        // Opened as the user does: the key on the focused button.
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
        QFrame* popup = b->findChild<QFrame*>(u"pickPopup"_s);
        QVERIFY(popup && popup->isVisible());
        QVERIFY(ab->state().expanded);
        QCOMPARE(ab->childCount(), 1);
        QAccessibleInterface* ap = ab->child(0);
        QVERIFY(ap && ap->object() == popup);
        QCOMPARE(ap->parent(), ab); // and up again to the window
        QCOMPARE(ab->indexOfChild(ap), 0);
        QCOMPARE(ap->text(QAccessible::Name), b->accessibleName());
        // Down the popup's tree to the entries, as a reader walks it; the entry with
        // the focus is among them.
        QStringList names;
        QString focused;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
            if (!a || depth > 6)
                return;
            if (a->role() == QAccessible::ListItem || a->role() == QAccessible::Cell) {
                names << a->text(QAccessible::Name);
                if (a->state().focused)
                    focused = a->text(QAccessible::Name);
            }
            for (int i = 0; i < a->childCount(); ++i)
                walk(a->child(i), depth + 1);
        };
        walk(ap, 0);
        QVERIFY2(names.contains(entry), qPrintable(names.join(u',')));
        QVERIFY2(!focused.isEmpty(), qPrintable(names.join(u',')));
        // The button is still reached from the window's tree.
        QAccessibleInterface* up = ab;
        while (up && up->object() != &w())
            up = up->parent();
        QVERIFY(up);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QCOMPARE(ab->childCount(), 0);
        QVERIFY(ab->state().collapsed);
    }

    // --- openings ---------------------------------------------------------------------------------

    // Closing hides the window; the next opening finds the mode, the filters, the
    // columns as the user left them and the landscape box, and the same rows.
    void filtersAndLayoutLastBetweenOpenings()
    {
        w().show();
        w().setMode(ReportMode::SalesDetail);
        w().brandEdit()->setText(u"大众"_s);
        w().brokerEdit()->setText(u"老刘"_s);
        w().statusCombo()->setCurrentIndex(1);
        w().fromEdit()->setText(u"2024-01-01"_s);
        w().toEdit()->setText(u"2024-06-30"_s);
        w().landscapeBox()->setChecked(true);
        QHeaderView* header = w().grid()->horizontalHeader();
        header->moveSection(header->visualIndex(column(u"利润"_s)), 0);
        header->resizeSection(column(u"名称"_s), 150);
        const QStringList rows = rowNames();
        QCOMPARE(rows, (QStringList { u"迈腾"_s }));
        const auto columns = w().shownColumns();
        w().closeButton()->click();
        QVERIFY(!w().isVisible());

        bool wasShown = false;
        QStringList rowsShown;
        QTimer::singleShot(0, &w(), [&] {
            wasShown = w().isVisible() && w().isModal() && (w().windowState() & Qt::WindowMaximized);
            rowsShown = rowNames();
            w().closeButton()->click();
        });
        w().openReport(ReportMode::SalesDetail);
        QVERIFY(wasShown);
        QCOMPARE(rowsShown, rows);
        QCOMPARE(w().brandEdit()->text(), u"大众"_s);
        QCOMPARE(w().brokerEdit()->text(), u"老刘"_s);
        QCOMPARE(w().statusCombo()->currentText(), u"在售"_s);
        QCOMPARE(w().fromEdit()->text(), u"2024-01-01"_s);
        QCOMPARE(w().toEdit()->text(), u"2024-06-30"_s);
        QVERIFY(w().landscapeBox()->isChecked());
        const auto after = w().shownColumns();
        QCOMPARE(after.size(), columns.size());
        for (int i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].field, columns[i].field);
            QCOMPARE(after[i].width, columns[i].width);
        }
        QCOMPARE(after.first().field, u"利润"_s);

        // Another mode keeps the broker text but does not read it.
        QTimer::singleShot(0, &w(), [&] {
            rowsShown = rowNames();
            w().reject();
        });
        w().openReport(ReportMode::Profit);
        QCOMPARE(w().brokerEdit()->text(), u"老刘"_s);
        QCOMPARE(rowsShown, (QStringList { u"速腾"_s })); // sold 大众 between the dates
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A statement the engine refuses is said once in the general error box; the
    // report stays empty, nothing runs it again on activation, and a launcher's
    // opening ends there.
    void anEngineFailureIsToldOnceAndKeepsTheWindowClosed()
    {
        QVERIFY(program->exec(u"alter table cust_sp rename to cust_sp_old"_s));
        QVERIFY(!w().runReport());
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, ui::Icon::Critical);
        QVERIFY(!w().result().isOpen());
        QVERIFY(footerTexts().isEmpty());
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&w(), &activate);
        }
        QCOMPARE(dialogs->shown.size(), 1);

        w().openReport(ReportMode::Debts); // returns at once: no modal loop to end
        QVERIFY(!w().isVisible());
        QCOMPARE(dialogs->shown.size(), 2);
    }

    // --- export and PDF from the window ------------------------------------------------

    // 导出Excel runs the report and keeps the workbook under 导出; without a spreadsheet
    // program the message says where it is.
    void exportKeepsTheWorkbookAndSaysWhere()
    {
        w().setMode(stats::ReportMode::Profit);
        QStringList opened;
        w().setSpreadsheetOpener([&](const QString& file) {
            opened << file;
            return false;
        });
        w().exportButton()->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY2(QFileInfo(opened[0]).isFile(), qPrintable(opened[0]));
        QVERIFY(QFileInfo(opened[0]).fileName().startsWith(u"利润统计-"_s));
        QCOMPARE(QFileInfo(opened[0]).dir().dirName(), u"导出"_s);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->lastText().contains(u"没有安装Excel!"_s), qPrintable(dialogs->lastText()));
        QVERIFY(dialogs->lastText().contains(QDir::toNativeSeparators(opened[0])));
    }

    // 导出PDF writes the pages of the report shown to the file chosen and says so.
    void pdfGoesToTheChosenFile()
    {
        w().setMode(stats::ReportMode::Profit);
        w().runReport();
        const QString path = QDir(program->app->programFolder()).filePath(u"利润.pdf"_s);
        dialogs->files.enqueue({ path });
        w().pdfButton()->click();
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(dialogs->lastShown().kind, u"message"_s);
        QVERIFY(dialogs->lastText().contains(QDir::toNativeSeparators(path)));
        // Cancelled: nothing written, nothing said.
        dialogs->clear();
        w().pdfButton()->click();
        QCOMPARE(dialogs->shown.size(), 1); // only the chooser
    }

    // "横向打印" ticked in the sales detail still decides after switching to another mode,
    // where the box cannot be changed.
    void landscapeHoldsAfterSwitchingMode()
    {
        w().setMode(stats::ReportMode::SalesDetail);
        w().runReport();
        w().landscapeBox()->setChecked(true);
        w().setMode(stats::ReportMode::Debts);
        w().runReport();
        QVERIFY(!w().printPanel()->isEnabled());
        QVERIFY(w().content().landscape);
        const QString path = QDir(program->app->programFolder()).filePath(u"debts.pdf"_s);
        dialogs->files.enqueue({ path });
        w().pdfButton()->click();
        QProcess info;
        info.start(u"pdfinfo"_s, { path });
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpression size(uR"(Page size:\s+([\d.]+) x ([\d.]+))"_s);
        const auto m = size.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QVERIFY2(m.captured(1).toDouble() > m.captured(2).toDouble(), qPrintable(out)); // wider than high
        QCOMPARE(QString::fromUtf8(info.readAllStandardError()), QString());
        QVERIFY(dialogs->lastText().contains(u"PDF"_s));
    }
};

QTEST_MAIN(TestStatisticsWindow)
#include "test_statisticswindow.moc"
