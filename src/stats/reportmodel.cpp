/*
 * Presents a query result as the report grid. Columns come from reportColumns, each with a text
 * format. Only the days-in-stock column is computed rather than read, from the purchase and sale
 * date columns against the date the today function gives. The delegate shows a cell's full text as
 * a tooltip only when the cell cuts it.
 */
#include "reportmodel.h"

#include "reports.h"

#include "data/values.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

QVector<ui::GridColumn> reportGridColumns()
{
    QVector<ui::GridColumn> out;
    for (const ReportColumn& c : reportColumns()) {
        // Numbers get Number, then any number but days in stock becomes Amount, and date fields
        // get Date above all.
        data::TextFormat format = c.number ? data::TextFormat::Number : data::TextFormat::Plain;
        if (c.number && c.field != kDaysInStock)
            format = data::TextFormat::Amount;
        if (isDateField(c.field))
            format = data::TextFormat::Date;
        out.append({ c.field, c.title, c.width, format });
    }
    return out;
}

} // namespace

ReportModel::ReportModel(data::Query* result, std::function<QDate()> today, QObject* parent)
    : ui::QueryModel(result, reportGridColumns(), parent)
    , m_today(std::move(today))
    , m_daysColumn(columnOf(kDaysInStock))
{
    // The query's columns can change on a reset, so both date indices are found again on each
    // reset as well as now.
    const auto lookUp = [this] {
        m_boughtColumn = query()->columnIndex(u"购车日期"_s);
        m_soldColumn = query()->columnIndex(u"卖出日期"_s);
    };
    connect(result, &data::Query::reset, this, lookUp);
    lookUp();
}

int ReportModel::columnOf(const QString& field) const
{
    const auto& cols = gridColumns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].field == field)
            return i;
    return -1;
}

bool ReportModel::isAmount(int column) const
{
    return column >= 0 && column < gridColumns().size() && gridColumns()[column].format == data::TextFormat::Amount;
}

std::optional<qint64> ReportModel::daysInStock(int row) const
{
    const data::Query* q = query();
    // Without a purchase date column there is no day count; without a sale date column, an invalid
    // QVariant is passed in its place.
    if (!q || m_boughtColumn < 0)
        return std::nullopt;
    return stats::daysInStock(
        q->value(row, m_boughtColumn), m_soldColumn >= 0 ? q->value(row, m_soldColumn) : QVariant(), m_today());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end and every other column go to the base model.
    if (!index.isValid() || index.column() != m_daysColumn || index.row() >= rowCount())
        return ui::QueryModel::data(index, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: {
        const auto days = daysInStock(index.row());
        return days ? QString::number(*days) : QString();
    }
    case ui::ValueRole: {
        const auto days = daysInStock(index.row());
        // The value role carries the count as qint64, and an invalid QVariant when there is none.
        return days ? QVariant(*days) : QVariant();
    }
    default:
        return ui::QueryModel::data(index, role);
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Every horizontal header is centred and wraps long titles.
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter | Qt::TextWordWrap);
    if (o == Qt::Horizontal && role == Qt::ToolTipRole && isAmount(section))
        return QVariant(ui::QueryModel::headerData(section, o, Qt::DisplayRole).toString() + u"（元）"_s);
    return ui::QueryModel::headerData(section, o, role);
}

bool ReportDelegate::isCut(const QStyleOptionViewItem& option, const QString& text)
{
    const QWidget* w = option.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    // The text's room: the cell less the style's margins on both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    return option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 2 * margin;
}

bool ReportDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem o = option;
    // The copy is filled from the index so the measuring uses the cell's own font and text.
    initStyleOption(&o, index);
    if (!text.isEmpty() && isCut(o, text)) {
        QToolTip::showText(event->globalPos(), text, view, option.rect);
        return true;
    }
    // When the text fits or is empty, any tooltip left from another cell is hidden, and the
    // ignored event shows none.
    QToolTip::hideText();
    event->ignore();
    return false;
}

} // namespace stats
