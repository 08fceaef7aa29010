#pragma once
// Read-only table model over a Query for grids: the text of every cell is in the
// model (DisplayRole), so screen readers and UI automation find it; ValueRole gives
// the value itself (numbers as doubles, dates as dates) for totals, workbooks and
// printed pages.
#include "data/query.h"
#include "data/values.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <functional>

namespace ui {

// The typed value of a cell: see data::typedValue.
constexpr int ValueRole = Qt::UserRole + 1;

struct GridColumn {
    QString field; // column of the query
    QString title; // header text
    int width = 80; // pixels
    data::TextFormat format = data::TextFormat::Plain;
};

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    QueryModel(data::Query* query, QVector<GridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const QVector<GridColumn>& gridColumns() const { return m_columns; }
    data::Query* query() const { return m_query; }
    // Background of a whole row (e.g. sold cars in gold); invalid = the grid's own.
    void setRowBackground(std::function<QColor(int row)> f) { m_background = std::move(f); }
    // Editable in place (option-list entries); edits go through Query::setValue.
    void setEditable(bool on) { m_editable = on; }

    QString text(int row, int column) const;
    QVariant value(int row, int column) const;

private:
    QPointer<data::Query> m_query;
    QVector<GridColumn> m_columns;
    std::function<QColor(int)> m_background;
    bool m_editable = false;
};

} // namespace ui
