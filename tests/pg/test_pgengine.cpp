// The data layer over a real PostgreSQL server through the engine seam: statements
// reach the server as written (parameters numbered), and the dataset and the
// stores work on the server as they do on the file.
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

    // Statements reach the server as written, parameters numbered: a cast, a comment
    // and a literal holding markers, an INSERT ending in a semicolon that returns its
    // key, and one that returns none.
    void statementsAsWritten()
    {
        auto c = freshConnection();
        data::Engine& e = c->engine();
        const QString returning = e.insertReturningKey(u"cust"_s);
        QCOMPARE(returning, u"RETURNING \"psid\""_s);
        data::Query add(c.get());
        add.setSql({ u"insert into cust (fatherid, 客户名称) values (:parent, :name)"_s, returning + u";"_s });
        add.setParam(u"parent"_s, 0);
        add.setParam(u"name"_s, u"日系"_s);
        QVERIFY2(add.execute(), qPrintable(add.lastError()));
        const qint64 first = add.lastInsertKey();
        QVERIFY(first > 0);
        add.setParam(u"name"_s, u"德系"_s);
        QVERIFY2(add.execute(), qPrintable(add.lastError()));
        QCOMPARE(add.lastInsertKey(), first + 1);
        QVERIFY2(c->exec(u"insert into cust (fatherid, 客户名称) values (0, '美系');"_s), qPrintable(c->lastError()));

        data::Query q(c.get());
        q.setSql({ u"select 客户名称, psid::text || ':x' as k -- :comment ?"_s, u"from cust"_s,
            u"/* :block */ where psid >= cast(:from as bigint) and 客户名称 <> '?'"_s, u"order by psid;"_s });
        q.setParam(u"from"_s, first);
        QVERIFY2(q.open(), qPrintable(q.lastError()));
        QCOMPARE(column(q, 0), (QStringList { u"日系"_s, u"德系"_s, u"美系"_s }));
        QCOMPARE(q.value(0, 1).toString(), QString::number(first) + u":x"_s);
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
