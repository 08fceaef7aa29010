/*
 * Shared helpers that quote an identifier and compare two values as they would be stored,
 * independent of the engine.
 */
#include "sqlhelpers.h"

using namespace Qt::StringLiterals;

namespace data::detail {

QString quoted(const QString& name)
{
    // Embedded quotes are doubled: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    // Bytes equal only bytes: a QString "1" and a QByteArray "1" differ because their type ids
    // differ.
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray() && a.typeId() == b.typeId();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    // All remaining types compare as numbers: Int 1, Double 1.0 and Bool true are the same value.
    return a.toDouble() == b.toDouble();
}

} // namespace data::detail
