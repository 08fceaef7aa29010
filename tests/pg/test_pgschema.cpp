// The program's tables on a real PostgreSQL server: made on an empty database with
// the columns, rules and first rows of a new file, sorted like the file, and a
// database of anything else refused untouched.
#include "data/connection.h"
#include "data/schema.h"
#include "data/sqlhelpers.h"
#include "data/sqliteengine.h"
#include "pg/server.h"
#include "pg/serverschema.h"
#include "support/firstlayout.h"
#include "support/pgserver.h"

#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;
using pg::SchemaResult;

namespace {

// Rows as text, Null as "<null>", one string a row: easy to compare and to read when they differ.
const QString kNull = u"<null>"_s;

// Runs the statement with its parameters bound and turns every row into one string of cells joined
// by '|'. Any failure ends the whole run through qFatal instead of failing one test, because a
// helper query that fails leaves nothing useful to compare. For example, the row (1, Null, empty
// text) becomes "1|<null>|", so Null and empty text stay apart.
QStringList serverRows(pg::Server& s, const QString& sql, const QVariantList& params = {})
{
    pg::Rows rows;
    // Passing &rows is what asks exec to fill the result; without it only success or failure comes
    // back.
    if (!s.exec(sql, params, &rows))
        qFatal("%s: %s", qPrintable(sql), qPrintable(s.lastError()));
    QStringList out;
    for (int r = 0; r < rows.count(); ++r) {
        QStringList cells;
        // Null is checked first on each cell because the text of a Null cell could not be told
        // from empty text.
        for (int c = 0; c < rows.columns(); ++c)
            cells << (rows.isNull(r, c) ? kNull : rows.text(r, c));
        out << cells.join(u'|');
    }
    return out;
}

// Builds the same row strings as serverRows, but reads straight from the file's SQLite handle
// through prepare and step. That way the results of both engines can be compared as plain string
// lists.
QStringList fileRows(data::Connection& cn, const QString& sql)
{
    data::detail::Statement st;
    const QByteArray s = sql.toUtf8();
    // The length -1 makes SQLite read up to the terminating zero, so the UTF-8 copy s must stay
    // alive while the statement is prepared.
    if (sqlite3_prepare_v2(cn.engine().sqlite()->handle(), s.constData(), -1, &st.st, nullptr) != SQLITE_OK)
        qFatal("%s: %s", qPrintable(sql), sqlite3_errmsg(cn.engine().sqlite()->handle()));
    QStringList out;
    // Stepping stops at the first result that is not SQLITE_ROW, so both the end of the rows and a
    // step that fails end the list.
    while (sqlite3_step(st.st) == SQLITE_ROW) {
        QStringList cells;
        // The SQLITE_NULL check comes first, so a Null cell becomes kNull instead of being read as
        // text.
        for (int c = 0; c < sqlite3_column_count(st.st); ++c)
            cells << (sqlite3_column_type(st.st, c) == SQLITE_NULL
                    ? kNull
                    : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.st, c))));
        out << cells.join(u'|');
    }
    return out;
}

// Everything that tells one database's layout and content from another's.
QStringList snapshot(pg::Server& s)
{
    // Takes the columns of every schema except the two system ones, so a table or view made in
    // another schema also changes the snapshot. Comparing snapshots taken before and after a call
    // shows whether any column, the pinyin collation or any row count changed.
    QStringList all = serverRows(s,
        u"SELECT table_schema, table_name, column_name, data_type, collation_name FROM information_schema.columns"
        u" WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1, 2, ordinal_position"_s);
    // This gives an empty list while the collation is missing and one "pinyin" row once it exists,
    // so making the collation alone shows up as a change.
    all << serverRows(s, u"SELECT collname FROM pg_collation WHERE collname = 'pinyin'"_s);
    // Adds the row count of every base table in the current schema. Counts are compared, not
    // contents, and each table name goes through pg::quoted before it is put into SQL.
    for (const auto& t : serverRows(s,
             u"SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
             u" AND table_type = 'BASE TABLE' ORDER BY 1"_s))
        all << serverRows(s, u"SELECT count(*) FROM "_s + pg::quoted(t));
    return all;
}

} // namespace

