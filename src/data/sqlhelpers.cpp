#include "sqlhelpers.h"

#include "values.h"

using namespace Qt::StringLiterals;

namespace data::detail {

QString quoted(const QString& name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray() && a.typeId() == b.typeId();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

int bindValue(sqlite3_stmt* st, int at, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return sqlite3_bind_null(st, at);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(st, at, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, at, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, at, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    QString text;
    if (v.typeId() == QMetaType::QDate)
        text = shortDate(v.toDate());
    else if (v.typeId() == QMetaType::QDateTime)
        text = dateTimeText(v.toDateTime());
    else
        text = v.toString();
    const QByteArray t = text.toUtf8();
    return sqlite3_bind_text(st, at, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

} // namespace data::detail
