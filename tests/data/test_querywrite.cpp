// What the dataset writes back, on both engines: money in ten-thousandths, which
// statements can be written to and into which table, and new rows nothing was put
// into.
#include "support/enginefixture.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using data::Query;

// Runs every test once per engine row. db is set up by init and released by cleanup, so each test
// starts over.
class TestQueryWrite : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;
    data::Connection* cnn() { return &db->connection(); }

    // Adds brand keys 1, 2 and 7 and cars 1 to 4, with no prices or dates.
    void addBrandsAndCars()
    {
        QVERIFY(db->exec(
            u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系'), (2, 1, '大众'), (7, 0, '丰田')"_s));
        QVERIFY(db->exec(u"insert into cust_sp (id, 汽车状态, 客户名称, 名称) values "
                         "(1, '已卖出', '大众', '宝马525Li'), (2, '在售', '大众', '奥迪A4L'), "
                         "(3, '已卖出', '丰田', '大众迈腾'), (4, '在售', '丰田', '丰田汉兰达')"_s));
    }
    QString tool(const QString& sql) { return db->look(sql); }
    // Every row of the tables a statement could write to, as another program reads them.
    QString everything()
    {
        // Concatenates all three tables a statement could write to. A before-and-after comparison
        // therefore catches a write to any of them.
        return tool(u"select * from cust_sp order by id"_s) + tool(u"select * from cust order by psid"_s)
            + tool(u"select * from 销货单位"_s);
    }

private slots:
    void initTestCase_data() { testing::addEngineRows(); }
    void init() { ENGINE_DATABASE_FOR_ROW(db); }
    void cleanup() { db.reset(); }

    // --- money -------------------------------------------------------------------

    void moneyIsStoredInTenThousandths_data()
    {
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QString>("stored"); // as another program reads it; "!" = refused
        QTest::addColumn<double>("back"); // what the dataset reads back, exactly
        // A value is multiplied by 10000 and stored as a whole number: 0.1 becomes 1000.
        QTest::newRow("tenth") << QVariant(0.1) << u"1000"_s << 0.1;
        QTest::newRow("tenth typed") << QVariant(u"0.1"_s) << u"1000"_s << 0.1;
        QTest::newRow("four decimals") << QVariant(12345.6789) << u"123456789"_s << 12345.6789;
        QTest::newRow("negative") << QVariant(-35.5) << u"-355000"_s << -35.5;
        QTest::newRow("negative typed with blanks") << QVariant(u" -35.5 "_s) << u"-355000"_s << -35.5;
        QTest::newRow("ten thousand million") << QVariant(1e10) << u"100000000000000"_s << 1e10;
        // 9e14 × 10000 = 9e18, which is still below the largest 64-bit integer, about 9.22e18.
        // This is the bound a money value may reach.
        QTest::newRow("largest money") << QVariant(9e14) << u"9000000000000000000"_s << 9e14;
        QTest::newRow("smallest money") << QVariant(-9e14) << u"-9000000000000000000"_s << -9e14;
        QTest::newRow("zero") << QVariant(0.0) << u"0"_s << 0.0;
        // 0.57 * 10000 is 5699.999… in binary: rounded, not cut off.
        QTest::newRow("binary tail below") << QVariant(0.57) << u"5700"_s << 0.57;
        QTest::newRow("binary tail below typed") << QVariant(u"19.99"_s) << u"199900"_s << 19.99;
        // 1.23456 × 10000 = 12345.6, which rounds to 12346 and reads back as 1.2346.
        QTest::newRow("fifth decimal rounds up") << QVariant(1.23456) << u"12346"_s << 1.2346;
        QTest::newRow("fifth decimal rounds down") << QVariant(2.00004) << u"20000"_s << 2.0;
        // A half-way value, 12345.5, goes to 12346, and -12345.5 goes to -12346. Halves round away
        // from zero, not to the even neighbour.
        QTest::newRow("half rounds away from zero") << QVariant(1.23455) << u"12346"_s << 1.2346;
        QTest::newRow("negative half rounds away from zero") << QVariant(-1.23455) << u"-12346"_s << -1.2346;
        // 0.00005 × 10000 = 0.5, which rounds up to 1 and reads back as 0.0001.
        QTest::newRow("smallest half") << QVariant(0.00005) << u"1"_s << 0.0001;
        QTest::newRow("whole number") << QVariant(7) << u"70000"_s << 7.0;
        // back is not read when stored is empty; the value must come back as Null instead.
        QTest::newRow("empty is Null") << QVariant(u""_s) << u""_s << 0.0;
        QTest::newRow("not a number") << QVariant(u"十万"_s) << u"!"_s << 0.0;
        // 1e15 × 10000 = 1e19, which is past the 9e18 bound, so it is refused.
        QTest::newRow("beyond what the column holds") << QVariant(u"1e15"_s) << u"!"_s << 0.0;
        // Even a tenth above 9e14 is refused; the bound is not rounded down to fit.
        QTest::newRow("just beyond the bound") << QVariant(900000000000000.1) << u"!"_s << 0.0;
        QTest::newRow("huge negative") << QVariant(-1e308) << u"!"_s << 0.0;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << u"!"_s << 0.0;
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << u"!"_s << 0.0;
        // 9007199254740993 is 2^53 + 1, which no double holds exactly. It is refused instead of
        // being stored rounded.
        QTest::newRow("beyond exact doubles") << QVariant(u"9007199254740993"_s) << u"!"_s << 0.0;
    }
    void moneyIsStoredInTenThousandths()
    {
        QFETCH(QVariant, typed);
        QFETCH(QString, stored);
        QFETCH(double, back);
        Query q(cnn());
        q.setSql({ u"select * from cust_sp"_s });
        QVERIFY(q.open());

        // A new row (INSERT) into 售价, then the same row changed (UPDATE) in 金额.
        QVERIFY(q.append());
        QVERIFY(q.setValue(u"名称"_s, u"迈腾"_s));
        QVERIFY(q.setValue(u"售价"_s, typed));
        // A refused value on a new row leaves the dataset in Insert, the row unstored and the
        // table empty.
        if (stored == u"!"_s) {
            QVERIFY(!q.post());
            QVERIFY2(q.lastError().contains(u"售价"_s), qPrintable(q.lastError()));
            QCOMPARE(q.state(), Query::Insert);
            QCOMPARE(tool(u"select count(*) from cust_sp"_s), u"0"_s);
            return;
        }
        QVERIFY2(q.post(), qPrintable(q.lastError()));
        // rowKey is the stored row's key, used to find the same row again with the tool.
        const qint64 key = q.rowKey();
        QVERIFY(key > 0);
        // The row is stored now, so this change is written by an UPDATE instead of an INSERT.
        QVERIFY(q.setValue(u"金额"_s, typed));
        QVERIFY2(q.post(), qPrintable(q.lastError()));

        for (const auto& column : { u"售价"_s, u"金额"_s }) {
            // Both columns must hold the same integer text, whichever statement wrote them.
            QCOMPARE(tool(u"select %1 from cust_sp where id=%2"_s.arg(column).arg(key)), stored);
            // The file keeps the type of each value: a whole number, never a real.
            if (!db->onServer() && !stored.isEmpty())
                QCOMPARE(tool(u"select typeof(%1) from cust_sp where id=%2"_s.arg(column).arg(key)), u"integer"_s);
        }

        // Read back exactly, by this dataset and by a fresh one.
        Query fresh(cnn());
        fresh.setSql({ u"select * from cust_sp"_s });
        QVERIFY(fresh.open());
        // Both q's buffer after post and a fresh read must give a double equal to back. The
        // comparison is exact, with no tolerance.
        for (const Query* r : { &q, &fresh }) {
            for (const auto& column : { u"售价"_s, u"金额"_s }) {
                const QVariant v = r->value(column);
                if (stored.isEmpty()) {
                    QVERIFY(v.isNull());
                    continue;
                }
                QCOMPARE(v.typeId(), QMetaType::Double);
                QVERIFY2(v.toDouble() == back, qPrintable(QString::number(v.toDouble(), 'g', 17)));
            }
        }
    }

    // Storing a money value that did not change writes nothing (the stored integer and
    // the double read back count as the same value).
    void unchangedMoneyIsNotWrittenAgain()
    {
        // 5700 is 0.57 in ten-thousandths.
        QVERIFY(db->exec(u"insert into cust (psid, FatherId, 客户名称, 已收金额) values (1, 0, '德系', 5700)"_s));
        // writes counts updates of cust: the trigger adds one for each row updated.
        QVERIFY(db->exec(u"create table writes (n integer)"_s));
        QVERIFY(db->exec(u"insert into writes values (0)"_s));
        if (db->onServer()) {
            // On the server, the trigger calls a plpgsql function; on the file engine, the trigger
            // body is written inline.
            QVERIFY(db->exec(u"create function counted() returns trigger language plpgsql as "
                             "'begin update writes set n = n + 1; return new; end'"_s));
            QVERIFY(db->exec(u"create trigger counted after update on cust for each row execute function counted()"_s));
        } else {
            QVERIFY(db->exec(u"create trigger counted after update on cust begin update writes set n = n + 1; end"_s));
        }
        Query q(cnn());
        q.setSql({ u"select * from cust"_s });
        QVERIFY(q.open());
        QCOMPARE(q.value(u"已收金额"_s).toDouble(), 0.57);
        // Setting the value it already has, and Null on a column that is already Null, leaves
        // nothing to write, so post issues no UPDATE and n stays 0.
        QVERIFY(q.setValue(u"已收金额"_s, q.value(u"已收金额"_s)));
        QVERIFY(q.setValue(u"欠款金额"_s, QVariant()));
        QVERIFY(q.post());
        QCOMPARE(tool(u"select n from writes"_s), u"0"_s);
        // "0.58" becomes 5800, which is a real change: exactly one update runs.
        QVERIFY(q.setValue(u"已收金额"_s, u"0.58"_s));
        QVERIFY(q.post());
        QCOMPARE(tool(u"select n, (select 已收金额 from cust) from writes"_s), u"1|5800"_s);
    }

    // --- which statements write back where ---------------------------------------

    void writableStatements_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("table"); // what tableName() says; empty = not writable
        QTest::addColumn<QString>("column"); // written through the dataset when writable

        // Leaving table and column out marks a statement as not writable.
        const auto row = [](const char* name, const QStringList& lines, const QString& table = {},
                             const QString& column = {}) { QTest::newRow(name) << lines << table << column; };
        row("plain", { u"select * from cust_sp"_s }, u"cust_sp"_s, u"名称"_s);
        row("where and order", { u"select * from cust_sp where 汽车状态='在售' order by id desc"_s }, u"cust_sp"_s,
            u"名称"_s);
        row("lines and upper case", { u"SELECT 客户名称, FatherId"_s, u"FROM cust"_s, u"WHERE psid > 0"_s }, u"cust"_s,
            u"客户名称"_s);
        row("some columns", { u"select 名称 from cust_sp order by id"_s }, u"cust_sp"_s, u"名称"_s);
        row("quoted name", { u"select * from \"cust_sp\" where id > 1"_s }, u"cust_sp"_s, u"名称"_s);
        // Square brackets are the file engine's quoting, so the test skips this row on the server.
        row("bracketed name", { u"select * from [cust_sp] where id > 1"_s }, u"cust_sp"_s, u"名称"_s);
        row("Chinese name", { u"select * from 销货单位"_s }, u"销货单位"_s, u"中文名称"_s);
        // An alias still resolves to cust_sp as the table to write to.
        row("table alias", { u"select s.* from cust_sp s where s.id > 1"_s }, u"cust_sp"_s, u"名称"_s);
        // A subquery inside WHERE leaves one table in FROM, so the result stays writable.
        row("subquery in where",
            { u"select * from cust_sp"_s, u"where 客户名称 in (select 客户名称 from cust where FatherId=1)"_s },
            u"cust_sp"_s, u"名称"_s);
        // These rows cover DISTINCT, joins of either kind, a subquery in FROM, GROUP BY and
        // aggregates. None of their rows maps to a single stored row.
        row("distinct", { u"select distinct 客户名称 from cust_sp"_s });
        row("distinct upper case", { u"SELECT DISTINCT 客户名称 FROM cust_sp"_s });
        row("distinct on its own line", { u"select"_s, u"distinct 客户名称"_s, u"from cust_sp"_s });
        row("comma join", { u"select * from cust_sp, cust where cust_sp.客户名称 = cust.客户名称"_s });
        row("join", { u"select * from cust_sp join cust on cust_sp.客户名称 = cust.客户名称"_s });
        row("inner join on the next line",
            { u"select 名称, FatherId from cust_sp"_s, u"inner join cust on cust_sp.客户名称 = cust.客户名称"_s });
        row("left join", { u"select * from cust_sp left join cust on cust_sp.客户名称 = cust.客户名称"_s });
        row("join with aliases",
            { u"select s.名称, b.FatherId from cust_sp s join cust b on s.客户名称 = b.客户名称"_s });
        row("comma join with aliases",
            { u"select s.名称, b.FatherId from cust_sp s, cust b where s.客户名称 = b.客户名称"_s });
        row("subquery in from", { u"select * from (select * from cust_sp where id > 1) as s"_s });
        row("group by", { u"select 客户名称, count(*) from cust_sp group by 客户名称"_s });
        row("count", { u"select count(*) as n from cust_sp"_s, u"where id > 1"_s });
        row("sum on its own line", { u"SELECT"_s, u"SUM (购车价格)"_s, u"FROM cust_sp"_s });
        // An aggregate only inside a subquery leaves the outer select writable.
        row("aggregate only in a subquery",
            { u"select * from cust_sp"_s, u"where id = (select max(id) from cust_sp)"_s }, u"cust_sp"_s, u"名称"_s);
        // Only the statement's own words count: not those of a comment or a literal.
        row("comment before the select", { u"-- 每辆车"_s, u"select * from cust_sp"_s }, u"cust_sp"_s, u"名称"_s);
        row("join in a comment", { u"select * from cust_sp -- join cust"_s, u"where id > 0"_s }, u"cust_sp"_s,
            u"名称"_s);
        row("group by in a literal", { u"select * from cust_sp where 名称 <> 'x group by y, cust'"_s }, u"cust_sp"_s,
            u"名称"_s);
        // The comment is skipped, so the DISTINCT after it still counts.
        row("distinct after a comment", { u"select /* 品牌 */ distinct 客户名称 from cust_sp"_s });
    }
    void writableStatements()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, table);
        QFETCH(QString, column);
        if (db->onServer() && lines.join(u' ').contains(u'['))
            QSKIP("a name in brackets is the file engine's own quoting");
        addBrandsAndCars();
        Query q(cnn());
        q.setSql(lines);
        QVERIFY2(q.open(), qPrintable(q.lastError()));
        // Writability and the table name must agree: a writable statement names its table, and any
        // other names none.
        QCOMPARE(q.isWritable(), !table.isEmpty());
        QCOMPARE(q.tableName(), table);
        const int rows = q.rowCount();
        const QString before = everything();

        if (table.isEmpty()) {
            // The first column may be typed into, but post is refused with the fixed message,
            // cancel drops the value and remove is refused. Afterwards all three tables are
            // unchanged.
            QVERIFY(q.setValue(q.columns().first(), u"改过"_s));
            QVERIFY(!q.post());
            QCOMPARE(q.lastError(), u"这个数据集不能保存修改。"_s);
            q.cancel();
            QVERIFY(!q.remove());
            QCOMPARE(everything(), before);
            return;
        }
        // The write lands in that table, on the row the dataset stands on, and nowhere else.
        const qint64 key = q.rowKey();
        QVERIFY(q.setValue(column, u"改过"_s));
        QVERIFY2(q.post(), qPrintable(q.lastError()));
        QCOMPARE(q.value(column).toString(), u"改过"_s);
        // 销货单位 has no rows, so typing into the empty result adds a row and the count becomes 1.
        // Any other statement keeps its count.
        QCOMPARE(q.rowCount(), rows == 0 ? 1 : rows);
        const QString where = u" where \"%1\" = '改过'"_s.arg(column);
        QCOMPARE(tool(u"select count(*) from \"%1\""_s.arg(table) + where), u"1"_s);
        // key is 0 when there was no row to stand on, so there is no earlier key to compare.
        if (key != 0)
            QCOMPARE(tool(u"select %1 from \"%2\""_s.arg(db->engine().keyColumn(table), table) + where),
                QString::number(key));
        // Counting '改过' across all three tables must give 1: the write reached only the intended
        // row.
        QCOMPARE(tool(u"select (select count(*) from cust_sp where 名称 = '改过' or 客户名称 = '改过')"
                      " + (select count(*) from cust where 客户名称 = '改过')"
                      " + (select count(*) from 销货单位 where 中文名称 = '改过')"_s),
            u"1"_s); // one write in all
        // remove deletes the stored row from that same table.
        QVERIFY(q.remove());
        QCOMPARE(tool(u"select count(*) from \"%1\""_s.arg(table) + where), u"0"_s);
    }

    // --- new rows nothing was put into -----------------------------------------------

    void blankNewRows_data()
    {
        QTest::addColumn<QString>("column"); // empty = nothing set at all
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("stored");
        // A new row counts as blank while every value is Null or only whitespace.
        QTest::newRow("nothing put in") << QString() << QVariant() << false;
        QTest::newRow("Null") << u"名称"_s << QVariant() << false;
        QTest::newRow("empty text") << u"名称"_s << QVariant(u""_s) << false;
        QTest::newRow("blanks") << u"车主名称"_s << QVariant(u"  "_s) << false;
        QTest::newRow("tab and line break") << u"汽车备注"_s << QVariant(u"\t\r\n"_s) << false;
        // U+3000, the full-width blank, counts as whitespace too.
        QTest::newRow("full-width blank") << u"车主名称"_s << QVariant(u"\u3000"_s) << false;
        QTest::newRow("blank amount") << u"购车价格"_s << QVariant(u" "_s) << false;
        QTest::newRow("a letter") << u"名称"_s << QVariant(u"a"_s) << true;
        // Text "0" and the number zero are real values, so such rows are stored.
        QTest::newRow("text zero") << u"名称"_s << QVariant(u"0"_s) << true;
        QTest::newRow("number zero") << u"购车价格"_s << QVariant(0.0) << true;
        QTest::newRow("a date") << u"购车日期"_s << QVariant(QDate(2024, 3, 5)) << true;
    }
    void blankNewRows()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, stored);
        addBrandsAndCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        // The dataset stands on row 1 when appending, yet a stored row ends up at index 4. A
        // dropped row leaves the dataset on the last row, index 3.
        QVERIFY(q.moveTo(1));
        QVERIFY(q.append());
        QVERIFY(q.isBlankNewRow());
        if (!column.isEmpty())
            QVERIFY(q.setValue(column, value));
        // Blank values from several fields together are still nothing.
        if (!stored)
            QVERIFY(q.setValue(u"客户备注"_s, u" "_s));
        // Whitespace in 客户备注 alongside the tested field still leaves a blank row blank.
        QCOMPARE(q.isBlankNewRow(), !stored);
        QVERIFY2(q.post(), qPrintable(q.lastError()));
        QCOMPARE(q.state(), Query::Browse);
        if (stored) {
            QCOMPARE(q.rowCount(), 5);
            QCOMPARE(q.currentRow(), 4);
            // Cars 1 to 4 exist, so the first stored new car gets key 5.
            QCOMPARE(q.rowKey(), 5);
            QCOMPARE(tool(u"select count(*) from cust_sp"_s), u"5"_s);
            return;
        }
        QCOMPARE(q.rowCount(), 4);
        QCOMPARE(q.currentRow(), 3);
        QCOMPARE(q.value(u"id"_s).toLongLong(), 4);
        QCOMPARE(tool(u"select count(*) from cust_sp"_s), u"4"_s);
        // Never stored: the next car still gets number 5.
        QVERIFY(q.append());
        QVERIFY(q.setValue(u"名称"_s, u"迈腾"_s));
        QVERIFY2(q.post(), qPrintable(q.lastError()));
        // The dropped row took no number, so the next car still gets 5.
        QCOMPARE(q.rowKey(), 5);
    }

    void anExistingRowEmptiedIsStored()
    {
        addBrandsAndCars();
        Query q(cnn());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.setValue(u"名称"_s, u""_s));
        QVERIFY(q.setValue(u"汽车状态"_s, QVariant()));
        // Only new rows can be blank. Emptying an existing row is a real change and is stored.
        QVERIFY(!q.isBlankNewRow());
        QVERIFY(q.post());
        QCOMPARE(q.rowCount(), 4);
        // '' and Null stay apart: 名称 reads back as quoted empty text, and 汽车状态 reads back as NULL.
        QCOMPARE(
            tool(
                u"select coalesce('''' || 名称 || '''', 'NULL'), coalesce(汽车状态, 'NULL') from cust_sp where id=1"_s),
            u"''|NULL"_s);
    }

    void detailRowWithOnlyTheMastersKeyIsDropped()
    {
        Query cats(cnn());
        cats.setSql({ u"select * from zllb order by zid"_s });
        QVERIFY(cats.open());
        QVERIFY(cats.moveTo(1)); // 配件, zid 2
        Query entries(cnn());
        entries.setSql({ u"select * from zlmc where zid=:zid"_s });
        entries.setMaster(&cats);
        QVERIFY(entries.open());

        QVERIFY(entries.append());
        // append copies the master's zid 2 into the new row. That makes it modified, but the key
        // alone does not make it non-blank.
        QCOMPARE(entries.value(u"zid"_s).toLongLong(), 2);
        QVERIFY(entries.isModified());
        QVERIFY(entries.isBlankNewRow());
        // post drops the blank row and stores nothing, so rowCount stays 0.
        QVERIFY(entries.post());
        QCOMPARE(entries.rowCount(), 0);
        QCOMPARE(tool(u"select count(*) from zlmc"_s), u"0"_s);

        // With a blank name as well: still nothing.
        QVERIFY(entries.append());
        QVERIFY(entries.setValue(u"名称"_s, u" "_s));
        QVERIFY(entries.post());
        QCOMPARE(tool(u"select count(*) from zlmc"_s), u"0"_s);

        // One real value: stored with the master's key.
        QVERIFY(entries.append());
        QVERIFY(entries.setValue(u"名称"_s, u"轮胎"_s));
        QVERIFY(entries.post());
        // One real value is enough: the row is stored with the master's zid.
        QCOMPARE(entries.rowCount(), 1);
        QCOMPARE(tool(u"select zid, 名称 from zlmc"_s), u"2|轮胎"_s);

        // Moving the master leaves a blank detail row the same way.
        QVERIFY(entries.append());
        // Moving the master drops the blank detail row instead of storing it, so the table still
        // holds one entry.
        QVERIFY(cats.moveTo(0));
        QCOMPARE(tool(u"select count(*) from zlmc"_s), u"1"_s);
    }
};

QTEST_GUILESS_MAIN(TestQueryWrite)
#include "test_querywrite.moc"
