// The data layer over a real PostgreSQL server through the engine seam: the
// statements as the program writes them reach the server translated, and the
// dataset and a store work on the server as they do on the file.
#include "data/backuprecordstore.h"
#include "data/brandstore.h"
#include "data/connection.h"
#include "data/optionliststore.h"
#include "data/photostore.h"
#include "data/query.h"
#include "data/settingsstore.h"
#include "data/transaction.h"
#include "data/userstore.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "support/pgserver.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPgEngine : public QObject {
    Q_OBJECT

    testing::PgServer server;
    int databases = 0;

    // A connection whose statements go to a new database with the program's tables.
    std::unique_ptr<data::Connection> freshConnection()
    {
        const QString info = server.createDatabase(u"engine%1"_s.arg(++databases));
        if (info.isEmpty())
            qFatal("cannot make a database: %s", qPrintable(server.error()));
        auto engine = std::make_unique<pg::PgEngine>();
        if (!engine->open(info))
            qFatal("cannot connect: %s", qPrintable(engine->lastError()));
        QString message;
        if (pg::createSchema(engine->server(), &message) != pg::SchemaResult::Created)
            qFatal("cannot make the tables: %s", qPrintable(message));
        auto c = std::make_unique<data::Connection>();
        c->useEngine(std::move(engine));
        return c;
    }

    static QStringList column(data::Query& q, int col)
    {
        QStringList out;
        for (int r = 0; r < q.rowCount(); ++r)
            out << q.value(r, col).toString();
        return out;
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    void statementsAreTranslated_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("named, one used twice")
            << u"select * from cust where psid=:id or fatherid=:ID or 客户名称=:name"_s
            << u"select * from cust where psid=$1 or fatherid=$2 or lower(客户名称 COLLATE \"C\")=lower($3 COLLATE \"C\")"_s
            << QStringList { u"id"_s, u"ID"_s, u"name"_s };
        QTest::newRow("the same name twice")
            << u"where a=:x or b=:x"_s << u"where a=$1 or b=$1"_s << QStringList { u"x"_s };
        QTest::newRow("positional") << u"update t set a = ?, b = ? where k = ?"_s
                                    << u"update t set a = $1, b = $2 where k = $3"_s
                                    << QStringList { QString(), QString(), QString() };
        QTest::newRow("literals and quoted names stay")
            << u"select ':x', \"a:b\", '?' from t where c like 'like ?' and d = :y"_s
            << u"select ':x', \"a:b\", '?' from t where c ILIKE 'like ?' COLLATE \"C\" ESCAPE '' and d = $1"_s
            << QStringList { u"y"_s };
        QTest::newRow("a cast is no parameter")
            << u"select a::text from t"_s << u"select a::text from t"_s << QStringList {};
        QTest::newRow("like only as a word")
            << u"where unlikely LIKE :p or like_it = 1 or (x like :p)"_s
            << u"where unlikely ILIKE $1 COLLATE \"C\" ESCAPE '' or like_it = 1 or (x ILIKE $1 COLLATE \"C\" ESCAPE '')"_s
            << QStringList { u"p"_s };
        // A pattern of one value matches as on the file: ASCII letters without case,
        // no escape character. Patterns built by an expression or with their own
        // ESCAPE are left as written.
        QTest::newRow("like ? at the end")
            << u"where a like ?"_s << u"where a ILIKE $1 COLLATE \"C\" ESCAPE ''"_s << QStringList { QString() };
        QTest::newRow("not like, then a comma")
            << u"select a not like :p, b"_s << u"select a not ILIKE $1 COLLATE \"C\" ESCAPE '', b"_s
            << QStringList { u"p"_s };
        QTest::newRow("pattern built by an expression")
            << u"where a like '%' || :p || '%'"_s << u"where a ILIKE '%' || $1 || '%'"_s << QStringList { u"p"_s };
        QTest::newRow("pattern with a cast")
            << u"where a like :p::text"_s << u"where a ILIKE $1::text"_s << QStringList { u"p"_s };
        QTest::newRow("its own escape") << u"where a like :p escape '!'"_s << u"where a ILIKE $1 escape '!'"_s
                                        << QStringList { u"p"_s };
        // Terms sort as on the file: Nulls first going up and last going down, text
        // columns of the program without the case of ASCII letters.
        const QString folded = u" COLLATE \"C\") COLLATE pinyin"_s;
        QTest::newRow("order by, as on the file")
            << u"select * from cust_sp order BY 购车日期 ,客户名称 desc,Cust_sp.名称 ,id "_s
            << u"select * from cust_sp order BY 购车日期 NULLS FIRST ,lower(客户名称"_s + folded
                + u" desc NULLS LAST,lower(Cust_sp.名称"_s + folded + u" NULLS FIRST ,id NULLS FIRST "_s
            << QStringList {};
        QTest::newRow("order by with its own Nulls, a function and a limit")
            << u"select * from t order by a nulls last, lower(b) DESC limit 5"_s
            << u"select * from t order by a nulls last, lower(b) DESC NULLS LAST limit 5"_s << QStringList {};
        QTest::newRow("order by in a subquery and a window")
            << u"select x, rank() over (order by y desc) from (select * from t order by \"用户\") s where a like ? order by x"_s
            << u"select x, rank() over (order by y desc NULLS LAST) from (select * from t order by lower(\"用户\""_s
                + folded + u" NULLS FIRST) s where a ILIKE $1 COLLATE \"C\" ESCAPE '' order by x NULLS FIRST"_s
            << QStringList { QString() };
        QTest::newRow("group by is no order")
            << u"select 名称 from t group by 名称 order by min(k)"_s
            << u"select 名称 from t group by 名称 order by min(k) NULLS FIRST"_s << QStringList {};
        QTest::newRow("distinct: ordered as listed")
            << u"select distinct 客户名称 from cust_sp order by 客户名称"_s
            << u"select distinct 客户名称 from cust_sp order by 客户名称 NULLS FIRST"_s << QStringList {};
        // A text column compared with one value: ASCII letters without case, as on the file.
        QTest::newRow("equal and not equal, text columns")
            << u"select * from cust_sp where (汽车状态 <>'已卖出') and Cust_sp.客户名称=:brand or (((zllb.资料类别)=?))"_s
            << u"select * from cust_sp where (lower(汽车状态 COLLATE \"C\") <>lower('已卖出' COLLATE \"C\")) and "
               u"lower(Cust_sp.客户名称 COLLATE \"C\")=lower($1 COLLATE \"C\") or (((lower(zllb.资料类别 COLLATE "
               u"\"C\"))=lower($2 COLLATE \"C\")))"_s
            << QStringList { u"brand"_s, QString() };
        QTest::newRow("other columns, expressions, assignments and other comparisons stay")
            << u"update cust_sp set 客户名称=:name, 名称 = '车' where id=:id and 购车日期 = '2024-01-01' and "
               u"名称 = 车主名称 and 名称 = 'a' || :x and 名称 >= 'b' and 名称 != 'it''s'"_s
            << u"update cust_sp set 客户名称=$1, 名称 = '车' where id=$2 and 购车日期 = '2024-01-01' and "
               u"名称 = 车主名称 and 名称 = 'a' || $3 and 名称 >= 'b' and lower(名称 COLLATE \"C\") != lower('it''s' "
               u"COLLATE \"C\")"_s
            << QStringList { u"name"_s, u"id"_s, u"x"_s };
        QTest::newRow("a condition inside an assignment")
            << u"update cust set 备注 = (select 名称 from cust_sp where 客户名称 = :b), 客户名称 = :n where 客户名称 = :o"_s
            << u"update cust set 备注 = (select 名称 from cust_sp where lower(客户名称 COLLATE \"C\") = lower($1 "
               u"COLLATE "
               u"\"C\")), 客户名称 = $2 where lower(客户名称 COLLATE \"C\") = lower($3 COLLATE \"C\")"_s
            << QStringList { u"b"_s, u"n"_s, u"o"_s };
        QTest::newRow("a function's result")
            << u"where a like lower(:p)"_s << u"where a ILIKE lower($1)"_s << QStringList { u"p"_s };
    }

    void statementsAreTranslated()
    {
        QFETCH(QString, sql);
        QFETCH(QString, server);
        QFETCH(QStringList, names);
        QStringList got;
        QCOMPARE(pg::PgEngine::translate(sql, &got), server);
        QCOMPARE(got, names);
    }

    // A brand added, listed, found without regard to ASCII case, renamed with its
    // cars in one transaction, and removed: the store as it runs on the file.
    void brandStoreOnTheServer()
    {
        auto c = freshConnection();
        data::BrandStore brands(*c);
        const auto german = brands.add(0, u"德系"_s);
        QVERIFY2(german && *german > 0, qPrintable(brands.lastError()));
        const auto vw = brands.add(*german, u"VW 大众"_s);
        QVERIFY2(vw && *vw != *german, qPrintable(brands.lastError()));
        QVERIFY(c->exec(u"insert into cust_sp (客户名称) values ('VW 大众')"_s));

        const auto all = brands.all();
        QVERIFY2(all, qPrintable(brands.lastError()));
        QCOMPARE(all->size(), 2);
        QCOMPARE(brands.hasChildren(*german), std::optional<bool>(true));
        QCOMPARE(brands.firstContaining(u"vw"_s), std::optional<QString>(u"VW 大众"_s));

        QVERIFY2(brands.rename(*vw, u"VW 大众"_s, u"上汽'大众"_s), qPrintable(brands.lastError()));
        QCOMPARE(brands.hasCars(u"上汽'大众"_s), std::optional<bool>(true));
        QCOMPARE(brands.hasCars(u"VW 大众"_s), std::optional<bool>(false));
        QVERIFY(brands.remove(*vw));
        QCOMPARE(brands.hasChildren(*german), std::optional<bool>(false));
    }

    // The other stores' statements, as written for the file, on the server's first rows.
    void otherStoresOnTheServer()
    {
        auto c = freshConnection();

        data::UserStore users(*c);
        const auto admin = users.find(u"Admin"_s);
        QVERIFY2(admin && admin->key > 0, qPrintable(users.lastError()));
        QCOMPARE(admin->right, u"管理"_s);
        QVERIFY(admin->password.isNull());
        QVERIFY2(users.setPassword(admin->key, u"$argon2id$…"_s), qPrintable(users.lastError()));
        QCOMPARE(users.byKey(admin->key)->password.toString(), u"$argon2id$…"_s);
        QCOMPARE(users.adminCount(), std::optional<int>(1));
        QCOMPARE(users.adminCount(admin->key), std::optional<int>(0));

        data::OptionListStore lists(*c);
        QVERIFY(c->exec(u"insert into zlmc (zid, 名称) values (1, '老刘'), (1, '老刘'), (2, '轮胎')"_s));
        QCOMPARE(lists.names(u"业务员"_s), std::optional<QStringList>(QStringList { u"老刘"_s }));

        data::SettingsStore settings(*c);
        QVERIFY2(settings.setOnSaleOnly(true), qPrintable(settings.lastError()));
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(true));
        QVERIFY(settings.setOnSaleOnly(false));
        QCOMPARE(settings.onSaleOnly(), std::optional<bool>(false));

        data::BackupRecordStore backups(*c);
        QVERIFY2(backups.record(QDateTime(QDate(2024, 3, 5), QTime(8, 30)), u"/备份/20240305"_s),
            qPrintable(backups.lastError()));
        QVERIFY2(backups.record(QDateTime(QDate(2024, 3, 6), QTime(9, 0)), u"/备份/20240306"_s),
            qPrintable(backups.lastError()));
        const auto last = backups.last();
        QVERIFY2(last, qPrintable(backups.lastError()));
        QCOMPARE(last->folder, u"/备份/20240306"_s);

        data::PhotoStore photos(*c);
        QVERIFY(c->exec(u"insert into qctp (id, 图片) values (7, '\\x00ff'), (7, '\\x01'), (8, '\\x02')"_s));
        QCOMPARE(photos.countOfCar(7), std::optional<int>(2));
        QVERIFY2(photos.removeAll(7), qPrintable(photos.lastError()));
        QCOMPARE(photos.countOfCar(7), std::optional<int>(0));
        QCOMPARE(photos.countOfCar(8), std::optional<int>(1));
    }

    // The dataset writes back by the table's key column, reads the stored row
    // back, and tells a row another seat deleted.
    void datasetWritesBackByTheKeyColumn()
    {
        auto c = freshConnection();
        data::Query cars(c.get());
        cars.setSql({ u"select id, 名称, 购车价格, 客户名称 from cust_sp"_s, u"order by id"_s });
        QVERIFY2(cars.open(), qPrintable(cars.lastError()));
        QVERIFY(cars.append());
        QVERIFY(cars.setValue(u"名称"_s, u"帕萨特"_s));
        QVERIFY(cars.setValue(u"购车价格"_s, 123456.78));
        QVERIFY2(cars.post(), qPrintable(cars.lastError()));
        const qint64 key = cars.rowKey();
        QVERIFY(key > 0);
        QCOMPARE(cars.value(u"id"_s).toLongLong(), key);
        QCOMPARE(cars.value(u"购车价格"_s).toDouble(), 123456.78);

        QVERIFY(cars.edit());
        QVERIFY(cars.setValue(u"客户名称"_s, u"大众"_s));
        QVERIFY2(cars.post(), qPrintable(cars.lastError()));
        QVERIFY(cars.reopen());
        QCOMPARE(column(cars, 3), QStringList { u"大众"_s });

        // Another seat deletes the row: the edit is refused, the typed value kept.
        QVERIFY(c->exec(u"delete from cust_sp"_s));
        QVERIFY(cars.setValue(u"名称"_s, u"途观"_s));
        QVERIFY(!cars.post());
        QVERIFY2(cars.lastError().contains(u"已被删除"_s), qPrintable(cars.lastError()));
        QCOMPARE(cars.value(u"名称"_s).toString(), u"途观"_s);
        cars.cancel();
        QVERIFY(cars.reopen());
        QCOMPARE(cars.rowCount(), 0);
    }

    // What a transaction guard does on the file it does on the server, and a
    // failure comes with its kind and its Chinese text.
    void transactionsAndFailures()
    {
        auto c = freshConnection();
        {
            data::Transaction tx(*c);
            QVERIFY(tx.isActive());
            QVERIFY(c->exec(u"insert into cust (fatherid, 客户名称) values (0, '日系')"_s));
        } // not committed
        data::Query q(c.get());
        q.setSql({ u"select 客户名称 from cust"_s });
        QVERIFY(q.open());
        QCOMPARE(q.rowCount(), 0);

        data::Query bad(c.get());
        bad.setSql({ u"insert into cust_sp (id) values (1)"_s });
        QVERIFY(bad.execute());
        QVERIFY(!bad.execute());
        QCOMPARE(c->engine().lastErrorKind(), data::ErrorKind::Other);
        QVERIFY2(bad.lastError().contains(u"保存失败"_s) || bad.lastError().contains(u"编号"_s),
            qPrintable(bad.lastError()));
    }
};

QTEST_GUILESS_MAIN(TestPgEngine)
#include "test_pgengine.moc"
