// The libpq connection on a real PostgreSQL server: values bound, never spliced, and
// back as the same values; failures that two seats cause each other, told by kind
// and in Chinese; the transaction guard.
#include "pg/server.h"
#include "support/pgserver.h"

#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;
using pg::ErrorKind;

// All tests share the one database made in initTestCase, so rows carry over from one test to the
// next. For example, a later test may find the row with id 1 renamed by an earlier one.
class TestServerConnection : public QObject {
    Q_OBJECT

    testing::PgServer server;
    // The connection string of the shared database, kept for connect().
    QString info;

    // A new connection for each use, so tests that need two seats simply call this twice. A
    // failure ends the whole run.
    std::unique_ptr<pg::Server> connect()
    {
        auto s = std::make_unique<pg::Server>();
        if (!s->open(info))
            qFatal("cannot connect: %s", qPrintable(s->lastError()));
        return s;
    }

private slots:
    void initTestCase()
    {
        PG_SERVER_REQUIRED(server);
        info = server.createDatabase(u"seats"_s);
        QVERIFY2(!info.isEmpty(), qPrintable(server.error()));
        auto s = connect();
        QVERIFY(s->exec(u"CREATE TABLE car (id integer PRIMARY KEY, name text, price double precision)"_s));
        // The row with id 1 is the one the lock, conflict and duplicate-key tests use.
        QVERIFY(s->exec(u"INSERT INTO car VALUES (1, 'x', 1)"_s));
    }

