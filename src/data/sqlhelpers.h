#pragma once
// What the dataset and the stores share when they talk to SQLite: a statement that
// finalises itself, quoting of names, value comparison and binding.
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace data::detail {

struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(st); }
};

QString quoted(const QString& name);
// Same value as stored: Null only equals Null, text only text, bytes only bytes.
bool sameValue(const QVariant& a, const QVariant& b);
// Binds one value as its type: text as UTF-8 text, whole numbers, doubles, bytes.
int bindValue(sqlite3_stmt* st, int at, const QVariant& v);

} // namespace data::detail
