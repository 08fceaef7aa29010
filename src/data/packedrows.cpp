/*
 * Packs result cells into byte arrays and reads them back in place. Each cell is a one-byte type
 * tag followed by its payload: 8 raw bytes for an integer or a real, a 4-byte length and then the
 * bytes for text or a blob, and nothing for a Null. appendCell and packRuns write that form, and
 * packRuns sizes the whole row first so that it allocates once. skipCell, readCell, decodeCell and
 * cellAt walk the bytes, taking every length as stored, so they expect rows made by these writers.
 */
#include "packedrows.h"

#include "engine.h"

#include <cstring>

namespace data::packed {
namespace {

// The tag values are fixed, and Null is the byte 0, which lets nullRow fill a row with that byte
// and appendNull append a bare zero byte.
enum CellType : char { CNull = 0, CInt = 1, CReal = 2, CText = 3, CBlob = 4 };

} // namespace

// Reads the current row's cell once through Statement::cell, then packs it like any other Cell.
void appendCell(QByteArray& out, const Statement& st, int col)
{
    appendCell(out, st.cell(col));
}

void appendCell(QByteArray& out, const Cell& cell)
{
    switch (cell.type) {
    case Cell::Integer:
    case Cell::Real:
        // Integers and reals share one path: the tag, then the value's raw bytes in host byte
        // order, copied as they lie in memory.
        out.append(cell.type == Cell::Integer ? CInt : CReal);
        if (cell.type == Cell::Integer)
            out.append(reinterpret_cast<const char*>(&cell.i), sizeof cell.i);
        else
            out.append(reinterpret_cast<const char*>(&cell.d), sizeof cell.d);
        break;
    case Cell::Text:
    case Cell::Bytes: {
        // The length is stored as a 32-bit count, so a Text or Bytes cell takes 1 + 4 + size
        // bytes; the UTF-8 text "abc" packs to 8 bytes.
        const quint32 n = static_cast<quint32>(cell.size);
        out.append(cell.type == Cell::Text ? CText : CBlob);
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        // An empty payload skips the append, so cell.data may be null then.
        if (n)
            out.append(cell.data, n);
        break;
    }
    case Cell::Null:
        out.append(CNull);
    }
}

// Works in two passes: the first sums each cell's packed size, and the second writes into a buffer
// of exactly that size. Both passes must agree, case by case, with appendCell's layout, or p would
// end short of or past the buffer's end.
QByteArray packRuns(const Cell* cells, const std::pair<int, int>* runs, qsizetype count)
{
    qsizetype total = 0;
    for (qsizetype r = 0; r < count; ++r)
        for (int c = runs[r].first; c < runs[r].second; ++c) {
            const Cell& cell = cells[c];
            switch (cell.type) {
            case Cell::Integer:
            case Cell::Real:
                total += 1 + 8;
                break;
            case Cell::Text:
            case Cell::Bytes:
                total += 1 + 4 + cell.size;
                break;
            case Cell::Null:
                total += 1;
            }
        }
    // Leaving the buffer uninitialized holds because the second pass writes every byte that the
    // first pass counted.
    QByteArray out(total, Qt::Uninitialized);
    char* p = out.data();
    for (qsizetype r = 0; r < count; ++r)
        for (int c = runs[r].first; c < runs[r].second; ++c) {
            const Cell& cell = cells[c];
            switch (cell.type) {
            case Cell::Integer:
                *p++ = CInt;
                std::memcpy(p, &cell.i, 8);
                p += 8;
                break;
            case Cell::Real:
                *p++ = CReal;
                std::memcpy(p, &cell.d, 8);
                p += 8;
                break;
            case Cell::Text:
            case Cell::Bytes: {
                *p++ = cell.type == Cell::Text ? CText : CBlob;
                const quint32 n = static_cast<quint32>(cell.size);
                std::memcpy(p, &n, 4);
                p += 4;
                // p still advances by n when n is zero, which keeps the write in step with the
                // total.
                if (n)
                    std::memcpy(p, cell.data, n);
                p += n;
                break;
            }
            case Cell::Null:
                *p++ = CNull;
            }
        }
    return out;
}

// The default case treats Null, and any unknown tag, as one byte. Cells carry no index, so
// reaching a column means skipping every cell before it.
const char* skipCell(const char* p)
{
    switch (*p) {
    case CInt:
    case CReal:
        return p + 1 + 8;
    case CText:
    case CBlob: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        return p + 1 + sizeof n + n;
    }
    default:
        return p + 1;
    }
}

// Text and Blob return a pointer into the row, valid only while the row's bytes live; Null leaves
// the default CellRead (kind Null, zeros).
CellRead readCell(const char* p)
{
    CellRead c;
    switch (*p) {
    case CInt:
        c.kind = CellRead::Integer;
        std::memcpy(&c.i, p + 1, 8);
        break;
    case CReal:
        c.kind = CellRead::Real;
        std::memcpy(&c.d, p + 1, 8);
        break;
    case CText:
    case CBlob: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        c.kind = *p == CText ? CellRead::Text : CellRead::Blob;
        c.data = p + 1 + sizeof n;
        c.size = n;
        break;
    }
    default:
        break;
    }
    return c;
}

// Unlike readCell, this copies: text becomes a QString decoded from UTF-8 and a blob a QByteArray,
// while Null or an unknown tag gives an invalid QVariant.
QVariant decodeCell(const char* p)
{
    switch (*p) {
    case CInt: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return QVariant(v);
    }
    case CReal: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        return QVariant(v);
    }
    case CText:
    case CBlob: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* d = p + 1 + sizeof n;
        if (*p == CText)
            return QVariant(QString::fromUtf8(d, n));
        return QVariant(QByteArray(d, n));
    }
    default:
        return QVariant();
    }
}

QByteArray nullRow(int columns)
{
    // A Null cell is one zero byte, so nullRow(3) is three zero bytes.
    return QByteArray(columns, CNull);
}

// Walks from the first cell and stops at the array's end. In a 3-cell row, column 3 or beyond
// gives nullptr, a negative column gives the first cell, and an empty row always gives nullptr.
const char* cellAt(const QByteArray& row, int column)
{
    const char* p = row.constData();
    const char* end = p + row.size();
    for (int c = 0; c < column && p < end; ++c)
        p = skipCell(p);
    return p < end ? p : nullptr;
}

// With no end to check against, this bounds the column by `cells` instead and expects the row to
// hold that many cells.
const char* cellAt(const char* row, int cells, int column)
{
    if (column < 0 || column >= cells)
        return nullptr;
    for (int c = 0; c < column; ++c)
        row = skipCell(row);
    return row;
}

} // namespace data::packed
