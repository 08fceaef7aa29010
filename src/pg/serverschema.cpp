#include "serverschema.h"
#include "server.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;
using data::ColType;

namespace pg {
namespace {

// Taken for the transaction that looks at and makes the tables: seats that start
// on the same empty database make them one after the other.
constexpr auto kCreateLock = "SELECT pg_advisory_xact_lock(7526742361380110337)";

QString notOursText(const Server& s)
{
    return u"数据库服务器上的数据库“%1”中已有其他程序的表，不是本程序的数据库，程序不能使用它。\n"
           u"该数据库没有被改动。请为本程序使用一个新建的空数据库。\n"_s.arg(s.database())
        + s.place();
}

QString otherLayoutText(const Server& s, const QString& reason)
{
    return u"数据库服务器上的数据库“%1”是本程序的数据库，但资料结构与本程序使用的不同（%2），程序不能使用它。\n"
           u"该数据库没有被改动。请使用与建立该数据库时相同版本的程序，或请管理员处理。\n"_s.arg(s.database(), reason)
        + s.place();
}

// What the database holds: the program's layout, someone else's tables or nothing.
// Reads only. `layout` gets the server layout of the program's tables found.
SchemaResult inspect(Server& s, QString* message, int* layout)
{
    Rows rel;
    if (!s.exec(u"SELECT n.nspname = current_schema(), c.relname FROM pg_class c"
                u" JOIN pg_namespace n ON n.oid = c.relnamespace"
                u" WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f')"
                u" AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%'"_s,
            {}, &rel))
        return SchemaResult::Failed;
    if (rel.count() == 0)
        return SchemaResult::Created;

    QSet<QString> present;
    for (int r = 0; r < rel.count(); ++r)
        if (rel.text(r, 0) == u"t"_s)
            present.insert(rel.text(r, 1));
    // As for files: a database that names most of the program's tables is its own.
    if (!data::holdsMostTables([&](const data::TableDef& t) { return present.contains(serverName(t.name)); })) {
        *message = notOursText(s);
        return SchemaResult::NotOurs;
    }
    const auto other = [&](const QString& reason) {
        *message = otherLayoutText(s, reason);
        return SchemaResult::OtherLayout;
    };
    for (const auto& t : data::tables())
        if (!present.contains(serverName(t.name)))
            return other(u"缺少表“%1”"_s.arg(t.name));
    if (!present.contains(u"_schema"_s))
        return other(u"没有资料结构版本的记录"_s);
    Rows version;
    if (!s.exec(u"SELECT version FROM \"_schema\""_s, {}, &version))
        return SchemaResult::Failed;
    const int v = version.count() == 1 ? version.text(0, 0).toInt() : 0;
    if (v > kLayoutVersion) {
        *message = data::newerLayoutText(u"数据库服务器上的数据库“%1”"_s.arg(s.database()), v, kLayoutVersion)
            + u"\n该数据库没有被改动。请使用较新版本的程序。\n"_s + s.place();
        return SchemaResult::OtherLayout;
    }
    // Before 2 the row version did not move by itself: no step leads from there.
    if (v < serverLayoutOf(data::kFirstLayout))
        return other(u"资料结构版本为 %1，本程序使用版本 %2"_s.arg(v).arg(kLayoutVersion));
    *layout = v;

    Rows cols;
    if (!s.exec(u"SELECT table_name, column_name FROM information_schema.columns"
                u" WHERE table_schema = current_schema()"_s,
            {}, &cols))
        return SchemaResult::Failed;
    QSet<QString> have;
    for (int r = 0; r < cols.count(); ++r)
        have.insert(cols.text(r, 0) + u'\n' + cols.text(r, 1));
    for (const auto& t : data::tablesAt(fileLayoutOf(v))) {
        const QString table = serverName(t.name) + u'\n';
        for (const auto& c : t.columns)
            if (!have.contains(table + serverName(c.name)))
                return other(u"表“%1”缺少字段“%2”"_s.arg(t.name, c.name));
        if (!have.contains(table + rowVersionColumn()))
            return other(u"表“%1”缺少字段“%2”"_s.arg(t.name, rowVersionColumn()));
    }
    return SchemaResult::Present;
}

} // namespace

QString serverName(const QString& name)
{
    QString folded = name;
    for (auto& ch : folded)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return folded;
}

QString quoted(const QString& name)
{
    QString n = serverName(name);
    n.replace(u'"', u"\"\""_s);
    return u'"' + n + u'"';
}

QString keyColumn(const data::TableDef& table)
{
    for (const auto& c : table.columns)
        if (c.type == ColType::AutoNumber || c.type == ColType::RowKey)
            return c.name;
    return {};
}

QString columnType(const data::ColumnDef& c)
{
    const QString q = quoted(c.name);
    switch (c.type) {
    case ColType::Text:
        // Characters, not bytes, as the file's length check counts them.
        return c.size > 0 ? u"text COLLATE pinyin CHECK (char_length(%1) <= %2)"_s.arg(q).arg(c.size)
                          : u"text COLLATE pinyin"_s;
    case ColType::Number:
        return u"double precision"_s;
    case ColType::Money:
        return u"bigint"_s;
    case ColType::DateTime:
        // "yyyy-MM-dd HH:mm:ss" as text: shown text equals stored text, bounds
        // compare as text, as in the file.
        return u"text COLLATE \"C\""_s;
    case ColType::AutoNumber:
    case ColType::RowKey:
        return u"bigserial PRIMARY KEY"_s;
    case ColType::Whole:
        return u"integer"_s;
    case ColType::YesNo:
        return u"integer CHECK (%1 IN (0, 1))"_s.arg(q);
    case ColType::Picture:
        return u"bytea"_s;
    }
    return {};
}

QString createTableSql(const data::TableDef& table)
{
    QStringList cols;
    for (const auto& c : table.columns)
        cols << quoted(c.name) + u' ' + columnType(c);
    cols << quoted(rowVersionColumn()) + u" bigint NOT NULL DEFAULT 1"_s;
    return u"CREATE TABLE "_s + quoted(table.name) + u" (\n  "_s + cols.join(u",\n  "_s) + u"\n)"_s;
}

// --- change notes ------------------------------------------------------------

namespace {

// Keys in one note at most: 300 keys of up to 20 characters stay well below the
// 8000 bytes a notification may carry.
constexpr int kKeysPerNote = 300;

QString literal(const QString& text)
{
    QString t = text;
    t.replace(u'\'', u"''"_s);
    return u'\'' + t + u'\'';
}

} // namespace

QStringList changeNoteTables()
{
    return { u"cust_sp"_s, u"cust"_s, u"qctp"_s };
}

// One function for every table, given the table's key column. The rows a statement
// changed come as transition tables; a statement that changed none sends nothing.
QStringList changeNoteSql()
{
    const QString most = QString::number(kKeysPerNote);
    QStringList sql { uR"(CREATE FUNCTION trfp_note_rows() RETURNS trigger LANGUAGE plpgsql AS $body$
DECLARE
  picked text;
  many boolean;
  rows_of text;
BEGIN
  IF TG_OP = 'TRUNCATE' THEN
    PERFORM pg_notify('%1', TG_TABLE_NAME || ':*');
    RETURN NULL;
  END IF;
  rows_of := CASE TG_OP
    WHEN 'INSERT' THEN format('SELECT %I AS k FROM new_rows', TG_ARGV[0])
    WHEN 'DELETE' THEN format('SELECT %I AS k FROM old_rows', TG_ARGV[0])
    ELSE format('SELECT %I AS k FROM new_rows UNION SELECT %I FROM old_rows', TG_ARGV[0], TG_ARGV[0])
  END;
  EXECUTE 'SELECT string_agg(k::text, '','' ORDER BY k), count(*) > %2 FROM (SELECT DISTINCT k FROM ('
    || rows_of || ') r WHERE k IS NOT NULL LIMIT %3) s' INTO picked, many;
  IF picked IS NULL THEN
    RETURN NULL;
  END IF;
  IF many OR octet_length(picked) > 7000 THEN
    picked := '*';
  END IF;
  PERFORM pg_notify('%1', TG_TABLE_NAME || ':' || picked);
  RETURN NULL;
END
$body$)"_s.arg(changeChannel(), most, QString::number(kKeysPerNote + 1)) };
    for (const auto& name : changeNoteTables()) {
        const data::TableDef* t = data::findTable(name);
        if (!t)
            continue;
        const QString table = quoted(t->name);
        const QString call
            = u" FOR EACH STATEMENT EXECUTE FUNCTION trfp_note_rows("_s + literal(serverName(keyColumn(*t))) + u')';
        const QString prefix = u"CREATE TRIGGER trfp_note_"_s;
        sql << prefix + u"insert AFTER INSERT ON "_s + table + u" REFERENCING NEW TABLE AS new_rows"_s + call
            << prefix + u"update AFTER UPDATE ON "_s + table
                + u" REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows"_s + call
            << prefix + u"delete AFTER DELETE ON "_s + table + u" REFERENCING OLD TABLE AS old_rows"_s + call
            << prefix + u"truncate AFTER TRUNCATE ON "_s + table + call;
    }
    return sql;
}

// Looked for, then put in: the server takes the parameters' types from the
// columns of an INSERT … VALUES, not from a SELECT list.
bool addLayoutRows(Server& server, const QVector<data::AddedRow>& rows)
{
    for (const data::AddedRow& row : rows) {
        Rows found;
        if (!server.exec(u"SELECT 1 FROM "_s + quoted(row.table) + u" WHERE "_s + quoted(row.keyColumn) + u" = $1"_s,
                { row.key }, &found))
            return false;
        if (found.count() > 0)
            continue;
        QStringList names, marks;
        QVariantList values;
        for (const auto& [column, value] : row.values) {
            names << quoted(column);
            values << value;
            marks << u"$"_s + QString::number(values.size());
        }
        if (!server.exec(u"INSERT INTO "_s + quoted(row.table) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
                    + marks.join(u", "_s) + u')',
                values))
            return false;
    }
    return true;
}

// From server layout `from` to the newest, inside the caller's transaction: the
// tables, columns and rows of every later step, then the new number.
static bool upgrade(Server& server, int from)
{
    for (const data::LayoutStep& step : data::stepsFrom(fileLayoutOf(from))) {
        for (const data::TableDef& t : step.tables) {
            QStringList sql { pg::createTableSql(t) };
            sql << t.indexes << rowVersionTriggerSql(t);
            for (const QString& s : sql)
                if (!server.exec(s))
                    return false;
        }
        for (const auto& [table, column] : step.columns)
            if (!server.exec(u"ALTER TABLE "_s + quoted(table) + u" ADD COLUMN IF NOT EXISTS "_s + quoted(column.name)
                    + u' ' + columnType(column)))
                return false;
        if (!addLayoutRows(server, step.rows))
            return false;
    }
    return server.exec(u"UPDATE \"_schema\" SET version = $1"_s, { kLayoutVersion });
}

QString rowVersionTriggerSql(const data::TableDef& table)
{
    return u"CREATE TRIGGER \"_rowversion\" BEFORE UPDATE ON "_s + quoted(table.name)
        + u" FOR EACH ROW EXECUTE FUNCTION \"_next_rowversion\"()"_s;
}

SchemaResult createSchema(Server& server, QString* message)
{
    QString text;
    const auto failed = [&] {
        if (message)
            *message = server.lastError();
        return SchemaResult::Failed;
    };
    Transaction tx(server);
    if (!tx.isActive() || !server.exec(QString::fromLatin1(kCreateLock)))
        return failed();
    int layout = kLayoutVersion;
    const SchemaResult found = inspect(server, &text, &layout);
    if (found == SchemaResult::Failed)
        return failed();
    if (found == SchemaResult::Present && layout < kLayoutVersion) {
        if (!upgrade(server, layout) || !tx.commit())
            return failed();
        return SchemaResult::Present;
    }
    if (found != SchemaResult::Created) {
        if (message)
            *message = text;
        return found;
    }

    QStringList sql { u"CREATE COLLATION IF NOT EXISTS pinyin (provider = icu, locale = 'zh-u-co-pinyin')"_s };
    // Every UPDATE moves the row version, also one that names the column itself.
    sql << u"CREATE OR REPLACE FUNCTION \"_next_rowversion\"() RETURNS trigger LANGUAGE plpgsql AS $$\n"
           u"BEGIN\n  NEW.%1 := OLD.%1 + 1;\n  RETURN NEW;\nEND\n$$"_s.arg(quoted(rowVersionColumn()));
    for (const auto& t : data::tables())
        sql << pg::createTableSql(t) << t.indexes << rowVersionTriggerSql(t);
    sql << u"CREATE TABLE \"_schema\" (version integer NOT NULL)"_s;
    sql << changeNoteSql();
    for (const auto& s : sql)
        if (!server.exec(s))
            return failed();

    // The first rows of a new file: the two option categories and the user Admin
    // with every right and no password.
    struct Row {
        QString sql;
        QVariantList values;
    };
    const QList<Row> rows {
        { u"INSERT INTO \"_schema\" (version) VALUES ($1)"_s, { kLayoutVersion } },
        { u"INSERT INTO zllb (zid, 资料类别) VALUES ($1, $2)"_s, { 1, u"业务员"_s } },
        { u"INSERT INTO zllb (zid, 资料类别) VALUES ($1, $2)"_s, { 2, u"配件"_s } },
        { u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ($1, $2, $3, $4)"_s,
            { u"Admin"_s, QVariant(), QVariant(), u"管理"_s } },
    };
    for (const auto& r : rows)
        if (!server.exec(r.sql, r.values))
            return failed();
    // The rows the layout steps add, as an upgraded database has them.
    if (!addLayoutRows(server, data::addedRows()))
        return failed();
    if (!tx.commit())
        return failed();
    return SchemaResult::Created;
}

} // namespace pg
