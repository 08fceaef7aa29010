#pragma once
// What the dataset and the stores share whatever the engine: quoting of names in
// the SQL standard's way and comparison of values as they are stored.
#include <QString>
#include <QVariant>

namespace data::detail {

QString quoted(const QString& name);
// Same value as stored: Null only equals Null, text only text, bytes only bytes.
bool sameValue(const QVariant& a, const QVariant& b);

} // namespace data::detail
