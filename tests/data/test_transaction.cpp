// The transaction guard on both engines: what another program (or seat) sees
// before and after a commit, and what a guard left without commit undoes.
#include "data/transaction.h"
#include "support/enginefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::Transaction;

class TestTransaction : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;

    bool exec(const QString& sql) { return db->exec(sql); }
    // What another program sees.
    QString brands() { return db->rows(u"select 客户名称 from cust order by psid"_s).join(u','); }
    QString count(const QString& table) { return db->look(u"select count(*) from "_s + table); }

private slots:
    void initTestCase_data() { testing::addEngineRows(); }
    void init() { ENGINE_DATABASE_FOR_ROW(db); }
    void cleanup() { db.reset(); }

    void committedChangesStay()
    {
        {
            Transaction tx(db->connection());
            QVERIFY(tx.isActive());
            QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
            QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
            QCOMPARE(brands(), QString()); // not visible outside before the commit
            QVERIFY(tx.commit());
            QVERIFY(!tx.isActive());
            QVERIFY(!tx.commit()); // once only
        }
        QCOMPARE(brands(), u"德系,日系"_s);
    }

    void withoutCommitEverythingIsRolledBack()
    {
        QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
        {
            Transaction tx(db->connection());
            QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
            QVERIFY(exec(u"update cust set 客户名称 = '美系' where 客户名称 = '德系'"_s));
            QVERIFY(exec(u"delete from zllb"_s));
        }
        QCOMPARE(brands(), u"德系"_s);
        QCOMPARE(count(u"zllb"_s), u"3"_s);
        // The connection is usable again, outside any transaction.
        QVERIFY(!db->engine().inTransaction());
        QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '韩系')"_s));
        QCOMPARE(brands(), u"德系,韩系"_s);
    }

    // The way the stores use it: a statement fails, the function returns early, the
    // guard undoes the statements before it.
    void aFailingStatementInsideLeavesNothing()
    {
        const auto addBrandAndCar = [this](const QString& newName) {
            Transaction tx(db->connection());
            if (!exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s))
                return false;
            if (!exec(u"insert into cust_sp (汽车状态) values ('%1')"_s.arg(newName)))
                return false;
            return tx.commit();
        };
        QVERIFY(!addBrandAndCar(QString(51, u'售'))); // too long for 汽车状态: refused by its check
        QVERIFY2(db->connection().lastError().contains(u"CHECK"_s) || db->connection().lastError().contains(u"check"_s),
            qPrintable(db->connection().lastError()));
        QCOMPARE(brands(), QString());
        QCOMPARE(count(u"cust_sp"_s), u"0"_s);
        QVERIFY(addBrandAndCar(u"在售"_s));
        QCOMPARE(brands(), u"德系"_s);
        QCOMPARE(db->look(u"select 汽车状态 from cust_sp"_s), u"在售"_s);
    }

    // A guard made while another one is open does not start a transaction, and its end
    // must not undo the outer one's work.
    void aSecondGuardInsideIsInactiveAndHarmless()
    {
        Transaction outer(db->connection());
        QVERIFY(outer.isActive());
        QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
        {
            Transaction inner(db->connection());
            QVERIFY(!inner.isActive());
            QVERIFY(!inner.lastError().isEmpty());
            QVERIFY(!inner.commit());
        }
        QVERIFY(db->engine().inTransaction());
        QVERIFY(exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
        QVERIFY(outer.commit());
        QCOMPARE(brands(), u"德系,日系"_s);
    }

    void aClosedConnectionStartsNothing()
    {
        db->closeDatabase();
        Transaction tx(db->connection());
        QVERIFY(!tx.isActive());
        QVERIFY(!tx.lastError().isEmpty());
        QVERIFY(!tx.commit());
    }
};

QTEST_GUILESS_MAIN(TestTransaction)
#include "test_transaction.moc"
