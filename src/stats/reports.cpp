/*
 * Builds everything the reports need, from one static table of modes and one static column list:
 * each mode's SQL text and bound parameters, the columns and sums it shows, the totals computed
 * from its result, and the text of the totals row and filter line. buildStatement turns a mode and
 * its filters into statement lines and parameters. computeTotals reads a finished data::Query in
 * one pass. totalCellText, stockFiguresText and filtersText then format those totals and filters
 * for the grid and the printout. Both tables are function-local statics built on first use, and
 * the modes table needs the column list while it is being built.
 */
#include "reports.h"

#include "data/engine.h"
#include "data/query.h"
#include "data/values.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

// Declared ahead because selectLine, run while modes() builds its table, needs the column list
// defined further down.
const QVector<ReportColumn>& columnsOfReport();

// The first line: the car's key and the columns the report shows, not all 81 of
// cust_sp; holding a whole result of every column cost half again as much.
QString selectLine(const QString& from)
{
    // The key comes first. kDaysInStock is skipped because it is computed from the two dates and
    // never read from the table.
    QStringList fields { u"id"_s };
    for (const auto& c : columnsOfReport())
        if (c.field != kDaysInStock)
            fields << c.field;
    return u"SELECT "_s + fields.join(u", "_s) + u' ' + from;
}

// What each mode is made of: its fixed lines and which filters it reads.
enum class Where { All, Sold, Debts };
enum class Order { ByPurchase, BySale };
// One mode's recipe. The five bools say which text filters it reads. totals holds ReportColumn
// total numbers, matching the fourth value in columnsOfReport. totalLabel says whether a "合计"
// label belongs in the totals row.
struct ModeDef {
    ReportMode mode;
    QString text;
    QString first;
    Where where;
    QString dateColumn; // empty: no date condition
    bool status, brand, carName, broker, salesperson;
    Order order;
    QStringList shown; // fields
    QList<int> totals; // 1..8
    bool totalLabel;
};

const QVector<ModeDef>& modes()
{
    // Built once, on the first call; every entry's first line is produced here through selectLine.
    static const QVector<ModeDef> defs = [] {
        const Order byPurchase = Order::ByPurchase;
        const Order bySale = Order::BySale;
        // Ordered so that at() can pick by 1-based position: at({ 1, 14 }) gives 购车日期 and 介绍费.
        const QStringList allFields { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s,
            u"客户名称1"_s, u"介绍人"_s, u"业务员"_s, u"卖出价格"_s, u"购车价格"_s, u"其它总费用"_s, u"利润"_s,
            u"汽车备注"_s, u"介绍费"_s, u"业务提成"_s, u"购车欠款"_s, u"客户欠款"_s };
        // Positions as the grid lists them at first, 1-based.
        const auto at = [&](std::initializer_list<int> positions) {
            QStringList out;
            for (int p : positions)
                out << allFields[p - 1];
            return out;
        };
        return QVector<ModeDef> {
            { ReportMode::SalesDetail, u"汽车销售明细表"_s, selectLine(u"from cust_sp "_s), Where::All, u"购车日期"_s,
                true, true, true, true, true, byPurchase,
                at({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 }) << kDaysInStock, { 1, 2, 3, 4 }, true },
            { ReportMode::BrokerFees, u"中介费明细表(介绍人)"_s, selectLine(u"FROM Cust_sp "_s), Where::Sold,
                u"购车日期"_s, false, false, false, true, false, byPurchase, at({ 1, 2, 3, 4, 5, 6, 7, 14 }), { 5 },
                true },
            { ReportMode::Commission, u"业务提成明细表(业务员)"_s, selectLine(u"FROM Cust_sp "_s), Where::Sold,
                u"卖出日期"_s, false, false, false, false, true, bySale, at({ 2, 3, 4, 5, 6, 8, 15 }), { 6 }, false },
            { ReportMode::Debts, u"欠款统计"_s, selectLine(u"FROM Cust_sp "_s), Where::Debts, QString(), false, false,
                false, false, false, byPurchase, at({ 1, 2, 3, 4, 5, 6, 16, 17 }), { 7, 8 }, true },
            { ReportMode::Profit, u"利润统计"_s, selectLine(u"FROM Cust_sp "_s), Where::Sold, u"卖出日期"_s, false,
                true, true, false, false, bySale, at({ 1, 2, 3, 4, 12 }) << kDaysInStock, { 4 }, true },
        };
    }();
    return defs;
}

const ModeDef& def(ReportMode mode)
{
    for (const auto& d : modes())
        if (d.mode == mode)
            return d;
    // A mode missing from the table falls back to the first entry, SalesDetail.
    return modes().first();
}

} // namespace

QString modeText(ReportMode mode)
{
    return def(mode).text;
}

