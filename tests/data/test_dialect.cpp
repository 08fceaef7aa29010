// The dialect of each engine: the fragments a statement is composed of, as text,
// without a database (what they do to rows is held by the stores' tests on both
// engines), and the server's numbering of parameters.
#include "data/sqliteengine.h"
#include "pg/pgengine.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Two data-driven cases with no database: fragments compares the text each engine's dialect
// methods build against fixed strings, and numbered checks how the server engine rewrites
// parameter markers.
class TestDialect : public QObject {
    Q_OBJECT
private slots:
    // Each row: a fragment as each engine writes it, and what it must read.
    void fragments_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fileWanted");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("serverWanted");

        // Both engines are built without a connection, and only their text-building methods are
        // called on them.
        data::SqliteEngine f;
        pg::PgEngine s;
        // row adds one data row in the column order declared above: the file engine's fragment and
        // its expected text, then the server's fragment and its expected text.
        const auto row
            = [](const char* name, const QString& file, const QString& fileWanted, const QString& server,
                  const QString& serverWanted) { QTest::newRow(name) << file << fileWanted << server << serverWanted; };
        // A qualified name in Chinese shows that the server wraps the whole expression, dot
        // included.
        const QString c = u"Cust_sp.客户名称"_s;
        // The server makes equality ignore letter case by lowering both sides under the "C"
        // collation, while the file engine leaves a plain =. The same holds for a literal on the
        // right, as the next row shows.
        row("textEquals, parameter", f.textEquals(c, u":brand"_s), u"Cust_sp.客户名称 = :brand"_s,
            s.textEquals(c, u":brand"_s), u"lower(Cust_sp.客户名称 COLLATE \"C\") = lower(:brand COLLATE \"C\")"_s);
        row("textEquals, literal", f.textEquals(u"汽车状态"_s, u"'已卖出'"_s), u"汽车状态 = '已卖出'"_s,
            s.textEquals(u"汽车状态"_s, u"'已卖出'"_s),
            u"lower(汽车状态 COLLATE \"C\") = lower('已卖出' COLLATE \"C\")"_s);
        // ESCAPE '' gives the server's ILIKE no escape character, so a backslash in the pattern
        // matches itself.
        row("likeNoCase", f.likeNoCase(u"名称"_s, u":pattern"_s), u"名称 like :pattern"_s,
            s.likeNoCase(u"名称"_s, u":pattern"_s), u"名称 ILIKE :pattern COLLATE \"C\" ESCAPE ''"_s);
        // The server adds NULLS FIRST to an ascending order and NULLS LAST to a descending one,
        // which places nulls where SQLite puts them by default.
        row("orderBy", f.orderBy(u"id"_s), u"id"_s, s.orderBy(u"id"_s), u"id NULLS FIRST"_s);
        row("orderBy, descending", f.orderBy(u"购车日期"_s, true), u"购车日期 DESC"_s, s.orderBy(u"购车日期"_s, true),
            u"购车日期 DESC NULLS LAST"_s);
        // For text, the server sorts the lowered value with the collation named pinyin, while the
        // file engine returns the column as written.
        row("orderByText", f.orderByText(u"用户"_s), u"用户"_s, s.orderByText(u"用户"_s),
            u"lower(用户 COLLATE \"C\") COLLATE pinyin NULLS FIRST"_s);
        row("orderByText, descending", f.orderByText(u"汽车状态"_s, true), u"汽车状态 DESC"_s,
            s.orderByText(u"汽车状态"_s, true), u"lower(汽车状态 COLLATE \"C\") COLLATE pinyin DESC NULLS LAST"_s);
        // The server groups on the same lowered expression that textEquals compares, so rows it
        // calls equal fall into one group.
        row("groupKey", f.groupKey(u"ZLMC.名称"_s), u"ZLMC.名称"_s, s.groupKey(u"ZLMC.名称"_s),
            u"lower(ZLMC.名称 COLLATE \"C\")"_s);
        // On the server, the value is taken from the row with the smallest psid in each group. The
        // file engine returns the bare column.
        row("firstByKey", f.firstByKey(u"客户名称"_s, u"psid"_s), u"客户名称"_s, s.firstByKey(u"客户名称"_s, u"psid"_s),
            u"(array_agg(客户名称 ORDER BY psid))[1]"_s);
        // The file engine returns empty text. The server returns a RETURNING clause with the
        // table's key column, which is psid for cust.
        row("insertReturningKey", f.insertReturningKey(u"cust"_s), QString(), s.insertReturningKey(u"cust"_s),
            u"RETURNING \"psid\""_s);
        // The table is matched regardless of letter case, so CUST_SP still finds its key column
        // id.
        row("insertReturningKey, table named in other case", f.insertReturningKey(u"CUST_SP"_s), QString(),
            s.insertReturningKey(u"CUST_SP"_s), u"RETURNING \"id\""_s);
        // A table the engine does not know gives empty text on both engines, so appending the
        // result adds nothing.
        row("insertReturningKey, no table of the program", f.insertReturningKey(u"elsewhere"_s), QString(),
            s.insertReturningKey(u"elsewhere"_s), QString());
    }
    void fragments()
    {
        QFETCH(QString, file);
        QFETCH(QString, fileWanted);
        QFETCH(QString, server);
        QFETCH(QString, serverWanted);
        QCOMPARE(file, fileWanted);
        QCOMPARE(server, serverWanted);
    }

    // :name and ? become $1, $2 … (one number per name, letter case kept), outside
    // literals, quoted names and comments; a cast stays; nothing else changes.
    void numbered_data()
    {
        // Each row holds the input SQL, the server's rewritten text, and the names in the order of
        // their numbers. A positional ? adds an empty name.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("names");
        // :id and :ID are numbered apart because letter case is kept, and the second :id reuses
        // $1. Four markers therefore give three numbers and three names.
        QTest::newRow("named, one used twice")
            << u"select * from cust where psid=:id or fatherid=:ID or 客户名称=:name or psid=:id"_s
            << u"select * from cust where psid=$1 or fatherid=$2 or 客户名称=$3 or psid=$1"_s
            << QStringList { u"id"_s, u"ID"_s, u"name"_s };
        QTest::newRow("positional") << u"update t set a = ?, b = ? where k = ?"_s
                                    << u"update t set a = $1, b = $2 where k = $3"_s
                                    << QStringList { QString(), QString(), QString() };
        // Markers inside single-quoted literals, double-quoted names, a line comment up to its
        // newline and a block comment are left alone. Only :y becomes $1.
        QTest::newRow("literals, quoted names and comments stay")
            << u"select ':x', \"a:b\", '?' -- :c ?\nfrom t /* :d */ where c like 'like ?' and d = :y;"_s
            << u"select ':x', \"a:b\", '?' -- :c ?\nfrom t /* :d */ where c like 'like ?' and d = $1;"_s
            << QStringList { u"y"_s };
        // The double colon of a cast is not read as a parameter, whether it follows a column or a
        // parenthesised parameter.
        QTest::newRow("a cast is no parameter")
            << u"select a::text, (:p)::int from t"_s << u"select a::text, ($1)::int from t"_s << QStringList { u"p"_s };
        QTest::newRow("like, order and equality as written")
            << u"where a like :p order by b"_s << u"where a like $1 order by b"_s << QStringList { u"p"_s };
    }
    // numbered is static, and its second argument receives the names listed by their number.
    void numbered()
    {
        QFETCH(QString, sql);
        QFETCH(QString, server);
        QFETCH(QStringList, names);
        QStringList got;
        QCOMPARE(pg::PgEngine::numbered(sql, &got), server);
        QCOMPARE(got, names);
    }
};

QTEST_GUILESS_MAIN(TestDialect)
#include "test_dialect.moc"
