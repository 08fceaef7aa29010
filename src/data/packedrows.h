#pragma once
// Packed rows of a result: a row is one byte array of cells, each a type byte
// followed by its payload. Most columns of a car are empty, so a Null costs one
// byte; text stays UTF-8 as the engine hands it over and is decoded only when shown.
#include <QByteArray>
#include <QVariant>

struct sqlite3_stmt;

namespace data::packed {

// Appends column `col` of the statement's current row.
void appendCell(QByteArray& out, sqlite3_stmt* st, int col);
// Columns [from, to) of the statement's current row as one packed row, made with a
// single allocation (a result of many rows and columns is read through here).
QByteArray packRow(sqlite3_stmt* st, int from, int to);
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
// The cell of `column` in `row`; nullptr past the end.
const char* cellAt(const QByteArray& row, int column);

} // namespace data::packed