    void valuesComeBackAsTheyWent_data()
    {
        // The SQL type to cast to, the value to bind, and the value expected back.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("back");
        const QString injection = u"'); DROP TABLE car; --"_s;
        QTest::newRow("text that looks like SQL") << u"text"_s << QVariant(injection) << QVariant(injection);
        QTest::newRow("Chinese, quotes, backslash")
            << u"text"_s << QVariant(u"路虎\"揽胜\"\\ 100% '宝马'"_s) << QVariant(u"路虎\"揽胜\"\\ 100% '宝马'"_s);
        QTest::newRow("empty text") << u"text"_s << QVariant(u""_s) << QVariant(u""_s);
        QTest::newRow("Null") << u"text"_s << QVariant() << QVariant();
        QTest::newRow("largest bigint") << u"bigint"_s << QVariant(std::numeric_limits<qint64>::max())
                                        << QVariant(std::numeric_limits<qint64>::max());
        // An int sent as bigint comes back as qint64.
        QTest::newRow("an int as bigint") << u"bigint"_s << QVariant(-7) << QVariant(qint64(-7));
        QTest::newRow("0.1 + 0.2 exactly") << u"double precision"_s << QVariant(0.1 + 0.2) << QVariant(0.1 + 0.2);
        QTest::newRow("a tiny double") << u"double precision"_s << QVariant(4.9e-324) << QVariant(4.9e-324);
        QTest::newRow("infinity") << u"double precision"_s << QVariant(std::numeric_limits<double>::infinity())
                                  << QVariant(std::numeric_limits<double>::infinity());
        // true cast to integer comes back as 1, read as qint64.
        QTest::newRow("a yes") << u"integer"_s << QVariant(true) << QVariant(qint64(1));
        QTest::newRow("boolean") << u"boolean"_s << QVariant(false) << QVariant(false);
        // The length 7 is given explicitly because the bytes hold a zero. They also hold 0xff, a
        // backslash sequence and a quote.
        QTest::newRow("bytes with zeros and high bytes")
            << u"bytea"_s << QVariant(QByteArray("\0\1\xff\\x00'", 7)) << QVariant(QByteArray("\0\1\xff\\x00'", 7));
        // An empty byte array must come back empty, not as Null.
        QTest::newRow("no bytes") << u"bytea"_s << QVariant(QByteArray("")) << QVariant(QByteArray(""));
        // A QDate is bound as text in the stored form yyyy-MM-dd, and a QDateTime as yyyy-MM-dd
        // HH:mm:ss.
        QTest::newRow("a date in the stored form")
            << u"text"_s << QVariant(QDate(2024, 3, 5)) << QVariant(u"2024-03-05"_s);
        QTest::newRow("a date and time in the stored form")
            << u"text"_s << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 30))) << QVariant(u"2024-03-05 09:30:00"_s);
    }
    void valuesComeBackAsTheyWent()
    {
        QFETCH(QString, type);
        QFETCH(QVariant, value);
        QFETCH(QVariant, back);
        auto s = connect();
        pg::Rows rows;
        // The cast after $1 tells the server which type the parameter has.
        QVERIFY2(s->exec(u"SELECT $1::"_s + type, { value }, &rows), qPrintable(s->lastError()));
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.value(0, 0), back);
        QCOMPARE(rows.isNull(0, 0), back.isNull());
        // A successful statement leaves the error kind at None.
        QCOMPARE(s->lastErrorKind(), ErrorKind::None);
    }

    void rowsAffectedAndNames()
    {
        auto s = connect();
        pg::Rows rows;
        // The alias in RETURNING shows that column names come back in Chinese unchanged.
        QVERIFY(s->exec(u"UPDATE car SET price = $1 WHERE id = $2 RETURNING id AS 编号, name"_s, { 2.5, 1 }, &rows));
        QCOMPARE(s->rowsAffected(), 1);
        QCOMPARE(rows.name(0), u"编号"_s);
        QCOMPARE(rows.text(0, 1), u"x"_s);
        QVERIFY(s->exec(u"DELETE FROM car WHERE id = $1"_s, { 99 }));
        // A DELETE that matches nothing is still a success, with zero rows affected.
        QCOMPARE(s->rowsAffected(), 0);
    }

    // What one seat does to another, each failure by kind with a sentence that says what to do.
    void anotherSeatsLockIsWaitedForThenTold()
    {
        auto a = connect();
        auto b = connect();
        // a keeps its transaction open, so it holds the lock on row 1 until the ROLLBACK at the
        // end.
        QVERIFY(a->exec(u"BEGIN"_s));
        QVERIFY(a->exec(u"UPDATE car SET name = 'a' WHERE id = 1"_s));
        // b waits at most 200 ms for the lock and then fails, instead of blocking the test.
        QVERIFY(b->exec(u"SET lock_timeout = 200"_s));
        QVERIFY(!b->exec(u"UPDATE car SET name = 'b' WHERE id = $1"_s, { 1 }));
        QCOMPARE(b->lastErrorKind(), ErrorKind::Locked);
        QVERIFY2(b->lastError().startsWith(u"资料正被另一位用户使用"_s), qPrintable(b->lastError()));
        // Rolling back releases the lock and leaves row 1 as it was for the later tests.
        QVERIFY(a->exec(u"ROLLBACK"_s));
    }

    void aRowAnotherSeatChangedIsAConflict()
    {
        auto a = connect();
        auto b = connect();
        QVERIFY(b->exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ"_s));
        // The first SELECT fixes b's snapshot, so a's change that follows is invisible to b.
        QVERIFY(b->exec(u"SELECT name FROM car WHERE id = 1"_s));
        // a runs outside any transaction, so its change is committed at once and stays in place
        // after this test.
        QVERIFY(a->exec(u"UPDATE car SET name = $1 WHERE id = 1"_s, { u"a"_s }));
        // b now tries to change a row changed after its snapshot, which the server refuses and
        // which is reported as Conflict.
        QVERIFY(!b->exec(u"UPDATE car SET name = $1 WHERE id = 1"_s, { u"b"_s }));
        QCOMPARE(b->lastErrorKind(), ErrorKind::Conflict);
        QVERIFY2(b->lastError().startsWith(u"该资料已被其他用户修改，请刷新后再改。"_s), qPrintable(b->lastError()));
        QVERIFY(b->exec(u"ROLLBACK"_s));
    }

    void aReadOnlyTransactionIsReadOnly()
    {
        auto s = connect();
        QVERIFY(s->exec(u"BEGIN READ ONLY"_s));
        QVERIFY(!s->exec(u"DELETE FROM car"_s));
        QCOMPARE(s->lastErrorKind(), ErrorKind::ReadOnly);
        QVERIFY2(s->lastError().contains(u"只允许查看"_s), qPrintable(s->lastError()));
        // The transaction must be ended even after the failure, or the connection stays inside it.
        QVERIFY(s->exec(u"ROLLBACK"_s));
    }

    void aKeyTakenTwiceIsRejectedInTheFileEnginesWords()
    {
        auto s = connect();
        // Fails because id 1 already exists from initTestCase.
        QVERIFY(!s->exec(u"INSERT INTO car (id) VALUES ($1)"_s, { 1 }));
        QCOMPARE(s->lastErrorKind(), ErrorKind::Rejected);
        // The message has three lines: the sentence, the place, and the server's own words under a
        // detail label.
        const QStringList lines = s->lastError().split(u'\n');
        QCOMPARE(lines.value(0), u"保存失败：已经有编号相同的记录。"_s);
        QCOMPARE(lines.value(1), s->place()); // which server and database
        QVERIFY(lines.value(1).contains(u"seats"_s));
        QVERIFY(lines.value(2).startsWith(u"（详细信息：duplicate key"_s));
    }

    void aConnectionEndedByTheServerIsGone()
    {
        auto a = connect();
        auto b = connect();
        pg::Rows pid;
        // a's server process id, so that b can end exactly that connection.
        QVERIFY(a->exec(u"SELECT pg_backend_pid()"_s, {}, &pid));
        QVERIFY(b->exec(u"SELECT pg_terminate_backend($1)"_s, { pid.value(0, 0) }));
        QVERIFY(!a->exec(u"SELECT 1"_s));
        QCOMPARE(a->lastErrorKind(), ErrorKind::Gone);
        QVERIFY2(a->lastError().startsWith(u"与数据库服务器的连接已断开"_s), qPrintable(a->lastError()));
        // After a Gone failure, the connection reports itself as no longer open.
        QVERIFY(!a->isOpen());
    }

    void noServerThereIsTold()
    {
        pg::Server s;
        // Port 1 is appended after the shared connection string, so no server is there to answer
        // and open must fail.
        QVERIFY(!s.open(server.conninfo(u"seats"_s) + u" port=1"_s));
        QCOMPARE(s.lastErrorKind(), ErrorKind::Gone);
        QVERIFY2(s.lastError().startsWith(u"无法连接数据库服务器"_s), qPrintable(s.lastError()));
        QVERIFY(!s.isOpen());
        // A connection that never opened fails its statements as Gone too.
        QVERIFY(!s.exec(u"SELECT 1"_s));
        QCOMPARE(s.lastErrorKind(), ErrorKind::Gone);
    }

    // The sentences of failures a test cannot cause on demand.
    void everyStateHasItsKindAndSentence_data()
    {
        // Server error codes, the kind each must map to, and a phrase the first line of the
        // message must contain.
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<ErrorKind>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("disk full") << QByteArray("53100") << ErrorKind::Full << u"磁盘已满"_s;
        QTest::newRow("out of memory") << QByteArray("53200") << ErrorKind::Full << u"内存不足"_s;
        QTest::newRow("too many seats") << QByteArray("53300") << ErrorKind::Full << u"连接数已满"_s;
        QTest::newRow("deadlock") << QByteArray("40P01") << ErrorKind::Conflict << u"请再试一次"_s;
        QTest::newRow("statement timeout") << QByteArray("57014") << ErrorKind::Locked << u"等待太久"_s;
        QTest::newRow("no rights") << QByteArray("42501") << ErrorKind::ReadOnly << u"没有这项操作的权限"_s;
        QTest::newRow("server shut down") << QByteArray("57P01") << ErrorKind::Gone << u"连接已断开"_s;
        QTest::newRow("no such database") << QByteArray("3D000") << ErrorKind::Gone << u"没有要使用的数据库"_s;
        QTest::newRow("wrong password") << QByteArray("28P01") << ErrorKind::Gone << u"拒绝了登录"_s;
        QTest::newRow("not null") << QByteArray("23502") << ErrorKind::Rejected << u"必须填写"_s;
        QTest::newRow("a table gone") << QByteArray("42P01") << ErrorKind::Other << u"缺少本程序需要的表"_s;
        // A code not listed in any other row falls to Other with the general sentence.
        QTest::newRow("anything else") << QByteArray("42601") << ErrorKind::Other << u"数据库操作没有完成"_s;
    }
    void everyStateHasItsKindAndSentence()
    {
        QFETCH(QByteArray, state);
        QFETCH(ErrorKind, kind);
        QFETCH(QString, says);
        QCOMPARE(pg::errorKind(state), kind);
        // The message is built from the code, the engine's own text, and the place.
        const QString text = pg::serverMessage(state, u"engine words"_s, u"数据库服务器：h，数据库：d"_s);
        QVERIFY2(text.section(u'\n', 0, 0).contains(says), qPrintable(text));
        // Everything after the first line is the given place, followed by the engine's words
        // wrapped in the detail label.
        QCOMPARE(text.section(u'\n', 1), u"数据库服务器：h，数据库：d\n（详细信息：engine words）"_s);
    }

    // Rolled back unless committed; the failure that ended it stays readable.
    void theTransactionGuard()
    {
        auto s = connect();
        {
            pg::Transaction tx(*s);
            QVERIFY(tx.isActive());
            QVERIFY(s->exec(u"UPDATE car SET name = $1"_s, { u"kept?"_s }));
            // Fails on the duplicate id. The guard then leaves scope without commit, so the UPDATE
            // above is rolled back.
            QVERIFY(!s->exec(u"INSERT INTO car (id) VALUES (1)"_s));
        }
        // The rollback done by the guard does not replace the failure that ended the transaction.
        QCOMPARE(s->lastErrorKind(), ErrorKind::Rejected);
        pg::Rows rows;
        QVERIFY(s->exec(u"SELECT count(*) FROM car WHERE name = 'kept?'"_s, {}, &rows));
        // No row kept the new name, so the UPDATE was undone.
        QCOMPARE(rows.value(0, 0), QVariant(qint64(0)));
        {
            // A failure the caller went past: COMMIT only rolls back, and says so.
            pg::Transaction tx(*s);
            QVERIFY(!s->exec(u"INSERT INTO car (id) VALUES (1)"_s));
            // commit reports false when an earlier statement in the transaction failed, and the
            // error text is kept.
            QVERIFY(!tx.commit());
            QVERIFY(!s->lastError().isEmpty());
        }
        {
            pg::Transaction tx(*s);
            QVERIFY(s->exec(u"INSERT INTO car (id, name) VALUES ($1, $2)"_s, { 2, u"二"_s }));
            // With nothing failed, commit succeeds, and the row with id 2 can be read back after
            // the guard is gone.
            QVERIFY(tx.commit());
        }
        QVERIFY(s->exec(u"SELECT name FROM car WHERE id = 2"_s, {}, &rows));
        QCOMPARE(rows.text(0, 0), u"二"_s);
    }
};

QTEST_GUILESS_MAIN(TestServerConnection)
#include "test_pgserver.moc"
