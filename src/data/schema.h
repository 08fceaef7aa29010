#pragma once
// Tables and columns of trfp.mdb: the one description that creates a new file,
// checks an existing one and tells the dataset how to store each value.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace data {

enum class ColType {
    Text, // text(n): at most n characters, 0 = no limit
    Number, // double
    Money, // fixed point, stored as a whole count of ten-thousandths
    DateTime, // text yyyy-MM-dd or yyyy-MM-dd HH:mm:ss
    AutoNumber, // INTEGER PRIMARY KEY AUTOINCREMENT
    Whole, // 32-bit integer
    YesNo, // 0 / 1
    Picture, // the bytes of a file, unchanged
    RowKey, // hidden INTEGER PRIMARY KEY of a table that has no key of its own
};

struct ColumnDef {
    QString name;
    ColType type = ColType::Text;
    int size = 0; // characters, for Text
};

struct TableDef {
    QString name;
    QVector<ColumnDef> columns;
    QStringList indexes; // extra CREATE INDEX statements

    const ColumnDef* column(const QString& name) const; // case-insensitive
};

// Every table the program needs, in creation order.
const QVector<TableDef>& tables();
const TableDef* findTable(const QString& name); // case-insensitive

// Whether a database is one of this program's by the tables it names: most of the
// program's tables there (some missing make it the program's damaged database, not
// a foreign one). `present` tells whether one of them is there.
bool holdsMostTables(const std::function<bool(const TableDef&)>& present);

// CREATE TABLE statement for one table (text columns compare without case, as the
// original engine did; the connection orders them by pinyin).
QString createTableSql(const TableDef& table);

// The schema version written to PRAGMA user_version of a file this program made.
constexpr int kSchemaVersion = 1;

} // namespace data