// Each test gets a database of its own from the one shared PgServer, so no test sees the tables or
// rows another test left behind.
class TestServerSchema : public QObject {
    Q_OBJECT

    testing::PgServer server;
    // The counter keeps database names unique within a run: db1, db2 and so on.
    int databases = 0;

    // A new empty database and a connection to it.
    std::unique_ptr<pg::Server> freshDatabase()
    {
        // The counter is raised before it is used, so the first database is db1. An empty result
        // means the database could not be made.
        const QString info = server.createDatabase(u"db%1"_s.arg(++databases));
        if (info.isEmpty())
            qFatal("cannot create a database: %s", qPrintable(server.error()));
        auto s = std::make_unique<pg::Server>();
        if (!s->open(info))
            qFatal("cannot connect: %s", qPrintable(s->lastError()));
        return s;
    }
    // A new database that createSchema has already filled. Anything other than Created ends the
    // run, because the tests that use it only make sense on a complete layout.
    std::unique_ptr<pg::Server> madeDatabase()
    {
        auto s = freshDatabase();
        QString message;
        if (pg::createSchema(*s, &message) != SchemaResult::Created)
            qFatal("cannot make the tables: %s", qPrintable(message));
        return s;
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    // Every table and column of the file, typed for the server, plus the row version.
    void everyTableAndColumnOfTheFile()
    {
        auto s = freshDatabase();
        QString message;
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::Created);

        // Each value holds four fields joined by spaces. A default that starts with nextval( is
        // written as "numbered", so every numbered column reads "bigint - numbered NO" whatever
        // its sequence is called, while a Text column reads "text pinyin - YES".
        QHash<QString, QString> columns; // "table.column" -> "type collation default nullable"
        for (const auto& row : serverRows(*s,
                 u"SELECT table_name || '.' || column_name, data_type || ' ' || coalesce(collation_name, '-')"
                 u" || ' ' || CASE WHEN column_default LIKE 'nextval(%' THEN 'numbered' ELSE coalesce(column_default, "
                 u"'-')"
                 u" END || ' ' || is_nullable FROM information_schema.columns"
                 u" WHERE table_schema = current_schema()"_s))
            columns.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
        // Maps each table to its primary-key column. insert replaces an earlier entry, so each
        // table keeps one key column.
        QHash<QString, QString> keys;
        for (const auto& row : serverRows(*s,
                 u"SELECT tc.table_name, k.column_name FROM information_schema.table_constraints tc"
                 u" JOIN information_schema.key_column_usage k USING (constraint_schema, constraint_name)"
                 u" WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = current_schema()"_s))
            keys.insert(row.section(u'|', 0, 0), row.section(u'|', 1));

        // The 1 counts the version column of _schema. Each table then adds its columns plus
        // _rowversion. For example, tables of 3 and 5 columns make 1 + 4 + 6 = 11.
        qsizetype expected = 1; // the layout's version
        for (const auto& t : data::tables()) {
            // Table and column names are compared in the server's form, as pg::serverName gives it
            // for the file's names.
            const QString table = pg::serverName(t.name);
            QCOMPARE(keys.value(table), pg::serverName(pg::keyColumn(t)));
            for (const auto& c : t.columns) {
                const QString got = columns.value(table + u'.' + pg::serverName(c.name));
                QString want;
                // The expected server type for each file column type. Text gets the pinyin
                // collation and DateTime gets C, so stored date strings sort byte by byte. Whole
                // and YesNo share integer, and AutoNumber and RowKey are numbered and not
                // nullable.
                switch (c.type) {
                case data::ColType::Text:
                    want = u"text pinyin - YES"_s;
                    break;
                case data::ColType::Number:
                    want = u"double precision - - YES"_s;
                    break;
                case data::ColType::Money:
                    want = u"bigint - - YES"_s;
                    break;
                case data::ColType::DateTime:
                    want = u"text C - YES"_s;
                    break;
                case data::ColType::Whole:
                case data::ColType::YesNo:
                    want = u"integer - - YES"_s;
                    break;
                case data::ColType::Picture:
                    want = u"bytea - - YES"_s;
                    break;
                case data::ColType::AutoNumber:
                case data::ColType::RowKey:
                    want = u"bigint - numbered NO"_s;
                    break;
                }
                // On a mismatch the message shows the table and column in the file's names, what
                // was found and what was expected.
                QVERIFY2(got == want, qPrintable(t.name + u'.' + c.name + u": "_s + got + u" ≠ "_s + want));
            }
            // Every table carries _rowversion as a non-null bigint that starts at 1.
            QCOMPARE(columns.value(table + u"._rowversion"_s), u"bigint - 1 NO"_s);
            expected += t.columns.size() + 1;
        }
        // An equal count shows that the current schema holds no column beyond those listed by
        // data::tables().
        QCOMPARE(columns.size(), expected); // nothing more
        // _schema must hold exactly one row, and it must carry kLayoutVersion.
        QCOMPARE(serverRows(*s, u"SELECT version FROM _schema"_s), QStringList { QString::number(pg::kLayoutVersion) });
        // The names are sorted, so the list must be exactly the primary-key index and qctp_id,
        // with no other index on qctp.
        QCOMPARE(serverRows(*s, u"SELECT indexname FROM pg_indexes WHERE tablename = 'qctp' ORDER BY 1"_s),
            (QStringList { u"qctp_id"_s, u"qctp_pkey"_s }));
    }

