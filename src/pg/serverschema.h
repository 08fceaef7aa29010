#pragma once
// The program's tables on a PostgreSQL server: the same tables and columns as the
// file (data::tables()), each with a key column and a row version, and the first
// rows a new file gets.
#include "data/engine.h"
#include "data/schema.h"

#include <QString>

namespace pg {

class Server;

// A name as the server keeps it: PostgreSQL folds unquoted names to lower case
// (ASCII letters only), and the program's statements write names unquoted in any
// case, as SQLite lets them. Tables and columns are made under the folded name, so
// "FatherId", "fatherid" and quoted("FatherId") all find the same column.
QString serverName(const QString& name);
QString quoted(const QString& name); // the folded name in double quotes

// Every table carries it: 1 when a row is made, one more at every change (a trigger
// moves it, whatever statement writes the row), so that a save can tell whether
// another seat changed the row since it was read.
inline QString rowVersionColumn()
{
    return data::rowVersionName().toString();
}
// The trigger that moves the table's row version at every UPDATE.
QString rowVersionTriggerSql(const data::TableDef& table);

// The table's key: its auto number, or the hidden row key of a table without one.
QString keyColumn(const data::TableDef& table);

// The server's type of a column, with its collation and checks: text columns sort
// Chinese by pinyin (the ICU collation "pinyin"), dates are the program's own text
// forms compared byte by byte, money a whole count of ten-thousandths.
QString columnType(const data::ColumnDef& column);
QString createTableSql(const data::TableDef& table);

// The channel the tables that seats show each other send their change notes on
// (cust_sp, cust, qctp): after every statement that changes rows, one note
// "<table>:<key>,<key>…", or "<table>:*" when more rows changed than a note holds.
inline QString changeChannel()
{
    return QStringLiteral("trfp_rows");
}
// The tables that send them, and the statements that make them (a function and
// statement triggers).
QStringList changeNoteTables();
QStringList changeNoteSql();

// Version of the server layout, kept in the one-row table "_schema".
// 2: the row version moves by a trigger (the file's layout 1). From there on the
// server follows the file's layout steps (data::layoutSteps()) one number ahead.
constexpr int kLayoutVersion = data::kSchemaVersion + 1;
// The file's layout that a server layout holds, and back.
constexpr int fileLayoutOf(int serverLayout)
{
    return serverLayout - 1;
}
constexpr int serverLayoutOf(int fileLayout)
{
    return fileLayout + 1;
}

enum class SchemaResult {
    Created, // the database was empty: every table and the first rows made
    Present, // the program's tables are there already: of this layout, or of an older
             // one that got what the later layouts add, in the same transaction
    NotOurs, // the database holds tables of something else; nothing changed
    OtherLayout, // the program's tables, but of another layout or incomplete; nothing changed
    Failed, // the server refused (rights, connection): the message says why
};

// On an empty database makes every table, the collation and the first rows, in one
// transaction; a database that already holds tables is only looked at, and one of
// an older layout gets what later layouts add (columns, rows) in that transaction.
// A newer layout than this program's is OtherLayout. Seats
// starting together make the tables once: the others wait and find them.
// `message` gets the Chinese text for every result but Created and Present.
SchemaResult createSchema(Server& server, QString* message);

// Puts in each of `rows` (of data::layoutSteps()) where its key is missing; false
// with the server's error.
bool addLayoutRows(Server& server, const QVector<data::AddedRow>& rows);

} // namespace pg
