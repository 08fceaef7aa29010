// A database that cannot be written (the file, or the folder that must take its
// journal): found at open, looking things up still works, and every save is
// refused at once with the same words, the file left as it was.
#include "data/transaction.h"
#include "fileconditions.h"
#include "support/tempfolder.h"

#include <QCryptographicHash>
#include <QTest>

using namespace Qt::StringLiterals;
using data::Connection;
using data::Query;

class TestReadOnly : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    // The directory holding the database; the "folder" rows lock it so no journal can be made
    // beside the file.
    QString folder;
    QString path;

private slots:
    void init()
    {
        // Each test gets its own program and database, so one test's locking or writes never reach
        // the next.
        t = std::make_unique<testing::TempProgram>(u"程序"_s);
        // Seed: brand 2 is a child of brand 1 and there is one car. The checks below count on
        // these numbers: two brands, one car row, and the car's stored name.
        QVERIFY(t->exec(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系'), (2, 1, '大众');"
                        u"insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '大众', '迈腾')"_s));
        path = t->dbPath();
        folder = QFileInfo(path).absolutePath();
        // Closed here so the test's own openDatabase call is the one that has to find the file or
        // folder unwritable.
        t->app->connection().close();
    }
    void cleanup() { t.reset(); }

    void everySaveIsRefusedAtOnce_data()
    {
        QTest::addColumn<bool>("wholeFolder"); // else only the file
        QTest::addColumn<QString>("save");
        // Two targets times seven kinds of save gives 14 rows. Each save is tried once against a
        // locked file and once against a locked folder.
        for (const bool wholeFolder : { false, true })
            for (const char* save : { "post an edit", "post a new row", "remove a row", "execute an update",
                     "store write", "transaction", "connection exec" })
                QTest::addRow("%s: %s", wholeFolder ? "folder" : "file", save)
                    << wholeFolder << QString::fromLatin1(save);
    }
    void everySaveIsRefusedAtOnce()
    {
        QFETCH(bool, wholeFolder);
        QFETCH(QString, save);
        // The hash and the file list are taken before the lock, so the closing checks prove the
        // bytes are unchanged and no journal file is left behind.
        const QByteArray before = testing::fileSha256(path);
        const auto files = QDir(folder).entryList(QDir::Files);
        testing::Unwritable guard(wholeFolder ? folder : path);
        // The test is skipped, not failed, when the platform cannot lock the path for the current
        // user.
        if (!guard.ok())
            QSKIP("cannot make the database unwritable here (not root on a file system with chattr +i, nor a user "
                  "that permission bits hold back)");

        data::AppData& app = *t->app;
        // A read-only database still opens as Opened; being read-only is a state of the
        // connection, not an open failure.
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
        Connection& cnn = app.connection();
        QVERIFY(cnn.isReadOnly());
        // The one message that every save branch below must return word for word in its lastError.
        const QString refusal = cnn.readOnlyText();
        // The path in the message is compared in native form, so the check also holds on platforms
        // with backslash separators.
        QVERIFY(refusal.contains(QDir::toNativeSeparators(path)));
        QVERIFY(refusal.contains(u"只读"_s));
        QVERIFY(refusal.contains(u"查看和查找"_s));
        QVERIFY(refusal.contains(u"任何修改都不能保存"_s));

        // Looking things up works.
        Query cars(&cnn);
        cars.setSql({ u"select * from cust_sp"_s });
        QVERIFY2(cars.open(), qPrintable(cars.lastError()));
        QCOMPARE(cars.value(u"名称"_s).toString(), u"迈腾"_s);
        QCOMPARE(app.brands().all()->size(), 2);

        QString error;
        // Starts true so that a branch which never sets it fails the later QVERIFY(!done).
        bool done = true;
        if (save == u"post an edit"_s) {
            QVERIFY(cars.setValue(u"名称"_s, u"帕萨特"_s));
            done = cars.post();
            error = cars.lastError();
            // A refused post keeps the edit buffer: the row stays in Edit with the typed value
            // until the user cancels it.
            QCOMPARE(cars.state(), Query::Edit); // the edit stays for the user to drop
            QCOMPARE(cars.value(u"名称"_s).toString(), u"帕萨特"_s);
        } else if (save == u"post a new row"_s) {
            QVERIFY(cars.append());
            QVERIFY(cars.setValue(u"名称"_s, u"速腾"_s));
            done = cars.post();
            error = cars.lastError();
            QCOMPARE(cars.state(), Query::Insert);
        } else if (save == u"remove a row"_s) {
            done = cars.remove();
            error = cars.lastError();
            // The dataset still shows its one row after the refused remove.
            QCOMPARE(cars.rowCount(), 1);
        } else if (save == u"execute an update"_s) {
            Query q(&cnn);
            q.setSql({ u"update cust_sp set 名称 = :name"_s });
            q.setParam(u"name"_s, u"帕萨特"_s);
            done = q.execute();
            error = q.lastError();
        } else if (save == u"store write"_s) {
            done = app.brands().add(0, u"日系"_s).has_value();
            error = app.brands().lastError();
        } else if (save == u"transaction"_s) {
            // The transaction's begin is itself refused, so it never becomes active. The store's
            // rename runs inside a transaction and returns the same refusal. done is set by hand
            // because this branch gives no bool.
            data::Transaction tx(cnn);
            QVERIFY(!tx.isActive());
            error = tx.lastError();
            QVERIFY(!app.brands().rename(2, u"大众"_s, u"上汽大众"_s));
            QCOMPARE(app.brands().lastError(), refusal);
            done = false;
        } else {
            // A script that starts with a read is still refused as a whole, because a later
            // statement in it writes.
            done = cnn.exec(u"select 1; delete from cust_sp"_s);
            error = cnn.lastError();
        }
        QVERIFY(!done);
        QCOMPARE(error, refusal);
        // Drops any pending edit or insert before closing, so closing has nothing left to save.
        cars.cancel();
        cnn.close();
        // The lock is released before the file is hashed and the folder is listed a second time.
        guard.release();
        QCOMPARE(testing::fileSha256(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files), files); // no journal left behind
    }

    // Statements that only read run on a read-only database; a row nothing was put
    // into is dropped as anywhere, not refused.
    void readingIsNoSave()
    {
        // Only the file is locked here; the folder stays writable.
        testing::Unwritable guard(path);
        if (!guard.ok())
            QSKIP("cannot make the database unwritable here");
        data::AppData& app = *t->app;
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
        QVERIFY(app.connection().isReadOnly());
        Query q(&app.connection());
        q.setSql({ u"select count(*) as n from cust"_s });
        QVERIFY2(q.execute(), qPrintable(q.lastError()));
        // A script of reads only passes. This is the counterpart of the script with a delete in
        // the connection exec row.
        QVERIFY2(app.connection().exec(u"select 1; PRAGMA user_version"_s), qPrintable(app.connection().lastError()));

        Query cars(&app.connection());
        cars.setSql({ u"select * from cust_sp"_s });
        QVERIFY(cars.open());
        // Append with no values set, then post: the empty row is dropped the way it would be on a
        // writable file, so post succeeds and the row count stays 1.
        QVERIFY(cars.append());
        QVERIFY(cars.post());
        QCOMPARE(cars.rowCount(), 1);
        QVERIFY(cars.setValue(u"名称"_s, u"迈腾"_s)); // the same as stored: nothing to write
        // Setting a value equal to the stored one leaves nothing to write, so this post succeeds
        // on the read-only connection.
        QVERIFY2(cars.post(), qPrintable(cars.lastError()));
    }

    // Once the file may be written again, the next start is an ordinary one.
    void writableAgainAfterTheNextOpen()
    {
        {
            // The guard lives in this block, so leaving the block unlocks the folder before the
            // second open.
            testing::Unwritable guard(folder);
            if (!guard.ok())
                QSKIP("cannot make the folder unwritable here");
            QCOMPARE(t->app->openDatabase(), Connection::Result::Opened);
            QVERIFY(t->app->connection().isReadOnly());
            // Closing makes the next openDatabase a fresh open that checks writability again.
            t->app->connection().close();
        }
        QCOMPARE(t->app->openDatabase(), Connection::Result::Opened);
        QVERIFY(!t->app->connection().isReadOnly());
        QVERIFY(t->app->brands().add(0, u"日系"_s));
        // The count is read through an outside tool: the two seeded brands plus the one just added
        // make 3.
        QCOMPARE(testing::sqlite3Tool(path, u"select count(*) from cust"_s), u"3"_s);
    }
};

QTEST_GUILESS_MAIN(TestReadOnly)
#include "test_readonly.moc"