std::optional<ReportMode> modeFromText(const QString& text)
{
    for (const auto& d : modes())
        if (d.text == text)
            return d.mode;
    return std::nullopt;
}

const QList<ReportMode>& allModes()
{
    static const QList<ReportMode> all { ReportMode::SalesDetail, ReportMode::BrokerFees, ReportMode::Commission,
        ReportMode::Debts, ReportMode::Profit };
    return all;
}

// The statement is a list of lines plus named parameters; on a bad date it comes back empty with
// error and errorField set instead.
ReportStatement buildStatement(const data::Engine& engine, ReportMode mode, const ReportFilters& f)
{
    const ModeDef& d = def(mode);
    ReportStatement s;
    s.lines << d.first;
    switch (d.where) {
    case Where::All:
        s.lines << u"WHERE (1=1)"_s;
        break;
    case Where::Sold:
        s.lines << u"WHERE ("_s + engine.textEquals(u"汽车状态"_s, u"'已卖出'"_s) + u')';
        break;
    case Where::Debts:
        // Debts has no date column, so this mode never gets a date range.
        s.lines << u"WHERE ((Cust_sp.购车欠款>0) or (Cust_sp.客户欠款>0))"_s;
        break;
    }
    // A text filter matches as LIKE does on the file, with the engine's wildcards.
    const auto add = [&](bool used, const QString& text, const QString& column, const QString& param) {
        // A filter counts only when the mode reads it and the user typed something; each one adds
        // its own named parameter.
        if (!used || text.isEmpty())
            return;
        s.lines << u" and ("_s + engine.likeNoCase(column, u':' + param) + u')';
        s.params << qMakePair(param, QVariant(text));
    };
    add(d.status, f.status, u"汽车状态"_s, u"status"_s);
    // A range needs both bounds; one bound alone is ignored here and in filtersText.
    if (!d.dateColumn.isEmpty() && !f.from.isEmpty() && !f.to.isEmpty()) {
        // Stored dates are text yyyy-MM-dd, perhaps with a time: the bounds compare as
        // text, the upper one taking in its whole day.
        const auto from = data::parseDateTime(f.from);
        const auto to = data::parseDateTime(f.to);
        if (!from || !to) {
            // Nothing to run: the lines so far would list the cars without the range.
            s.lines.clear();
            s.params.clear();
            s.errorField = !from ? u"日期 从："_s : u"到："_s;
            s.error = u"“%1”中的“%2”不是有效的日期，请按“年-月-日”填写，例如 2024-03-05。"_s.arg(
                s.errorField.chopped(1), !from ? f.from : f.to);
            return s;
        }
        // Both placeholders become the mode's date column. If shortDate gives 2024-03-31, toDate
        // binds "2024-03-31 23:59:59", so a stored "2024-03-31 10:00" still falls inside.
        s.lines << u"  AND ((%1)>=:fromDate And (%1)<=:toDate)"_s.arg(d.dateColumn);
        s.params << qMakePair(u"fromDate"_s, QVariant(data::shortDate(from->date())));
        s.params << qMakePair(u"toDate"_s, QVariant(data::shortDate(to->date()) + u" 23:59:59"_s));
    }
    add(d.brand, f.brand, u"客户名称"_s, u"brand"_s);
    add(d.carName, f.carName, u"名称"_s, u"carName"_s);
    add(d.broker, f.broker, u"介绍人"_s, u"broker"_s);
    add(d.salesperson, f.salesperson, u"业务员"_s, u"salesperson"_s);
    // Cars alike in date, brand and name by their key: the same order on every engine.
    // Dates are text compared byte by byte on both engines; names as the file sorts them.
    const QString date = d.order == Order::ByPurchase ? u"购车日期"_s : u"卖出日期"_s;
    // id comes last, so rows equal in date, brand and name still come out in one fixed order.
    s.lines << u"order by "_s + engine.orderBy(date) + u", "_s + engine.orderByText(u"客户名称"_s) + u", "_s
            + engine.orderByText(u"名称"_s) + u", "_s + engine.orderBy(u"id"_s);
    return s;
}

const QVector<ReportColumn>& reportColumns()
{
    return columnsOfReport();
}

bool isDateField(const QString& field)
{
    // The printer keeps these, like number columns, from breaking across lines.
    return field == u"购车日期"_s || field == u"卖出日期"_s;
}

