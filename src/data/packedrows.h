#pragma once
// Packed rows of a result: a row is one byte array of cells, each a type byte
// followed by its payload. Most columns of a car are empty, so a Null costs one
// byte; text stays UTF-8 as the engine hands it over and is decoded only when shown.
#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <utility>

namespace data {
class Statement;
struct Cell;
} // namespace data

namespace data::packed {

// Appends column `col` of the statement's current row.
void appendCell(QByteArray& out, const Statement& st, int col);
void appendCell(QByteArray& out, const Cell& cell);
// Cells of a row read in one call to the statement (Statement::cells), every run
// [first, second) of them in turn, as one packed row made with a single allocation
// (a result of many rows and columns is read through here).
QByteArray packRuns(const Cell* cells, const std::pair<int, int>* runs, qsizetype count);
// The cell after the one at `p`.
const char* skipCell(const char* p);
QVariant decodeCell(const char* p);
// A cell as it is stored, without copying.
struct CellRead {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    qint64 i = 0;
    double d = 0;
    const char* data = nullptr;
    qsizetype size = 0;
};
CellRead readCell(const char* p);
// A row of `columns` Nulls.
QByteArray nullRow(int columns);
// Appends one Null cell: a single zero byte.
inline void appendNull(QByteArray& out)
{
    out.append('\0');
}
// The cell of `column` in `row`; nullptr past the end.
const char* cellAt(const QByteArray& row, int column);
// The cell of `column` in a row of `cells` cells starting at `row`; nullptr past them.
const char* cellAt(const char* row, int cells, int column);

// Rows packed one after another in a few large blocks, read in place by whoever
// shares them: no block per row, so a million cells cost their bytes and little
// more, and walking the rows walks memory in order. Never changed once shared: a
// change makes a new set (the blocks themselves are shared, not copied).
struct RowSet {
    QStringList columns; // every column; the first `cells` are held, the rest read as Null
    int cells = 0;
    QVector<QByteArray> blocks; // where the rows' cells are
    QVector<const char*> rows; // per row: its first cell, inside one of `blocks`
    QVector<qint64> keys; // per row: its row key
};

} // namespace data::packed
