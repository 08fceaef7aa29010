#include "reportmodel.h"

#include "reports.h"

using namespace Qt::StringLiterals;

namespace stats {
namespace {

QVector<ui::GridColumn> reportGridColumns()
{
    QVector<ui::GridColumn> out;
    for (const ReportColumn& c : reportColumns()) {
        data::TextFormat format = c.number ? data::TextFormat::Number : data::TextFormat::Plain;
        if (c.field == u"购车日期"_s || c.field == u"卖出日期"_s)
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

std::optional<qint64> ReportModel::daysInStock(int row) const
{
    const data::Query* q = query();
    if (!q || m_boughtColumn < 0)
        return std::nullopt;
    return stats::daysInStock(
        q->value(row, m_boughtColumn), m_soldColumn >= 0 ? q->value(row, m_soldColumn) : QVariant(), m_today());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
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
        return days ? QVariant(*days) : QVariant();
    }
    default:
        return ui::QueryModel::data(index, role);
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter | Qt::TextWordWrap);
    return ui::QueryModel::headerData(section, o, role);
}

} // namespace stats
