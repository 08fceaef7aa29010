/*
 * Exposes a Query as a flat table whose columns are the given GridColumns. The Query's paired
 * about-to and done signals become the model's begin/end reset, insert and remove calls. Each
 * cell's text and typed value come from the query value through data::displayText and
 * data::typedValue with the column's format. Edits, when enabled, are written through the query at
 * the edited row.
 */
#include "querymodel.h"

#include "data/query.h"

namespace ui {

using data::Query;

QueryModel::QueryModel(Query* query, QVector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_query(query)
    , m_columns(std::move(columns))
{
    // Each about-to signal must be followed by its done signal, or the begin/end bracketing the
    // view relies on is left open.
    connect(query, &Query::aboutToReset, this, [this] { beginResetModel(); });
    connect(query, &Query::reset, this, [this] { endResetModel(); });
    connect(query, &Query::aboutToInsertRow, this, [this](int r) { beginInsertRows({}, r, r); });
    connect(query, &Query::rowInserted, this, [this](int) { endInsertRows(); });
    connect(query, &Query::aboutToRemoveRow, this, [this](int r) { beginRemoveRows({}, r, r); });
    connect(query, &Query::rowRemoved, this, [this](int) { endRemoveRows(); });
    // Repaints the whole row. A row out of range, or a model without columns, emits nothing.
    const auto rowChanged = [this](int r) {
        if (r >= 0 && r < rowCount() && columnCount() > 0)
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    };
    connect(query, &Query::rowRefreshed, this, rowChanged);
    // fieldChanged carries no row, so the query's current row is taken as the one that changed.
    connect(query, &Query::fieldChanged, this, [this, rowChanged] { rowChanged(m_query->currentRow()); });
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_query ? 0 : m_query->rowCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QString QueryModel::text(int row, int column) const
{
    const GridColumn& gc = m_columns[column];
    return data::displayText(m_query->value(row, gc.field), gc.format);
}

QVariant QueryModel::value(int row, int column) const
{
    const GridColumn& gc = m_columns[column];
    return data::typedValue(m_query->value(row, gc.field), gc.format);
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    // Out-of-range indexes and a query already destroyed give an empty variant, so text and value
    // below index without checks.
    if (!m_query || !index.isValid() || index.row() >= m_query->rowCount() || index.column() >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return text(index.row(), index.column());
    case ValueRole:
        return value(index.row(), index.column());
    case Qt::BackgroundRole:
        if (m_background) {
            const QColor c = m_background(index.row());
            if (c.isValid())
                return c;
        }
        return {};
    case Qt::TextAlignmentRole:
        // Number and Amount columns line up on the right; every other format lines up on the left.
        if (const data::TextFormat f = m_columns[index.column()].format;
            f == data::TextFormat::Number || f == data::TextFormat::Amount)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_columns[section].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignCenter);
    }
    // Rows are numbered from 1 in the vertical header: section 0 shows 1.
    if (o == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags QueryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}

bool QueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_editable || role != Qt::EditRole || !index.isValid() || !m_query)
        return false;
    // A cell outside the current row first moves the query there; if that move fails, nothing is
    // written.
    if (index.row() != m_query->currentRow() && !m_query->moveTo(index.row()))
        return false;
    return m_query->setValue(m_columns[index.column()].field, value);
}

} // namespace ui
