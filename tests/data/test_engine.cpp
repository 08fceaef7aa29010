// The SQLite engine through the seam the data layer uses: values bound by name
// or position come back as the cells they were, statements step, reset and tell
// whether they write, and failures carry their kind with the Chinese sentence.
#include "data/enginemessages.h"
#include "fileconditions.h"
#include "support/tempfolder.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::Cell;
using data::ErrorKind;
using data::Statement;

class TestEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    data::Engine& engine() { return t->app->connection().engine(); }

private slots:
    void init() { t = std::make_unique<testing::TempProgram>(); }
    void cleanup() { t.reset(); }

    void valuesComeBackAsCells_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("back");
        QTest::newRow("Null") << QVariant() << int(Cell::Null) << QVariant();
        QTest::newRow("largest whole number") << QVariant(std::numeric_limits<qint64>::max()) << int(Cell::Integer)
                                              << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("yes") << QVariant(true) << int(Cell::Integer) << QVariant(qint64(1));
        QTest::newRow("double") << QVariant(0.1 + 0.2) << int(Cell::Real) << QVariant(0.1 + 0.2);
        QTest::newRow("Chinese text with quotes")
            << QVariant(u"路虎'揽胜\" 100%"_s) << int(Cell::Text) << QVariant(u"路虎'揽胜\" 100%"_s);
        QTest::newRow("empty text") << QVariant(u""_s) << int(Cell::Text) << QVariant(u""_s);
        QTest::newRow("bytes with zeros")
            << QVariant(QByteArray("\0\1\xff", 3)) << int(Cell::Bytes) << QVariant(QByteArray("\0\1\xff", 3));
        QTest::newRow("a date as the program's date text")
            << QVariant(QDate(2024, 3, 5)) << int(Cell::Text) << QVariant(u"2024-03-05"_s);
    }
    void valuesComeBackAsCells()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QVariant, back);
        auto st = engine().prepare(u"SELECT :value, ?2"_s);
        QVERIFY2(st, qPrintable(engine().lastError()));
        QCOMPARE(st->parameterCount(), 2);
        QCOMPARE(st->parameterIndex(u"value"_s), 1);
        QVERIFY(st->bind(u"value"_s, value));
        QVERIFY(st->bind(2, value));
        QCOMPARE(st->step(), Statement::Step::Row);
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(int(st->type(c)), type);
            QCOMPARE(st->value(c), back);
        }
        Cell both[2];
        st->cells(0, 2, both);
        QCOMPARE(both[1].size, both[0].size);
        QCOMPARE(st->step(), Statement::Step::Done);
        QVERIFY(st->reset());
        QCOMPARE(st->step(), Statement::Step::Row); // bindings kept
        QCOMPARE(st->value(0), back);
    }

    void insertKeyChangesAndTransactions()
    {
        auto& e = engine();
        QVERIFY(e.sqlite() && e.sqlite()->handle());
        QVERIFY(!e.inTransaction());
        QVERIFY(e.begin());
        QVERIFY(e.inTransaction());
        auto insert = e.prepare(u"INSERT INTO cust (FatherId, 客户名称) VALUES (0, :name)"_s);
        QVERIFY(insert && insert->writes());
        QVERIFY(insert->bind(u"name"_s, u"德系"_s));
        QCOMPARE(insert->step(), Statement::Step::Done);
        const qint64 key = e.lastInsertKey();
        QVERIFY(key > 0);
        auto update
            = e.prepare(u"UPDATE cust SET 客户名称 = 客户名称 || '车' WHERE "_s + e.keyColumn(u"cust"_s) + u" = ?"_s);
        QVERIFY(update && update->bind(1, key));
        QCOMPARE(update->step(), Statement::Step::Done);
        QCOMPARE(e.changes(), qint64(1));
        QVERIFY(e.rollback());
        QVERIFY(!e.inTransaction());
        auto count = e.prepare(u"SELECT count(*) FROM "_s + e.quoted(u"cust"_s));
        QVERIFY(count && !count->writes());
        QCOMPARE(count->step(), Statement::Step::Row);
        QCOMPARE(count->integer(0), qint64(0));
    }

    // Every row the connection writes is told by table and key as its own; a file
    // opened again is told as "everything changed".
    void theFileTellsItsOwnWrites()
    {
        struct Heard {
            QByteArray table;
            QList<qint64> keys;
            bool whole;
        };
        QList<Heard> heard;
        data::ChangeNotes* notes = engine().changeNotes();
        QVERIFY(notes);
        const auto link = QObject::connect(notes, &data::ChangeNotes::rowsChanged, [&](const data::RowChanges& n) {
            QVERIFY(!n.otherSeat);
            heard << Heard { n.table.toByteArray(), QList<qint64>(n.keys.begin(), n.keys.end()), n.whole };
        });
        QVERIFY(engine().exec(u"INSERT INTO cust (psid, 客户名称) VALUES (4, '德系'), (9, '日系')"_s));
        QVERIFY(engine().exec(u"UPDATE cust SET 客户名称 = 'x' WHERE psid = 9"_s));
        QVERIFY(engine().exec(u"DELETE FROM cust WHERE psid = 4"_s));
        QVERIFY(engine().exec(u"UPDATE cust SET 客户名称 = 'x' WHERE psid = 100"_s)); // no row
        QCOMPARE(heard.size(), 4);
        const QList<qint64> keys { 4, 9, 9, 4 };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(heard[i].table, QByteArray("cust"));
            QCOMPARE(heard[i].keys, QList<qint64> { keys[i] });
            QVERIFY(!heard[i].whole);
        }
        QString error;
        QVERIFY2(t->app->reopenDatabase(&error), qPrintable(error));
        QVERIFY(heard.size() > 4);
        QVERIFY(heard.last().whole && heard.last().table.isEmpty());
        QObject::disconnect(link);
    }

    // Each failure tells what the program can do about it.
    void failuresHaveAKind()
    {
        auto& cnn = t->app->connection();
        auto& e = engine();
        QVERIFY(!e.prepare(u"SELECT * FROM 没有这张表"_s));
        QCOMPARE(e.lastErrorKind(), ErrorKind::Other);
        QVERIFY2(e.lastError().contains(u"缺少本程序需要的表或字段"_s), qPrintable(e.lastError()));

        cnn.setBusyTimeout(100);
        {
            testing::LockHolder other(t->dbPath(), "BEGIN EXCLUSIVE");
            QVERIFY(other.isLocked());
            QVERIFY(!e.exec(u"INSERT INTO cust (客户名称) VALUES ('日系')"_s));
            QCOMPARE(e.lastErrorKind(), ErrorKind::Locked);
            QVERIFY2(e.lastError().startsWith(u"数据库正被另一个程序使用"_s), qPrintable(e.lastError()));
        }
        QVERIFY2(e.exec(u"INSERT INTO cust (客户名称) VALUES ('日系')"_s), qPrintable(e.lastError()));
        QCOMPARE(e.lastErrorKind(), ErrorKind::None);

        cnn.close();
        QVERIFY(!e.prepare(u"SELECT 1"_s));
        QCOMPARE(e.lastErrorKind(), ErrorKind::Gone);
        QCOMPARE(e.lastError(), u"数据库没有打开。"_s);
    }

    void resultCodesByKind_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<ErrorKind>("kind");
        QTest::newRow("busy") << SQLITE_BUSY << ErrorKind::Locked;
        QTest::newRow("busy in recovery") << SQLITE_BUSY_RECOVERY << ErrorKind::Locked;
        QTest::newRow("locked") << SQLITE_LOCKED << ErrorKind::Locked;
        QTest::newRow("read-only") << SQLITE_READONLY << ErrorKind::ReadOnly;
        QTest::newRow("no rights") << SQLITE_PERM << ErrorKind::ReadOnly;
        QTest::newRow("disk full") << SQLITE_FULL << ErrorKind::Full;
        QTest::newRow("no memory") << SQLITE_NOMEM << ErrorKind::Full;
        QTest::newRow("no memory while reading") << SQLITE_IOERR_NOMEM << ErrorKind::Full;
        QTest::newRow("file gone") << SQLITE_CANTOPEN << ErrorKind::Gone;
        QTest::newRow("disk error") << SQLITE_IOERR_READ << ErrorKind::Gone;
        QTest::newRow("duplicate key") << SQLITE_CONSTRAINT_UNIQUE << ErrorKind::Other;
        QTest::newRow("damaged") << SQLITE_CORRUPT << ErrorKind::Other;
    }
    void resultCodesByKind()
    {
        QFETCH(int, code);
        QFETCH(ErrorKind, kind);
        QCOMPARE(data::engineErrorKind(code), kind);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
