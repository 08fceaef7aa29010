// Both engines through the seam the data layer uses: values bound by name or
// position come back as the cells they were, statements step, reset and tell
// whether they write, and failures carry their kind with the Chinese sentence.
#include "data/enginemessages.h"
#include "fileconditions.h"
#include "support/enginefixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::Cell;
using data::ErrorKind;
using data::Statement;

// Every test function runs once for each engine row. init builds a fresh database for the current
// row and cleanup drops it, so no case sees another's rows.
class TestEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;
    // The current row's engine, valid only between init and cleanup.
    data::Engine& engine() { return db->engine(); }

private slots:
    // Rows added in initTestCase_data are global, so each test function repeats for every engine.
    void initTestCase_data() { testing::addEngineRows(); }
    void init() { ENGINE_DATABASE_FOR_ROW(db); }
    void cleanup() { db.reset(); }

    // Each value written into a column of its kind, bound by name and by position,
    // comes back as the cell it was.
    void valuesComeBackAsCells_data()
    {
        // Each row holds a value to bind, the table and column it goes into, the expected Cell
        // type as an int, and the QVariant expected back.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("back");
        const QString cars = u"cust_sp"_s;
        QTest::newRow("Null") << QVariant() << cars << u"名称"_s << int(Cell::Null) << QVariant();
        // The qint64 extremes show that neither engine narrows a whole number while binding or
        // reading it.
        QTest::newRow("largest whole number") << QVariant(std::numeric_limits<qint64>::max()) << cars << u"售价"_s
                                              << int(Cell::Integer) << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("smallest whole number") << QVariant(std::numeric_limits<qint64>::min()) << cars << u"金额"_s
                                               << int(Cell::Integer) << QVariant(std::numeric_limits<qint64>::min());
        // A bool stored in 是否按客户 reads back as the integer 1, not as a bool.
        QTest::newRow("yes") << QVariant(true) << u"销货单位"_s << u"是否按客户"_s << int(Cell::Integer)
                             << QVariant(qint64(1));
        // 0.1 + 0.2 is not exactly 0.3, so comparing with the same sum shows that the double
        // returns unchanged.
        QTest::newRow("double") << QVariant(0.1 + 0.2) << cars << u"购车价格"_s << int(Cell::Real)
                                << QVariant(0.1 + 0.2);
        QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity()) << cars << u"购车价格"_s
                                  << int(Cell::Real) << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("Chinese text with quotes") << QVariant(u"路虎'揽胜\" 100%"_s) << cars << u"名称"_s
                                                  << int(Cell::Text) << QVariant(u"路虎'揽胜\" 100%"_s);
        QTest::newRow("text with a backslash")
            << QVariant(u"C:\\备份\\"_s) << cars << u"名称"_s << int(Cell::Text) << QVariant(u"C:\\备份\\"_s);
        QTest::newRow("empty text") << QVariant(u""_s) << cars << u"名称"_s << int(Cell::Text) << QVariant(u""_s);
        // These three bytes include a zero and 0xff, which shows that bytes are neither cut at a
        // zero nor read as text.
        QTest::newRow("bytes with zeros") << QVariant(QByteArray("\0\1\xff", 3)) << cars << u"图片"_s
                                          << int(Cell::Bytes) << QVariant(QByteArray("\0\1\xff", 3));
        // A QDate is stored as year-month-day text, so it comes back as Text "2024-03-05" and not
        // as a date.
        QTest::newRow("a date as the program's date text")
            << QVariant(QDate(2024, 3, 5)) << cars << u"购车日期"_s << int(Cell::Text) << QVariant(u"2024-03-05"_s);
    }
    void valuesComeBackAsCells()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, type);
        QFETCH(QVariant, back);
        auto& e = engine();
        // Table and column go through quoted, so each engine applies its own quoting rule.
        const QString into = u"INSERT INTO "_s + e.quoted(table) + u" ("_s + e.quoted(column) + u") VALUES "_s;
        // The key each insert made, as the dialect asks for it.
        const QString returning = u' ' + e.insertReturningKey(table);
        auto byName = e.prepare(into + u"(:value)"_s + returning);
        QVERIFY2(byName, qPrintable(e.lastError()));
        QCOMPARE(byName->parameterCount(), 1);
        // Parameter indexes start at 1, so the single name :value is parameter 1.
        QCOMPARE(byName->parameterIndex(u"value"_s), 1);
        QVERIFY(byName->bind(u"value"_s, value));
        QCOMPARE(byName->step(), Statement::Step::Done);
        const qint64 first = e.lastInsertKey();
        // The same insert uses a positional marker and ends with a semicolon, which prepare must
        // also accept.
        auto byPosition = e.prepare(into + u"(?)"_s + returning + u';');
        QVERIFY2(byPosition, qPrintable(e.lastError()));
        QVERIFY(byPosition->bind(1, value));
        QCOMPARE(byPosition->step(), Statement::Step::Done);
        const qint64 second = e.lastInsertKey();
        // Positive, rising keys show that lastInsertKey reports each insert's own key on both
        // engines.
        QVERIFY(first > 0 && second > first);

        // The key column is chosen per table by the engine and is used unquoted below.
        const QString key = e.keyColumn(table);
        // The column is selected twice, so each row has two cells that must agree in type, value
        // and size.
        auto st = e.prepare(u"SELECT "_s + e.quoted(column) + u", "_s + e.quoted(column) + u" FROM "_s + e.quoted(table)
            + u" WHERE "_s + key + u" IN (?, ?) ORDER BY "_s + key);
        QVERIFY2(st, qPrintable(e.lastError()));
        QVERIFY(st->bind(1, first) && st->bind(2, second));
        // Ordered by key, the first row is the one bound by name and the second the one bound by
        // position.
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(st->step(), Statement::Step::Row);
            for (int c = 0; c < 2; ++c) {
                QCOMPARE(int(st->type(c)), type);
                QCOMPARE(st->value(c), back);
            }
            // cells fills a range of columns in one call, and both copies of the value must report
            // the same size.
            Cell both[2];
            st->cells(0, 2, both);
            QCOMPARE(both[1].size, both[0].size);
        }
        QCOMPARE(st->step(), Statement::Step::Done);
        // reset rewinds the statement to before its first row.
        QVERIFY(st->reset());
        QCOMPARE(st->step(), Statement::Step::Row); // bindings kept
        QCOMPARE(st->value(0), back);
    }

    // Covers transaction state, the inserted key, the changes count, the refusal of a nested
    // begin, and a rollback that undoes both writes.
    void insertKeyChangesAndTransactions()
    {
        auto& e = engine();
        QCOMPARE(e.sqlite() != nullptr, !db->onServer()); // SQLite's own work only on the file
        QVERIFY(!e.inTransaction());
        QVERIFY(e.begin());
        QVERIFY(e.inTransaction());
        auto insert = e.prepare(
            u"INSERT INTO cust (FatherId, 客户名称) VALUES (0, :name) "_s + e.insertReturningKey(u"cust"_s));
        // writes() is true for this INSERT and false for the SELECT count further down.
        QVERIFY(insert && insert->writes());
        QVERIFY(insert->bind(u"name"_s, u"德系"_s));
        QCOMPARE(insert->step(), Statement::Step::Done);
        const qint64 key = e.lastInsertKey();
        QVERIFY(key > 0);
        // The update appends 车, so the read inside the transaction must see 德系车.
        auto update
            = e.prepare(u"UPDATE cust SET 客户名称 = 客户名称 || '车' WHERE "_s + e.keyColumn(u"cust"_s) + u" = ?"_s);
        QVERIFY(update && update->bind(1, key));
        QCOMPARE(update->step(), Statement::Step::Done);
        // changes counts the rows touched by the last statement: the one row just updated.
        QCOMPARE(e.changes(), qint64(1));

        // A second BEGIN is refused and leaves the open transaction as it was.
        QVERIFY(!e.begin());
        // The refused begin counts as ErrorKind::Other and leaves a message, while inTransaction
        // stays true.
        QCOMPARE(e.lastErrorKind(), ErrorKind::Other);
        QVERIFY(!e.lastError().isEmpty());
        QVERIFY(e.inTransaction());
        auto name = e.prepare(u"SELECT 客户名称 FROM cust"_s);
        QVERIFY(name && name->step() == Statement::Step::Row);
        QCOMPARE(name->value(0), QVariant(u"德系车"_s));
        name.reset();

        // After rollback, cust holds no rows, which shows that the insert and the update were both
        // undone.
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
        // Runs only on the file engine.
        if (db->onServer())
            QSKIP("the file's own notes (the server's: tests/pg/test_pgnotes.cpp)");
        // Heard copies each notice's table name as bytes, its keys as a list and its whole flag,
        // so they can be checked after the signal returns.
        struct Heard {
            QByteArray table;
            QList<qint64> keys;
            bool whole;
        };
        QList<Heard> heard;
        data::ChangeNotes* notes = engine().changeNotes();
        QVERIFY(notes);
        const auto link = QObject::connect(notes, &data::ChangeNotes::rowsChanged, [&](const data::RowChanges& n) {
            // Every notice here comes from this connection, so otherSeat must be false.
            QVERIFY(!n.otherSeat);
            heard << Heard { n.table.toByteArray(), QList<qint64>(n.keys.begin(), n.keys.end()), n.whole };
        });
        // Inserting two rows gives one notice per row, keys 4 then 9.
        QVERIFY(engine().exec(u"INSERT INTO cust (psid, 客户名称) VALUES (4, '德系'), (9, '日系')"_s));
        QVERIFY(engine().exec(u"UPDATE cust SET 客户名称 = 'x' WHERE psid = 9"_s));
        QVERIFY(engine().exec(u"DELETE FROM cust WHERE psid = 4"_s));
        QVERIFY(engine().exec(u"UPDATE cust SET 客户名称 = 'x' WHERE psid = 100"_s)); // no row
        // Four notices: two from the insert, one from the update and one from the delete. The
        // update that matched no row gives none.
        QCOMPARE(heard.size(), 4);
        // Expected keys in order: 4 and 9 from the insert, 9 from the update, 4 from the delete.
        const QList<qint64> keys { 4, 9, 9, 4 };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(heard[i].table, QByteArray("cust"));
            QCOMPARE(heard[i].keys, QList<qint64> { keys[i] });
            QVERIFY(!heard[i].whole);
        }
        QString error;
        // Opening the file again sends at least one more notice, and the last one has whole set
        // and an empty table.
        QVERIFY2(db->app().reopenDatabase(&error), qPrintable(error));
        QVERIFY(heard.size() > 4);
        QVERIFY(heard.last().whole && heard.last().table.isEmpty());
        // The lambda captures heard by reference, so the connection is cut before heard goes out
        // of scope.
        QObject::disconnect(link);
    }

    // Each failure tells what the program can do about it.
    void failuresHaveAKind()
    {
        auto& e = engine();
        // SQLite refuses it at prepare, the server when it runs.
        const auto missing = e.prepare(u"SELECT * FROM 没有这张表"_s);
        // Either prepare returns null, or step fails. In both cases the kind is Other and the
        // message is the sentence for a missing table.
        QVERIFY(!missing || missing->step() == Statement::Step::Failed);
        QCOMPARE(e.lastErrorKind(), ErrorKind::Other);
        QVERIFY2(e.lastError().contains(u"缺少本程序需要的表或字段"_s), qPrintable(e.lastError()));
        // A successful exec sets the kind back to None.
        QVERIFY2(e.exec(u"INSERT INTO cust (客户名称) VALUES ('日系')"_s), qPrintable(e.lastError()));
        QCOMPARE(e.lastErrorKind(), ErrorKind::None);

        // Once the database is closed, prepare returns null with kind Gone and this fixed
        // sentence.
        db->closeDatabase();
        QVERIFY(!e.prepare(u"SELECT 1"_s));
        QCOMPARE(e.lastErrorKind(), ErrorKind::Gone);
        QCOMPARE(e.lastError(), u"数据库没有打开。"_s);
    }

    // Another program's lock on the file (the server's locks: tests/pg).
    void aLockedFileIsLocked()
    {
        if (db->onServer())
            QSKIP("the file's own lock");
        auto& e = engine();
        // A 100 ms busy timeout keeps the failing exec from waiting long.
        db->connection().setBusyTimeout(100);
        {
            // For the length of this block, a second connection holds an exclusive transaction on
            // the same file.
            testing::LockHolder other(db->filePath(), "BEGIN EXCLUSIVE");
            QVERIFY(other.isLocked());
            // The write is refused with kind Locked and the sentence about another program.
            QVERIFY(!e.exec(u"INSERT INTO cust (客户名称) VALUES ('日系')"_s));
            QCOMPARE(e.lastErrorKind(), ErrorKind::Locked);
            QVERIFY2(e.lastError().startsWith(u"数据库正被另一个程序使用"_s), qPrintable(e.lastError()));
        }
        // After the block the lock has gone, so the same insert succeeds and the kind returns to
        // None.
        QVERIFY2(e.exec(u"INSERT INTO cust (客户名称) VALUES ('日系')"_s), qPrintable(e.lastError()));
        QCOMPARE(e.lastErrorKind(), ErrorKind::None);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
