#include "packedrows.h"

#include <cstring>
#include <sqlite3.h>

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

} // namespace data::packed