namespace {

const QVector<ReportColumn>& columnsOfReport()
{
    // The fourth value is the column's total number: 1 sale price, 2 purchase price, 3 costs, 4
    // profit, then 5 to 8 for the fees and debts. 0 means the column is never summed. kDaysInStock
    // is listed here but never selected.
    static const QVector<ReportColumn> cols {
        { u"购车日期"_s, u"购车日期"_s, 90, 0, false },
        { u"卖出日期"_s, u"卖出日期"_s, 90, 0, false },
        { u"客户名称"_s, u"汽车品牌"_s, 70, 0, false },
        { u"名称"_s, u"汽车名称"_s, 102, 0, false },
        { u"车主名称"_s, u"旧车主"_s, 78, 0, false },
        { u"客户名称1"_s, u"新车主"_s, 68, 0, false },
        { u"介绍人"_s, u"中介人"_s, 65, 0, false },
        { u"业务员"_s, u"业务员"_s, 63, 0, false },
        { u"卖出价格"_s, u"卖出价格"_s, 70, 1, true },
        { u"购车价格"_s, u"购车价格"_s, 70, 2, true },
        { u"其它总费用"_s, u"其它费用总计"_s, 66, 3, true },
        { u"利润"_s, u"利润"_s, 78, 4, true },
        { u"汽车备注"_s, u"汽车备注"_s, 100, 0, false },
        { u"介绍费"_s, u"中介费"_s, 80, 5, true },
        { u"业务提成"_s, u"业务提成"_s, 80, 6, true },
        { u"购车欠款"_s, u"购车欠款"_s, 80, 7, true },
        { u"客户欠款"_s, u"新车主欠款"_s, 80, 8, true },
        { kDaysInStock, kDaysInStock, 70, 0, true },
    };
    return cols;
}

} // namespace

QStringList visibleFields(ReportMode mode)
{
    return def(mode).shown;
}
QList<int> visibleTotals(ReportMode mode)
{
    return def(mode).totals;
}
bool showsTotalLabel(ReportMode mode)
{
    return def(mode).totalLabel;
}

namespace {

// The date of a stored date value (the parser reads the stored forms quickly).
std::optional<QDate> dateOf(const QVariant& stored)
{
    if (stored.isNull())
        return std::nullopt;
    return data::parseDate(stored.toString());
}

std::optional<QDate> dateOfBytes(QByteArrayView utf8)
{
    return data::parseDate(utf8);
}

// A row's part of the sold profit or of the stock capital; `row` holds its numbered
// values (1 sale price, 2 purchase price, 3 costs, 4 profit).
void addStock(ReportTotals& t, bool sold, const double* row)
{
    if (sold)
        t.soldProfit += row[4];
    else
        t.stockCost += row[2] + row[3];
}

} // namespace

// A car not yet sold counts up to today: bought 2024-03-01 with no sale date and today 2024-03-11
// gives 10. No purchase date gives nullopt.
std::optional<qint64> daysInStock(const QVariant& bought, const QVariant& sold, const QDate& today)
{
    const auto from = dateOf(bought);
    if (!from)
        return std::nullopt;
    return from->daysTo(dateOf(sold).value_or(today));
}

