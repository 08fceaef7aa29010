#pragma once
// A sheet's row turned into a car as it will be stored: each mapped cell read as
// its field's kind, the status and profit worked out as the detail window does,
// and every cell that cannot be read named with the reason.
#include "sheetreader.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace sheetimport {

struct CellProblem {
    int column = -1; // the sheet's column
    QString reason;
};

struct CarRow {
    enum State { Ready, Empty, Refused };
    State state = Empty;
    QVector<QVariant> values; // by RowConverter::columns(); Null for a blank cell
    QVector<CellProblem> problems;
    QString reasons() const; // "列标题：原因；…"
};

class RowConverter {
public:
    // `fieldOfColumn`: the field each column of the sheet goes to, empty for 不导入.
    RowConverter(const QStringList& titles, const QStringList& fieldOfColumn);

    // The columns of cust_sp an imported row writes: the mapped fields, then
    // 汽车状态, 其它总费用 and 利润.
    const QStringList& columns() const { return m_columns; }
    int columnOf(const QString& name) const { return static_cast<int>(m_columns.indexOf(name)); }
    // The field a sheet column goes to; empty when it is not imported.
    QString fieldOf(int sheetColumn) const;

    CarRow convert(const QStringList& cells) const;

private:
    struct Source {
        int sheetColumn;
        int field; // index into fields()
        int target; // index into m_columns
        int amount; // index into cars::amountColumns(), or -1
    };
    QStringList m_titles;
    QVector<Source> m_sources;
    QStringList m_columns;
    int m_status = -1;
    int m_costs = -1;
    int m_profit = -1;
    int m_salePrice = -1; // index into cars::amountColumns()
};

// Every row of a sheet converted, and how many go which way.
struct Preview {
    QVector<CarRow> rows; // one for each row of the sheet
    int ready = 0;
    int empty = 0;
    int refused = 0;
};
Preview convertAll(const Sheet& sheet, const RowConverter& converter);

} // namespace sheetimport
