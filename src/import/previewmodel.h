#pragma once
// The first rows of a sheet as they will be stored: one line per row, its outcome
// first (将导入, 空行, 拒绝), then each imported field; a cell that cannot be read
// shows the sheet's text, coloured, with the reason as its tooltip.
#include "rowconverter.h"

#include <QAbstractTableModel>

namespace sheetimport {

class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = 50;

    using QAbstractTableModel::QAbstractTableModel;
    // The model keeps copies: the window may convert again while it is shown.
    void show(const Sheet& sheet, const RowConverter& converter, const Preview& preview);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // For tests: the reason shown for a cell, empty when it reads.
    QString problemAt(int row, int column) const;

private:
    struct Line {
        int lineNumber = 0;
        CarRow::State state = CarRow::Empty;
        QStringList cells; // as shown
        QStringList problems; // by shown column, empty when the cell reads
        QString reasons; // every reason of a refused row
    };
    QStringList m_headers;
    QVector<Line> m_lines;
};

} // namespace sheetimport
