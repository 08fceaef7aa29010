#include "data/transaction.h"
#include "support/tempfolder.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::Transaction;
using testing::TempProgram;

class TestTransaction : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;

    // What another program sees in the file.
    QString brands() const { return testing::sqlite3Tool(t->dbPath(), u"select group_concat(客户名称) from cust"_s); }

private slots:
    void init() { t = std::make_unique<TempProgram>(); }
    void cleanup() { t.reset(); }

    void committedChangesStay()
    {
        {
            Transaction tx(t->app->connection());
            QVERIFY(tx.isActive());
            QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
            QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
            QCOMPARE(brands(), QString()); // not visible outside before the commit
            QVERIFY(tx.commit());
            QVERIFY(!tx.isActive());
            QVERIFY(!tx.commit()); // once only
        }
        QCOMPARE(brands(), u"德系,日系"_s);
    }

    void withoutCommitEverythingIsRolledBack()
    {
        QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
        {
            Transaction tx(t->app->connection());
            QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
            QVERIFY(t->exec(u"update cust set 客户名称 = '美系' where 客户名称 = '德系'"_s));
            QVERIFY(t->exec(u"delete from zllb"_s));
        }
        QCOMPARE(brands(), u"德系"_s);
        QCOMPARE(testing::sqlite3Tool(t->dbPath(), u"select count(*) from zllb"_s), u"2"_s);
        // The connection is usable again, outside any transaction.
        QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '韩系')"_s));
        QCOMPARE(brands(), u"德系,韩系"_s);
    }

    // The way the stores use it: a statement fails, the function returns early, the
    // guard undoes the statements before it.
    void aFailingStatementInsideLeavesNothing()
    {
        const auto addBrandAndCar = [this](const QString& newName) {
            Transaction tx(t->app->connection());
            if (!t->exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s))
                return false;
            if (!t->exec(u"insert into cust_sp (汽车状态) values ('%1')"_s.arg(newName)))
                return false;
            return tx.commit();
        };
        QVERIFY(!addBrandAndCar(QString(51, u'售'))); // too long for 汽车状态: refused by its check
        QVERIFY(t->app->connection().lastError().contains(u"CHECK"_s));
        QCOMPARE(brands(), QString());
        QCOMPARE(testing::sqlite3Tool(t->dbPath(), u"select count(*) from cust_sp"_s), u"0"_s);
        QVERIFY(addBrandAndCar(u"在售"_s));
        QCOMPARE(brands(), u"德系"_s);
        QCOMPARE(testing::sqlite3Tool(t->dbPath(), u"select 汽车状态 from cust_sp"_s), u"在售"_s);
    }

    // A guard made while another one is open does not start a transaction, and its end
    // must not undo the outer one's work.
    void aSecondGuardInsideIsInactiveAndHarmless()
    {
        Transaction outer(t->app->connection());
        QVERIFY(outer.isActive());
        QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
        {
            Transaction inner(t->app->connection());
            QVERIFY(!inner.isActive());
            QVERIFY(!inner.lastError().isEmpty());
            QVERIFY(!inner.commit());
        }
        QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
        QVERIFY(outer.commit());
        QCOMPARE(brands(), u"德系,日系"_s);
    }

    void aClosedConnectionStartsNothing()
    {
        t->app->connection().close();
        Transaction tx(t->app->connection());
        QVERIFY(!tx.isActive());
        QVERIFY(!tx.lastError().isEmpty());
        QVERIFY(!tx.commit());
    }
};

QTEST_GUILESS_MAIN(TestTransaction)
#include "test_transaction.moc"
