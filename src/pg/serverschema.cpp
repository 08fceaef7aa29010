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
// Reads only.
SchemaResult inspect(Server& s, QString* message)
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
    qsizetype ours = 0;
    for (const auto& t : data::tables())
        ours += present.contains(serverName(t.name)) ? 1 : 0;
    // As for files: a database that names most of the program's tables is its own.
    if (ours * 2 <= data::tables().size()) {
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
    if (v != kLayoutVersion)
        return other(u"资料结构版本为 %1，本程序使用版本 %2"_s.arg(v).arg(kLayoutVersion));

    Rows cols;
    if (!s.exec(u"SELECT table_name, column_name FROM information_schema.columns"
                u" WHERE table_schema = current_schema()"_s,
            {}, &cols))
        return SchemaResult::Failed;
    QSet<QString> have;
    for (int r = 0; r < cols.count(); ++r)
        have.insert(cols.text(r, 0) + u'\n' + cols.text(r, 1));
    for (const auto& t : data::tables()) {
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
    const SchemaResult found = inspect(server, &text);
    if (found == SchemaResult::Failed)
        return failed();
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
    if (!tx.commit())
        return failed();
    return SchemaResult::Created;
}

} // namespace pg
