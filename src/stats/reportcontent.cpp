/*
 * Builds the widget-free ReportContent for a query result. Fixed parts are copied in, while text
 * and value are lambdas that read the result on demand through a pointer. The result must
 * therefore outlive every use of the content. formatOf decides, per field, how a stored value is
 * typed and shown.
 */
#include "reportcontent.h"

#include "data/query.h"
#include "data/values.h"

using namespace Qt::StringLiterals;

namespace stats {
namespace {

data::TextFormat formatOf(const QString& field)
{
    // Date fields come first. Number columns are amounts, except days in stock, which is a plain
    // count; fields not among the report columns are plain.
    if (isDateField(field))
        return data::TextFormat::Date;
    for (const auto& c : reportColumns())
        if (c.field == field)
            return !c.number            ? data::TextFormat::Plain
                : field == kDaysInStock ? data::TextFormat::Number
                                        : data::TextFormat::Amount;
    return data::TextFormat::Plain;
}

} // namespace

ReportContent contentOf(ReportMode mode, const data::Query& result, const QVector<ReportColumn>& columns,
    const QDate& today, bool landscape)
{
    ReportContent c;
    c.mode = mode;
    c.title = modeText(mode);
    c.columns = columns;
    // A result that is not open gives no rows.
    c.rowCount = result.isOpen() ? result.rowCount() : 0;
    const data::Query* q = &result;
    c.value = [q, today](int row, const QString& field) -> QVariant {
        // Days in stock is not stored but computed from the purchase and sale dates against today,
        // the same way in both lambdas, so text and value agree.
        if (field == kDaysInStock) {
            const auto d = daysInStock(q->value(row, u"购车日期"_s), q->value(row, u"卖出日期"_s), today);
            return d ? QVariant(static_cast<double>(*d)) : QVariant();
        }
        const data::TextFormat format = formatOf(field);
        const QVariant stored = q->value(row, field);
        // A date with a time of day stored keeps it; a bare date is a QDate.
        if (format == data::TextFormat::Date && stored.typeId() == QMetaType::QString
            && stored.toString().size() > 10) {
            const QVariant dt = data::typedValue(stored, data::TextFormat::DateTime);
            if (dt.typeId() == QMetaType::QDateTime && dt.toDateTime().time() != QTime(0, 0))
                return dt;
        }
        return data::typedValue(stored, format);
    };
    c.text = [q, today](int row, const QString& field) -> QString {
        if (field == kDaysInStock) {
            const auto d = daysInStock(q->value(row, u"购车日期"_s), q->value(row, u"卖出日期"_s), today);
            return d ? QString::number(*d) : QString();
        }
        return data::displayText(q->value(row, field), formatOf(field));
    };
    // Totals are computed once here, not on demand like the cells.
    c.totals = computeTotals(result, today);
    c.visibleTotals = visibleTotals(mode);
    c.totalLabel = showsTotalLabel(mode);
    c.landscape = landscape;
    c.today = today;
    return c;
}

} // namespace stats
