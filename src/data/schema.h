#pragma once
// Tables and columns of trfp.mdb: the one description that creates a new file,
// checks an existing one and tells the dataset how to store each value.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <utility>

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

// Every table the program needs, in creation order, at the newest layout.
const QVector<TableDef>& tables();
const TableDef* findTable(const QString& name); // case-insensitive

// Whether a database is one of this program's by the tables it names: most of the
// program's tables there (some missing make it the program's damaged database, not
// a foreign one). `present` tells whether one of them is there.
bool holdsMostTables(const std::function<bool(const TableDef&)>& present);

// CREATE TABLE statement for one table (text columns compare without case, as the
// original engine did; the connection orders them by pinyin).
QString createTableSql(const TableDef& table);

// --- Layouts ------------------------------------------------------------------
// The tables change in numbered steps. A file keeps its layout in PRAGMA user_version
// (files written before the number was kept read 0 and are of layout 1), a server in
// its table "_schema". Opening an older layout adds what the later steps add, in one
// transaction; a newer one is refused.

// The first layout, and the newest: the one a new file or server is made at.
constexpr int kFirstLayout = 1;
constexpr int kSchemaVersion = 3;

// A row a step puts in where no row of `table` has `key` in `keyColumn` (a new
// option category, say). `values` name their columns; the key is among them.
struct AddedRow {
    QString table;
    QString keyColumn;
    QVariant key;
    QVector<std::pair<QString, QVariant>> values;
};

// What layout `to` adds to layout `to` - 1: columns appended to existing tables,
// whole new tables, and rows.
struct LayoutStep {
    int to = 0;
    QVector<std::pair<QString, ColumnDef>> columns; // table name, column
    QVector<TableDef> tables;
    QVector<AddedRow> rows;
};

// Every step, in order: steps()[i].to == kFirstLayout + i + 1.
const QVector<LayoutStep>& layoutSteps();
// The steps that bring layout `from` to the newest.
QVector<LayoutStep> stepsFrom(int from);
// The tables as layout `version` has them (kFirstLayout .. kSchemaVersion).
QVector<TableDef> tablesAt(int version);
// Whether layout `version` has column `column` of table `table` (both as tables() names them).
bool inLayout(int version, const QString& table, const QString& column);
// The SELECT that reads every column of `t` (as tables() has it) from a file of
// layout `version`: the hidden row key as the engine's row number (files of older
// versions may lack the column), columns of later layouts as NULL.
QString selectAtLayout(const TableDef& t, int version);
// The layout of a file by its user_version: 0 (not kept yet) is the first.
inline int layoutOfFile(int userVersion)
{
    return userVersion < kFirstLayout ? kFirstLayout : userVersion;
}
// The rows every layout step adds, for a database made new at the newest layout.
QVector<AddedRow> addedRows();
// INSERT of an added row into the file that does nothing when the key is there.
// Parameters ?1, ?2 …: the values in order, then the key.
QString insertMissingSql(const AddedRow& row);
// Column definition (type and checks) of `c` in a file: for ALTER TABLE ADD COLUMN.
QString columnSql(const ColumnDef& c);

// The sentence that refuses a layout newer than this program knows; `what` names
// the file or database ("数据库文件“…”").
QString newerLayoutText(const QString& what, int version, int known = kSchemaVersion);

} // namespace data
