#pragma once
// The report grid's model: the columns of reportColumns() over the report's
// result, read-only, with the computed "库存天数" in the model like every other
// cell (DisplayRole text, ValueRole number), and titles that wrap onto two lines.
#include "ui/querymodel.h"

#include <QDate>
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

private:
    std::optional<qint64> daysInStock(int row) const;

    std::function<QDate()> m_today;
    int m_daysColumn = -1;
    int m_boughtColumn = -1; // in the result, looked up again at every reset
    int m_soldColumn = -1;
};

} // namespace stats