ReportTotals computeTotals(const data::Query& result, const QDate& today)
{
    ReportTotals t;
    // Indexed by total number, so slot 0 stays unused; -1 marks a sum whose column the result
    // lacks.
    int columnOf[9] = { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    for (const auto& c : reportColumns())
        if (c.total > 0)
            columnOf[c.total] = result.columnIndex(c.field);
    const int bought = result.columnIndex(u"购车日期"_s);
    const int sold = result.columnIndex(u"卖出日期"_s);
    // Every column needed, read in one pass over each row.
    QVector<int> wanted;
    for (int i = 1; i <= 8; ++i)
        if (columnOf[i] >= 0)
            wanted << columnOf[i];
    if (bought >= 0)
        wanted << bought;
    if (sold >= 0)
        wanted << sold;
    // Sorted and de-duplicated so each cell is read once. slot() maps a result column to its place
    // in wanted: for wanted [1, 3, 9], slot(9) is 2.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    const auto slot = [&](int column) { return column < 0 ? -1 : static_cast<int>(wanted.indexOf(column)); };
    int slotOf[9];
    for (int i = 1; i <= 8; ++i)
        slotOf[i] = slot(columnOf[i]);
    const int boughtSlot = slot(bought);
    const int soldSlot = slot(sold);

    double days = 0;
    int counted = 0;
    QVector<data::Query::CellView> cells;
    QVector<QVariant> v;
    for (int r = 0; r < result.rowCount(); ++r) {
        // When this fast read fails, the row falls through to the QVariant path below, which keeps
        // the same rules.
        if (result.cellViews(r, wanted, cells)) { // the stored row, read without copying
            using Cell = data::Query::CellView;
            const auto number = [](const Cell& c) {
                return c.kind == Cell::Number ? c.number
                    : c.kind == Cell::Text    ? QString::fromUtf8(c.bytes).toDouble()
                                              : 0.0; // Null counts as 0
            };
            const auto date = [](const Cell& c) -> std::optional<QDate> {
                return c.kind == Cell::Text ? dateOfBytes(c.bytes) : std::nullopt;
            };
            double row[9] = {};
            for (int i = 1; i <= 8; ++i)
                if (slotOf[i] >= 0) {
                    row[i] = number(cells[slotOf[i]]);
                    t.sums[i] += row[i];
                }
            if (slotOf[1] >= 0) {
                const Cell& price = cells[slotOf[1]];
                // A car counts as sold when its sale price cell holds a number or non-blank text.
                // addStock then adds its profit, and otherwise its purchase price plus costs. A
                // result without the sale price column feeds neither figure.
                const bool sold = price.kind == Cell::Number
                    || (price.kind == Cell::Text && !QByteArrayView(price.bytes).trimmed().isEmpty());
                addStock(t, sold, row);
            }
            // The average covers only rows whose purchase date parses; a missing or unparsable
            // sale date counts up to today.
            if (boughtSlot >= 0)
                if (const auto from = date(cells[boughtSlot])) {
                    const auto to = soldSlot >= 0 ? date(cells[soldSlot]) : std::nullopt;
                    days += static_cast<double>(from->daysTo(to.value_or(today)));
                    ++counted;
                }
            continue;
        }
        // The slow path fills v in the same order as wanted, so the slots above index it too.
        result.values(r, wanted, v);
        double row[9] = {};
        for (int i = 1; i <= 8; ++i)
            if (slotOf[i] >= 0) {
                row[i] = v[slotOf[i]].toDouble(); // Null counts as 0
                t.sums[i] += row[i];
            }
        if (slotOf[1] >= 0) {
            const QVariant& price = v[slotOf[1]];
            addStock(t, !price.isNull() && !price.toString().trimmed().isEmpty(), row);
        }
        if (boughtSlot >= 0)
            if (const auto d = daysInStock(v[boughtSlot], soldSlot >= 0 ? v[soldSlot] : QVariant(), today)) {
                days += static_cast<double>(*d);
                ++counted;
            }
    }
    // With no dated row, averageDays stays empty and the days column's total cell stays blank.
    if (counted > 0)
        t.averageDays = days / counted;
    return t;
}

QString averageDaysText(double days)
{
    // Rounded to whole days, with halves away from zero: 12.5 shows as 13.
    return u"平均 %1 天"_s.arg(std::llround(days));
}

QString totalCellText(ReportMode mode, const ReportColumn& column, const ReportTotals& totals)
{
    // A column's sum shows only where the mode lists its total number; Debts, for one, shows 7 and
    // 8.
    if (column.total > 0 && visibleTotals(mode).contains(column.total)) {
        const QString amount = data::amountText(totals.sums[column.total]);
        // Commission has no separate label cell (its totalLabel is false), so the word goes into
        // each of its sums.
        return mode == ReportMode::Commission ? u"合计 "_s + amount : amount;
    }
    // The average shows only in modes that list the days column and only when some row had a date.
    if (column.field == kDaysInStock && totals.averageDays && visibleFields(mode).contains(kDaysInStock))
        return averageDaysText(*totals.averageDays);
    return {};
}

bool showsStockFigures(ReportMode mode)
{
    return mode == ReportMode::SalesDetail;
}

QString stockFiguresText(const ReportTotals& totals)
{
    return u"已售利润 "_s + data::amountText(totals.soldProfit) + u"　　在库成本 "_s
        + data::amountText(totals.stockCost);
}

QString filtersText(ReportMode mode, const ReportFilters& f)
{
    const ModeDef& d = def(mode);
    QStringList parts;
    // An unreadable date drops the range from this line instead of failing, because buildStatement
    // reports that error.
    if (!d.dateColumn.isEmpty() && !f.from.isEmpty() && !f.to.isEmpty()) {
        const auto from = data::parseDateTime(f.from);
        const auto to = data::parseDateTime(f.to);
        if (from && to)
            parts << u"%1 %2 至 %3"_s.arg(d.dateColumn, data::shortDate(from->date()), data::shortDate(to->date()));
    }
    const auto add = [&](bool used, const QString& label, const QString& text) {
        if (used && !text.isEmpty())
            parts << label + u' ' + text;
    };
    add(d.brand, u"品牌"_s, f.brand);
    add(d.carName, u"汽车名称"_s, f.carName);
    add(d.broker, u"中介人"_s, f.broker);
    add(d.salesperson, u"业务员"_s, f.salesperson);
    add(d.status, u"汽车状态"_s, f.status);
    // With no filter in force the line reads 全部.
    return parts.isEmpty() ? u"全部"_s : parts.join(u" · "_s);
}

} // namespace stats
