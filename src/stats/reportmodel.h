#pragma once
// The report grid's model: the columns of reportColumns() over the report's
// result, read-only, with the computed "库存天数" in the model like every other
// cell (DisplayRole text, ValueRole number), and titles that wrap onto two lines.
// Amounts read as "1,030,475.50" (the value keeps its full precision); the unit
// 元 is in the amount titles' tooltips.
#include "ui/querymodel.h"

#include <QDate>
#include <QStyledItemDelegate>
#include <functional>

namespace stats {

class ReportModel : public ui::QueryModel {
    Q_OBJECT
public:
    ReportModel(data::Query* result, std::function<QDate()> today, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // The column of a field of reportColumns(); -1 when there is none.
    int columnOf(const QString& field) const;

    // Whether a column holds amounts (shown with separators and two decimals).
    bool isAmount(int column) const;

private:
    std::optional<qint64> daysInStock(int row) const;

    std::function<QDate()> m_today;
    int m_daysColumn = -1;
    int m_boughtColumn = -1; // in the result, looked up again at every reset
    int m_soldColumn = -1;
};

// Paints cells as usual; a cell whose text does not fit shows the whole text as
// its tooltip.
class ReportDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    // Whether the text of the cell is wider than its room.
    static bool isCut(const QStyleOptionViewItem& option, const QString& text);
};

} // namespace stats
