/*
 * Turns rows of sheet text into car rows ready to store, and counts how each row turns out. The
 * constructor links every sheet column whose mapped name matches a field to a target column. Sheet
 * columns that name the same field share one target. It then appends the three computed columns.
 * convert reads each linked cell by its field's kind and records a problem for each cell it cannot
 * read. Any problem refuses the row; otherwise status, further costs and profit are filled from
 * the amounts. convertAll runs convert over every sheet row.
 */
#include "rowconverter.h"

#include "cars/profit.h"
#include "data/values.h"
#include "data/vin.h"
#include "fieldtable.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

const QString kStatus = u"汽车状态"_s;
const QString kCosts = u"其它总费用"_s;
const QString kProfit = u"利润"_s;
const QString kSalePrice = u"卖出价格"_s;
const QString kVin = u"车架号"_s;

} // namespace

// Reasons are joined in the order convert recorded them, which is the order of m_sources, that is,
// by sheet column.
QString CarRow::reasons() const
{
    QStringList parts;
    for (const CellProblem& p : problems)
        parts << p.reason;
    return parts.join(u"；"_s);
}

RowConverter::RowConverter(const QStringList& titles, const QStringList& fieldOfColumn)
    : m_titles(titles)
{
    const QVector<Field>& all = fields();
    for (int c = 0; c < fieldOfColumn.size() && c < titles.size(); ++c) {
        const QString& name = fieldOfColumn[c];
        if (name.isEmpty())
            continue;
        // The loop does not stop at a match, so if a column name occurs twice in fields() the last
        // one wins; names not found at all are dropped without a problem.
        int f = -1;
        for (int i = 0; i < all.size(); ++i)
            if (all[i].column == name)
                f = i;
        if (f < 0)
            continue;
        // A second sheet column for an existing field reuses its target: sheet columns 2 and 5
        // both mapped to 车架号 give one entry in m_columns and two Sources with the same target.
        int target = static_cast<int>(m_columns.indexOf(name));
        if (target < 0) {
            target = static_cast<int>(m_columns.size());
            m_columns << name;
        }
        m_sources.push_back({ c, f, target, static_cast<int>(cars::amountColumns().indexOf(name)) });
    }
    // The computed columns always follow the mapped ones: with 4 mapped fields, status is 4, costs
    // 5 and profit 6.
    m_status = static_cast<int>(m_columns.size());
    m_costs = m_status + 1;
    m_profit = m_status + 2;
    m_columns << kStatus << kCosts << kProfit;
    m_salePrice = static_cast<int>(cars::amountColumns().indexOf(kSalePrice));
}

// Linear scan; returns the field of the first Source taken from that sheet column.
QString RowConverter::fieldOf(int sheetColumn) const
{
    for (const Source& s : m_sources)
        if (s.sheetColumn == sheetColumn)
            return m_columns[s.target];
    return {};
}

CarRow RowConverter::convert(const QStringList& cells) const
{
    CarRow row;
    // Every column starts Null, so a field no cell fills stays Null; a row found blank returns
    // here as Empty with no problems.
    row.values.resize(m_columns.size());
    // A row with nothing in the imported columns is skipped as empty.
    bool anything = false;
    for (const Source& s : m_sources)
        if (!cells.value(s.sheetColumn).trimmed().isEmpty()) {
            anything = true;
            break;
        }
    if (!anything)
        return row;

    const QVector<Field>& all = fields();
    // The amounts of the profit rule, as the detail window's fields would hold them.
    QVector<double> amounts(cars::amountColumns().size(), 0.0);
    bool salePriceGiven = false;
    // The problem names the cell by the sheet's title, or by the field's column name when that
    // title is blank.
    const auto refuse = [&](const Source& s, const QString& why) {
        const QString title = m_titles.value(s.sheetColumn);
        row.problems.push_back({ s.sheetColumn, (title.isEmpty() ? all[s.field].column : title) + u"："_s + why });
    };
    for (const Source& s : m_sources) {
        const QString text = cells.value(s.sheetColumn).trimmed();
        if (text.isEmpty())
            continue;
        const Field& f = all[s.field];
        QVariant& out = row.values[s.target];
        switch (f.kind) {
        case Field::Text: {
            // Text from several columns is joined with a space, so "张" then "三" become "张 三". The
            // length limit applies to the joined text, after a VIN is normalised.
            QString v = out.isNull() ? text : out.toString() + u' ' + text; // two columns to one field
            if (f.column == kVin)
                v = data::normalisedVin(v);
            if (f.size > 0 && v.size() > f.size) {
                refuse(s, u"太长，最多%1个字"_s.arg(f.size));
                // A refused cell leaves `out` as it was, so text joined from earlier columns
                // stays.
                continue;
            }
            if (f.column == kVin)
                if (const QString why = data::vinProblem(v); !why.isEmpty()) {
                    refuse(s, why);
                    continue;
                }
            out = v;
            break;
        }
        case Field::Date: {
            const auto d = data::parseSheetDate(text);
            if (!d) {
                refuse(s, u"“%1”不是有效的日期"_s.arg(text));
                continue;
            }
            // For dates and amounts the first readable column wins. Later columns are still
            // checked and can refuse the row, but they are not stored.
            if (out.isNull())
                out = data::shortDate(*d);
            break;
        }
        case Field::Amount: {
            const auto n = data::parseSheetAmount(text);
            if (!n) {
                refuse(s, u"“%1”不是有效的金额"_s.arg(text));
                continue;
            }
            if (!data::isAmountInRange(*n)) {
                refuse(s, u"“%1”超出范围：数字必须在 ±1000000000000 之内"_s.arg(text));
                continue;
            }
            if (out.isNull()) {
                out = *n;
                if (s.amount >= 0)
                    amounts[s.amount] = *n;
                salePriceGiven = salePriceGiven || s.amount == m_salePrice;
            }
            break;
        }
        }
    }
    // One problem refuses the whole row; values read so far stay, but status, costs and profit are
    // left Null.
    if (!row.problems.isEmpty()) {
        row.state = CarRow::Refused;
        return row;
    }
    const cars::ProfitResult profit = cars::computeProfit(amounts);
    // The status depends only on whether a sale price cell was filled, not on its value.
    row.values[m_status] = salePriceGiven ? u"已卖出"_s : u"在售"_s;
    row.values[m_costs] = profit.furtherCosts;
    row.values[m_profit] = profit.profit;
    row.state = CarRow::Ready;
    return row;
}

Preview convertAll(const Sheet& sheet, const RowConverter& converter)
{
    Preview p;
    // Rows stay one-to-one with sheet.rows, Empty ones included, so rows[i] matches
    // sheet.lineNumbers[i].
    p.rows.reserve(sheet.rows.size());
    for (const QStringList& cells : sheet.rows) {
        CarRow r = converter.convert(cells);
        switch (r.state) {
        case CarRow::Ready:
            ++p.ready;
            break;
        case CarRow::Empty:
            ++p.empty;
            break;
        case CarRow::Refused:
            ++p.refused;
            break;
        }
        p.rows.push_back(std::move(r));
    }
    return p;
}

} // namespace sheetimport
