#pragma once
// The five report modes of the statistics window, without widgets: each mode's
// statement (lines and bound parameters) from the filter texts, which columns and
// totals it shows, and the report's rows and totals as values. The window, the
// workbook export and the printed report all read them from here.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace data {
class Engine;
class Query;
} // namespace data

namespace stats {

enum class ReportMode { SalesDetail, BrokerFees, Commission, Debts, Profit };

// The mode's text, which is also the report's title: "汽车销售明细表",
// "中介费明细表(介绍人)", "业务提成明细表(业务员)", "欠款统计", "利润统计".
QString modeText(ReportMode mode);
std::optional<ReportMode> modeFromText(const QString& text);
const QList<ReportMode>& allModes();

// The texts of the filter edits, exactly as typed.
struct ReportFilters {
    QString from; // 日期 从
    QString to; // 到
    QString brand; // 品牌 (客户名称)
    QString carName; // 汽车名称 (名称)
    QString broker; // 中介人 (介绍人)
    QString salesperson; // 业务员
    QString status; // 汽车状态
};

struct ReportStatement {
    QStringList lines; // one fragment per line
    QList<QPair<QString, QVariant>> params; // name (without colon) and value, in order of the lines
    QString error; // not empty: a filter cannot be used (a date that is no date); no lines, no params
    QString errorField; // the label of that filter ("日期 从：" / "到：")
};

// The statement of a mode. Text filters bind their text exactly as typed (the
// engine's own wildcards work, nothing is added). The date condition is added only
// when both dates are filled; a date typed as 2024-3-5, 2024/3/5, 2024.3.5 or
// 20240305 is understood, and the upper bound takes in its whole day (a car sold at
// 16:45 on the last day is listed). A date that is no date gives `error`. Text is
// matched, compared and ordered as `engine` writes it (its dialect), so that every
// engine gives the same rows in the same order.
ReportStatement buildStatement(const data::Engine& engine, ReportMode mode, const ReportFilters& filters);

// The grid's columns in their initial order: the seventeen of cust_sp, then the
// computed "库存天数" (days from 购车日期 to 卖出日期, or to today when not sold).
struct ReportColumn {
    QString field; // column of cust_sp; kDaysInStock for the computed column
    QString title;
    int width = 80;
    int total = 0; // 1..8: which of the eight numbered totals it carries; 0 none
    bool number = false;
};
inline const QString kDaysInStock = QStringLiteral("库存天数");
const QVector<ReportColumn>& reportColumns();
// Whether the field is one of the report's two dates, 购车日期 and 卖出日期.
bool isDateField(const QString& field);

// Which columns (by field) and which totals (1..8) the mode shows, and whether the
// first column's footer says "合计" and the days-in-stock footer its average.
QStringList visibleFields(ReportMode mode);
QList<int> visibleTotals(ReportMode mode);
bool showsTotalLabel(ReportMode mode);

// Days in stock of a car from its stored dates; nothing without a purchase date.
std::optional<qint64> daysInStock(const QVariant& bought, const QVariant& sold, const QDate& today);

// The totals of a report over every row of the result: the eight numbered sums
// (index 1..8; Null counts as 0) and the average days in stock over the rows that
// have a value (nothing when none has). A car not sold carries a profit of
// -(purchase + costs), so the profit total over the stock reads far below zero;
// beside it stand the profit of the sold cars and the capital in the unsold ones
// (purchase + costs). A car is sold when it has a sale price, as the car window
// decides its status.
struct ReportTotals {
    double sums[9] = {};
    std::optional<double> averageDays;
    double soldProfit = 0;
    double stockCost = 0;
};
ReportTotals computeTotals(const data::Query& result, const QDate& today);

// The average days in stock as the footer shows it: "平均 N 天" (whole days).
QString averageDaysText(double days);

// What stands under a shown column in the footer and the printed totals row: its
// total as an amount ("1,030,475.50"), the average days in stock, or nothing. The
// commission report, which has no "合计" of its own, labels its one total
// ("合计 1,800.00").
QString totalCellText(ReportMode mode, const ReportColumn& column, const ReportTotals& totals);
// Whether the mode shows the sold profit and the stock capital beside its profit total.
bool showsStockFigures(ReportMode mode);
// The sold profit and the stock capital, as the footer and the printed totals
// show them: "已售利润 1,234.00　　在库成本 5,678.00".
QString stockFiguresText(const ReportTotals& totals);

// The filters a mode reads, in force, as a printout names them under its title:
// "购车日期 2024-01-01 至 2024-12-31 · 业务员 老刘"; "全部" when none is.
QString filtersText(ReportMode mode, const ReportFilters& filters);

} // namespace stats
