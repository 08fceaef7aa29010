#include "packedrows.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace data::packed {
namespace {

enum CellType : char { CNull = 0, CInt = 1, CReal = 2, CText = 3, CBlob = 4 };

} // namespace

void appendCell(QByteArray& out, sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, col);
        out.append(CInt);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, col);
        out.append(CReal);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const quint32 n = static_cast<quint32>(sqlite3_column_bytes(st, col));
        out.append(CText);
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(p, n);
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        const quint32 n = static_cast<quint32>(sqlite3_column_bytes(st, col));
        out.append(CBlob);
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        if (n)
            out.append(p, n);
        break;
    }
    default:
        out.append(CNull);
    }
}

QByteArray packRow(sqlite3_stmt* st, int from, int to)
{
    struct Cell {
        int type;
        const char* data;
        quint32 size;
        union {
            qint64 i;
            double d;
        };
    };
    thread_local std::vector<Cell> cells;
    cells.resize(static_cast<size_t>(std::max(0, to - from)));
    qsizetype total = 0;
    for (int c = from; c < to; ++c) {
        Cell& cell = cells[static_cast<size_t>(c - from)];
        cell.type = sqlite3_column_type(st, c);
        switch (cell.type) {
        case SQLITE_INTEGER:
            cell.i = sqlite3_column_int64(st, c);
            total += 1 + 8;
            break;
        case SQLITE_FLOAT:
            cell.d = sqlite3_column_double(st, c);
            total += 1 + 8;
            break;
        case SQLITE_TEXT:
            cell.data = reinterpret_cast<const char*>(sqlite3_column_text(st, c)); // before its size
            cell.size = static_cast<quint32>(sqlite3_column_bytes(st, c));
            total += 1 + 4 + cell.size;
            break;
        case SQLITE_BLOB:
            cell.data = static_cast<const char*>(sqlite3_column_blob(st, c));
            cell.size = static_cast<quint32>(sqlite3_column_bytes(st, c));
            total += 1 + 4 + cell.size;
            break;
        default:
            total += 1;
        }
    }
    QByteArray out(total, Qt::Uninitialized);
    char* p = out.data();
    for (const Cell& cell : cells) {
        switch (cell.type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            *p++ = cell.type == SQLITE_INTEGER ? CInt : CReal;
            std::memcpy(p, &cell.i, 8); // the union's eight bytes, whichever member
            p += 8;
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            *p++ = cell.type == SQLITE_TEXT ? CText : CBlob;
            std::memcpy(p, &cell.size, 4);
            p += 4;
            if (cell.size)
                std::memcpy(p, cell.data, cell.size);
            p += cell.size;
            break;
        default:
            *p++ = CNull;
        }
    }
    return out;
}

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
    return QByteArray(columns, CNull);
}

const char* cellAt(const QByteArray& row, int column)
{
    const char* p = row.constData();
    const char* end = p + row.size();
    for (int c = 0; c < column && p < end; ++c)
        p = skipCell(p);
    return p < end ? p : nullptr;
}

const char* cellAt(const char* row, int cells, int column)
{
    if (column < 0 || column >= cells)
        return nullptr;
    for (int c = 0; c < column; ++c)
        row = skipCell(row);
    return row;
}

} // namespace data::packed