    // The file's rules hold on the server: lengths in characters, yes/no only 0 or 1,
    // keys numbered from 1, a new row at version 1; values come back as they went in.
    void rulesAndValuesAsInTheFile_data()
    {
        // Each row names a column of cust_sp, a value to insert into it, and whether the insert
        // must succeed.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("kept");

        // 50 non-ASCII characters take 150 bytes in UTF-8 and are still accepted, which shows that
        // length is counted in characters.
        QTest::newRow("50 Chinese characters in text(50)") << u"客户名称"_s << QVariant(QString(50, u'车')) << true;
        QTest::newRow("51 characters in text(50)") << u"客户名称"_s << QVariant(QString(51, u'a')) << false;
        // The value is bound, not spliced into the SQL, so it must come back unchanged while
        // cust_sp stays in place.
        QTest::newRow("a quote, a backslash, a percent")
            << u"汽车备注"_s << QVariant(u"路虎'揽胜\\ 100%\"; drop table cust_sp; --"_s) << true;
        // The empty-text row and the Null row differ only in the null check at the end of the test
        // function.
        QTest::newRow("empty text is not Null") << u"汽车备注"_s << QVariant(u""_s) << true;
        QTest::newRow("Null") << u"汽车备注"_s << QVariant() << true;
        QTest::newRow("a date with time as text") << u"购车日期"_s << QVariant(u"2024-03-05 09:30:00"_s) << true;
        // 0.1 + 0.2 is not 0.3 in binary, so an exact round trip shows the double was not rounded
        // through text on the way.
        QTest::newRow("a double exactly") << u"购车价格"_s << QVariant(0.1 + 0.2) << true;
        QTest::newRow("a large amount") << u"利润"_s << QVariant(-999999999999.99) << true;
        QTest::newRow("money in ten-thousandths") << u"售价"_s << QVariant(qint64(8999999999999999)) << true;
        // char(i) wraps after 255, so the 512 bytes hold every byte value twice.
        QTest::newRow("a picture with every byte") << u"图片"_s << QVariant([] {
            QByteArray b;
            for (int i = 0; i < 512; ++i)
                b.append(char(i));
            return b;
        }()) << true;
    }
    void rulesAndValuesAsInTheFile()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, kept);
        // Each row gets a new database, which is why the inserted key is expected to be 1.
        auto s = madeDatabase();
        pg::Rows rows;
        // RETURNING brings the key, the row version and the stored value back in the same
        // statement that inserts them.
        const bool ok
            = s->exec(u"INSERT INTO cust_sp (%1) VALUES ($1) RETURNING id, _rowversion, %1"_s.arg(pg::quoted(column)),
                { value }, &rows);
        QCOMPARE(ok, kept);
        if (!kept) {
            // A refused value must be reported as Rejected, and its message must start with the
            // fixed sentence for values out of length or range.
            QCOMPARE(s->lastErrorKind(), pg::ErrorKind::Rejected);
            QVERIFY2(s->lastError().startsWith(u"保存失败：有内容超出了字段允许的长度或取值范围。"_s),
                qPrintable(s->lastError()));
            return;
        }
        QCOMPARE(rows.value(0, 0), QVariant(qint64(1)));
        QCOMPARE(rows.value(0, 1), QVariant(qint64(1)));
        // The extra null check keeps Null and empty text apart, beyond what the value comparison
        // alone shows.
        QCOMPARE(rows.value(0, 2), value);
        QCOMPARE(rows.value(0, 2).isNull(), value.isNull());
    }

    void yesNoColumnsTakeOnlyZeroAndOne()
    {
        auto s = madeDatabase();
        // The bound false lands in an integer column as 0.
        QVERIFY(s->exec(u"INSERT INTO 销货单位 (是否追加, 是否删除) VALUES ($1, $2)"_s, { 1, false }));
        // A 2 is refused, and the failed insert leaves no row behind, so the table ends up with
        // only the first row, key 1.
        QVERIFY(!s->exec(u"INSERT INTO 销货单位 (是否追加) VALUES ($1)"_s, { 2 }));
        QCOMPARE(s->lastErrorKind(), pg::ErrorKind::Rejected);
        QCOMPARE(serverRows(*s, u"SELECT _rowkey, 是否追加, 是否删除 FROM 销货单位"_s), QStringList { u"1|1|0"_s });
    }

    // The first rows, key for key, as a new file has them.
    void firstRowsAsInANewFile()
    {
        // Both sides start new: the server through createSchema, and the file through open on an
        // empty temporary directory, which must report Created.
        auto s = madeDatabase();
        QTemporaryDir dir;
        data::Connection file;
        QCOMPARE(file.open(dir.path()), data::Connection::Result::Created);
        // For every table, all of its columns are read ordered by the key on both engines, and the
        // row strings must match one for one.
        for (const auto& t : data::tables()) {
            QStringList names;
            for (const auto& c : t.columns)
                names << data::detail::quoted(c.name);
            const QString sql = u"SELECT %1 FROM %2 ORDER BY %3"_s.arg(
                names.join(u", "_s), data::detail::quoted(t.name), data::detail::quoted(pg::keyColumn(t)));
            // The same column list, turned into server names for the server's query.
            QStringList serverSql = names;
            for (auto& n : serverSql)
                n = pg::serverName(n);
            const QStringList onServer = serverRows(*s,
                u"SELECT %1 FROM %2 ORDER BY %3"_s.arg(
                    serverSql.join(u", "_s), pg::quoted(t.name), pg::quoted(pg::keyColumn(t))));
            QCOMPARE(onServer, fileRows(file, sql));
        }
        // Known content, so that the loop above cannot pass just by comparing two empty tables.
        QCOMPARE(serverRows(*s, u"SELECT 资料类别 FROM zllb ORDER BY _rowkey"_s),
            (QStringList { u"业务员"_s, u"配件"_s, u"车身颜色"_s })); // not an empty comparison
        // usertable starts with exactly one row, at row version 1.
        QCOMPARE(serverRows(*s, u"SELECT _rowversion FROM usertable"_s), QStringList { u"1"_s });
    }

    // Chinese text sorts by pinyin on both engines; ASCII words without case twins or
    // punctuation sort the same too.
    void pinyinOrderAsInTheFile()
    {
        // The words mix Chinese, Chinese joined with ASCII, ASCII without case twins, digits, the
        // empty string, and prefixes such as 吉, 吉利 and 吉利汽车, so that both ordering and prefix
        // handling are tried.
        const QStringList words { u"在售"_s, u"已卖出"_s, u"奥迪"_s, u"宝马"_s, u"奔驰"_s, u"大众"_s, u"丰田"_s,
            u"本田"_s, u"长安"_s, u"重庆"_s, u"阿尔法"_s, u"比亚迪"_s, u"吉利"_s, u"中华"_s, u"红旗"_s, u"宝马X5"_s,
            u"宝马3系"_s, u"奥迪A4L"_s, u"大众Polo"_s, u"audi"_s, u"Benz"_s, u"X5"_s, u"q7"_s, u"2015"_s, u"3系"_s,
            u"Polo"_s, u"阿斯顿马丁"_s, u"别克"_s, u"雪佛兰"_s, u"雪铁龙"_s, u"a"_s, u""_s, u"吉"_s, u"吉利汽车"_s,
            u"沃尔沃"_s, u"五菱"_s, u"一汽"_s, u"ZOTYE"_s, u"众泰"_s };

        auto s = madeDatabase();
        QTemporaryDir dir;
        data::Connection file;
        QCOMPARE(file.open(dir.path()), data::Connection::Result::Created);
        // Each word goes into both engines as a bound parameter, all with the same zid, so only 名称
        // decides the order.
        for (const auto& w : words) {
            QVERIFY(s->exec(u"INSERT INTO zlmc (zid, 名称) VALUES (1, $1)"_s, { w }));
            data::detail::Statement st;
            QCOMPARE(sqlite3_prepare_v2(file.engine().sqlite()->handle(), "INSERT INTO zlmc (zid, 名称) VALUES (1, ?)",
                         -1, &st.st, nullptr),
                SQLITE_OK);
            data::detail::bindValue(st.st, 1, w);
            QCOMPARE(sqlite3_step(st.st), SQLITE_DONE);
        }
        const QStringList inFile = fileRows(file, u"SELECT 名称 FROM zlmc ORDER BY 名称"_s);
        const QStringList onServer = serverRows(*s, u"SELECT 名称 FROM zlmc ORDER BY 名称"_s);
        QCOMPARE(onServer, inFile);
        // The descending order must match too, not just the ascending one.
        QCOMPARE(serverRows(*s, u"SELECT 名称 FROM zlmc ORDER BY 名称 DESC"_s),
            fileRows(file, u"SELECT 名称 FROM zlmc ORDER BY 名称 DESC"_s));
        QVERIFY(inFile.indexOf(u"已卖出"_s) < inFile.indexOf(u"在售"_s)); // pinyin (yi < zai), not code points
    }

    // Where the server's ICU order is not the file's, for the statements that will
    // have to say more than ORDER BY: the file folds ASCII case (twins compare
    // equal), orders ASCII by code point, and puts Null first.
    void whereTheServerSortsOtherwise_data()
    {
        // The two words, the order the file gives them, and the order the server gives them. "="
        // means the file compares the two as equal.
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<QString>("onServer");
        QTest::newRow("case twins: equal in the file, lower case first on the server")
            << QStringList { u"ABC"_s, u"abc"_s } << u"="_s << u"abc<ABC"_s;
        QTest::newRow("punctuation: code point in the file, before digits on the server")
            << QStringList { u"1x"_s, u"_x"_s } << u"1x<_x"_s << u"_x<1x"_s;
        QTest::newRow("a tilde: after letters in the file, before them on the server")
            << QStringList { u"a"_s, u"~"_s } << u"a<~"_s << u"~<a"_s;
    }
    void whereTheServerSortsOtherwise()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, inFile);
        QFETCH(QString, onServer);
        auto s = madeDatabase();
        // compareText is the file's own text comparison, given UTF-8 bytes. Its sign is written as
        // "=" or as "smaller<larger". For example, ABC against abc gives 0, so "=".
        const auto cmp
            = [](const QString& a, const QString& b) { return data::Connection::compareText(a.toUtf8(), b.toUtf8()); };
        const int file = cmp(words[0], words[1]);
        QCOMPARE(file == 0 ? u"="_s : file < 0 ? words[0] + u'<' + words[1] : words[1] + u'<' + words[0], inFile);
        // The server sorts the two bound words with COLLATE pinyin, and the result is joined with
        // '<' to match the expected form, such as "abc<ABC".
        const QStringList sorted = serverRows(
            *s, u"SELECT w FROM (VALUES ($1), ($2)) v(w) ORDER BY w COLLATE pinyin"_s, { words[0], words[1] });
        QCOMPARE(sorted.join(u'<'), onServer);
    }

    void nullSortsLastOnTheServer()
    {
        auto s = madeDatabase();
        // Row 1 holds text and row 2 holds Null. The server orders them 1 then 2 ascending, while
        // the file gives 2 then 1.
        QVERIFY(s->exec(u"INSERT INTO zlmc (zid, 名称) VALUES (1, $1), (2, $2)"_s, { u"奥迪"_s, QVariant() }));
        QCOMPARE(serverRows(*s, u"SELECT zid FROM zlmc ORDER BY 名称"_s), (QStringList { u"1"_s, u"2"_s }));
        QTemporaryDir dir;
        data::Connection file;
        QCOMPARE(file.open(dir.path()), data::Connection::Result::Created);
        // The same two rows go into the file, this time as literal SQL.
        QVERIFY(file.exec(u"INSERT INTO zlmc (zid, 名称) VALUES (1, '奥迪'), (2, NULL)"_s));
        QCOMPARE(fileRows(file, u"SELECT zid FROM zlmc ORDER BY 名称"_s), (QStringList { u"2"_s, u"1"_s }));
    }

    // A database that holds anything else is refused and left exactly as it was.
    void otherTablesAreRefusedUntouched_data()
    {
        // Statements run on a fresh database before createSchema is called.
        QTest::addColumn<QStringList>("setup");
        QTest::newRow("a table of its own") << QStringList { u"CREATE TABLE kunden (nr integer, name text)"_s,
            u"INSERT INTO kunden VALUES (1, 'x')"_s };
        QTest::newRow("a table in another schema")
            << QStringList { u"CREATE SCHEMA lager"_s, u"CREATE TABLE lager.teile (nr integer)"_s };
        QTest::newRow("a view") << QStringList { u"CREATE VIEW heute AS SELECT now()"_s };
        // Even with cust and usertable present, one foreign table such as orders is enough to
        // refuse the database.
        QTest::newRow("a few of the program's names among others")
            << QStringList { u"CREATE TABLE cust (psid integer)"_s, u"CREATE TABLE usertable (name text)"_s,
                   u"CREATE TABLE orders (nr integer)"_s };
    }
    void otherTablesAreRefusedUntouched()
    {
        QFETCH(QStringList, setup);
        auto s = freshDatabase();
        for (const auto& sql : setup)
            QVERIFY2(s->exec(sql), qPrintable(s->lastError()));
        const QStringList before = snapshot(*s);
        QString message;
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::NotOurs);
        // The message must carry both sentences and the database's name.
        QVERIFY2(message.contains(u"不是本程序的数据库"_s) && message.contains(u"该数据库没有被改动"_s)
                && message.contains(s->database()),
            qPrintable(message));
        // An unchanged snapshot means no table, column, collation or row was added by the refusal.
        QCOMPARE(snapshot(*s), before);
    }

    // The program's tables of another layout, or with a part missing: refused, untouched.
    void anotherLayoutIsRefusedUntouched_data()
    {
        // Each row changes a made database in one way and names the reason the message must give.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("older layout") << u"UPDATE _schema SET version = 1"_s << u"资料结构版本为 1，本程序使用版本 4"_s;
        QTest::newRow("newer layout") << u"UPDATE _schema SET version = 5"_s << u"资料结构版本为 5，是较新版本的程序"_s;
        QTest::newRow("no layout record") << u"DROP TABLE _schema"_s << u"没有资料结构版本的记录"_s;
        QTest::newRow("a table missing") << u"DROP TABLE bktime"_s << u"缺少表“bktime”"_s;
        QTest::newRow("a column missing")
            << u"ALTER TABLE cust_sp DROP COLUMN 利润"_s << u"表“cust_sp”缺少字段“利润”"_s;
        QTest::newRow("no row version") << u"ALTER TABLE cust DROP COLUMN _rowversion"_s
                                        << u"表“cust”缺少字段“_rowversion”"_s;
    }
    void anotherLayoutIsRefusedUntouched()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        // The database is complete before the change, so the change is the only thing that differs
        // from a good layout.
        auto s = madeDatabase();
        QVERIFY2(s->exec(change), qPrintable(s->lastError()));
        const QStringList before = snapshot(*s);
        QString message;
        // A layout that does not match is told apart from a foreign database: it gives
        // OtherLayout, not NotOurs.
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::OtherLayout);
        QVERIFY2(message.contains(reason) && message.contains(u"该数据库没有被改动"_s), qPrintable(message));
        QCOMPARE(snapshot(*s), before);
    }

    // A database of the first layout (server layout 2), holding rows: the next start
    // adds the new columns, empty, and the new option category, in one go; every
    // row is as it was, and the layout then matches a new database's.
    void aFirstLayoutDatabaseIsUpgradedWithItsRowsUnchanged()
    {
        // A fresh database is brought to the first layout by the helper, which also runs these
        // statements so the old tables hold rows.
        auto s = freshDatabase();
        testing::makeFirstLayoutServer(*s,
            { u"INSERT INTO cust_sp (汽车状态, 名称, 购车日期, 购车价格, 汽车备注, 售价, 图片)"
              u" VALUES ('在售', '大众 帕萨特', '2023-05-02', 125000.5, '', 1234567, '\\x00ff')"_s,
                u"INSERT INTO cust_sp (汽车状态, 名称, 卖出价格) VALUES ('已卖出', '丰田 卡罗拉', 88000)"_s,
                u"UPDATE cust_sp SET 利润 = 6000.25 WHERE 名称 = '丰田 卡罗拉'"_s,
                u"INSERT INTO zllb (zid, 资料类别) VALUES (7, '自定类别')"_s,
                u"INSERT INTO 销货单位 (中文名称, 是否按客户) VALUES ('诚信车行', 1)"_s });
        // Reads every first-layout table by _rowversion and its old columns only, ordered by the
        // first old column. Because of this, the columns the upgrade adds cannot change the
        // result. zllb is left out because the upgrade adds a row to it, and that table is checked
        // on its own.
        const auto content = [&] {
            QStringList all;
            for (const auto& [table, columns] : testing::firstLayoutColumns()) {
                QStringList names { u"_rowversion"_s };
                for (const auto& c : columns)
                    names << pg::quoted(c);
                if (table != u"zllb"_s)
                    all << table
                        << serverRows(
                               *s, u"SELECT %1 FROM %2 ORDER BY 2"_s.arg(names.join(u", "_s), pg::quoted(table)));
            }
            return all;
        };
        // Taken before the upgrade, so any change to the old rows or to their versions shows up.
        const QStringList before = content();

        QString message;
        // Upgrading an existing database reports Present, not Created.
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::Present);
        QCOMPARE(content(), before);
        QCOMPARE(serverRows(*s, u"SELECT version FROM _schema"_s), QStringList { QString::number(pg::kLayoutVersion) });
        // zllb must hold keys 1 to 3 together with the user's row 7.
        QCOMPARE(serverRows(*s, u"SELECT zid || '|' || 资料类别 FROM zllb ORDER BY zid"_s),
            (QStringList { u"1|业务员"_s, u"2|配件"_s, u"3|车身颜色"_s, u"7|自定类别"_s }));
        // Every column added by any layout step must be Null in all of the old rows.
        for (const auto& step : data::layoutSteps())
            for (const auto& [table, column] : step.columns)
                QCOMPARE(serverRows(*s,
                             u"SELECT count(*) FROM %1 WHERE %2 IS NOT NULL"_s.arg(
                                 pg::quoted(table), pg::quoted(column.name))),
                    QStringList { u"0"_s });

        // The same columns, types and rules as a database made new.
        auto made = madeDatabase();
        // Compares name, type, collation and nullability, ordered by table and then column name,
        // so the position of columns and their defaults are not part of this comparison.
        const QString columns = u"SELECT table_name, column_name, data_type, collation_name, is_nullable"
                                u" FROM information_schema.columns WHERE table_schema = current_schema()"
                                u" ORDER BY 1, 2"_s;
        QCOMPARE(serverRows(*s, columns), serverRows(*made, columns));
        // A 51-character 车架号 is refused, which shows that the added column carries its length
        // rule. A 17-character one is then accepted together with 表显里程.
        QVERIFY(!s->exec(u"INSERT INTO cust_sp (车架号) VALUES ($1)"_s, { QString(51, u'A') }));
        QVERIFY2(
            s->exec(u"INSERT INTO cust_sp (车架号, 表显里程) VALUES ($1, $2)"_s, { u"LSVAM4187C2184847"_s, 12345 }),
            qPrintable(s->lastError()));

        // The next start finds the newest layout and changes nothing.
        const QStringList upgraded = snapshot(*s);
        // A further start must report Present and leave the snapshot exactly as it was after the
        // upgrade.
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::Present);
        QCOMPARE(snapshot(*s), upgraded);
    }

    // A second start finds the tables it made and leaves them (and their rows) alone,
    // also from another connection.
    void aSecondRunFindsItsOwnTables()
    {
        auto s = madeDatabase();
        // A row is added first, so that the row counts in the snapshot show whether later starts
        // leave it alone.
        QVERIFY(s->exec(u"INSERT INTO cust (客户名称) VALUES ($1)"_s, { u"德系"_s }));
        const QStringList before = snapshot(*s);
        QString message;
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::Present);
        pg::Server other;
        // A second connection to the same database, opened through conninfo with that database's
        // name.
        QVERIFY(other.open(server.conninfo(s->database())));
        QCOMPARE(pg::createSchema(other, &message), SchemaResult::Present);
        // Finding its own tables leaves the message empty.
        QVERIFY(message.isEmpty());
        QCOMPARE(snapshot(*s), before);
    }

    // Seats starting together on the empty database: one makes the tables, the others
    // wait for it and find them; the first rows are there once.
    void seatsStartingTogetherMakeTheTablesOnce()
    {
        // Only the database itself comes from freshDatabase. The four seats open their own
        // connections to it.
        auto first = freshDatabase();
        std::vector<std::unique_ptr<pg::Server>> seats;
        for (int i = 0; i < 4; ++i) {
            seats.push_back(std::make_unique<pg::Server>());
            QVERIFY(seats.back()->open(server.conninfo(first->database())));
        }
        // Each thread writes only to its own slot in results and messages, so the threads share no
        // written state.
        std::vector<SchemaResult> results(seats.size());
        std::vector<QString> messages(seats.size());
        {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < seats.size(); ++i)
                threads.emplace_back([&, i] { results[i] = pg::createSchema(*seats[i], &messages[i]); });
            for (auto& t : threads)
                t.join();
        }
        for (size_t i = 0; i < seats.size(); ++i)
            QVERIFY2(
                results[i] == SchemaResult::Created || results[i] == SchemaResult::Present, qPrintable(messages[i]));
        // Exactly one seat makes the tables, and the three others must report Present.
        QCOMPARE(std::count(results.begin(), results.end(), SchemaResult::Created), 1);
        // Three rows in zllb and one in usertable show that the first rows were not added more
        // than once.
        QCOMPARE(serverRows(*first, u"SELECT count(*) FROM zllb"_s), QStringList { u"3"_s });
        QCOMPARE(serverRows(*first, u"SELECT count(*) FROM usertable"_s), QStringList { u"1"_s });
    }

    // A database this user may only read: nothing is made, the message says why.
    void aReadOnlyDatabaseFailsWithItsReason()
    {
        auto s = freshDatabase();
        // From here on, every transaction in this session is read-only, including any that
        // createSchema starts.
        QVERIFY(s->exec(u"SET default_transaction_read_only = on"_s));
        QString message;
        QCOMPARE(pg::createSchema(*s, &message), SchemaResult::Failed);
        QVERIFY2(message.contains(u"只允许查看"_s), qPrintable(message));
        // The setting is switched back off before the snapshot is taken.
        QVERIFY(s->exec(u"SET default_transaction_read_only = off"_s));
        // An empty snapshot means no column in any non-system schema, no pinyin collation and no
        // table at all.
        QCOMPARE(snapshot(*s), QStringList {});
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestServerSchema)
#include "test_pgschema.moc"
