// Engine failures in words a dealer can act on: the translation table, then the
// real failures (another program's lock, a full disk, a search the engine will
// not run) as the dataset, the stores and the transaction report them.
#include "data/enginemessages.h"
#include "data/transaction.h"
#include "fileconditions.h"
#include "support/tempfolder.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using data::Query;

// init gives each case a fresh TempProgram and cleanup removes it.
class TestEngineMessages : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;

    // tool reads the file through testing::sqlite3Tool rather than through the program's
    // connection. It is used below to see what the file itself holds.
    QString tool(const QString& sql) const { return testing::sqlite3Tool(t->dbPath(), sql); }
    // firstLine returns the text before the first newline, or all of it when there is no newline.
    static QString firstLine(const QString& text) { return text.section(u'\n', 0, 0); }

private slots:
    void init() { t = std::make_unique<testing::TempProgram>(); }
    void cleanup() { t.reset(); }

    void everyCodeSaysWhatHappenedAndWhatToDo_data()
    {
        // Each row holds a SQLite result code, the engine's text, and two fragments that must both
        // appear in the first line.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<QString>("says"); // in the first line
        QTest::addColumn<QString>("todo"); // in the first line too

        // The busy and locked codes share one sentence, telling the user to close the other
        // program.
        const QString busy = u"另一个程序使用"_s;
        const QString closeIt = u"关闭那个程序后再试"_s;
        QTest::newRow("busy") << SQLITE_BUSY << u"database is locked"_s << busy << closeIt;
        // Extended codes such as SQLITE_BUSY_SNAPSHOT get the same sentence as their base code.
        QTest::newRow("busy: snapshot") << SQLITE_BUSY_SNAPSHOT << u"database is locked"_s << busy << closeIt;
        QTest::newRow("locked table") << SQLITE_LOCKED_SHAREDCACHE << u"database table is locked"_s << busy << closeIt;
        QTest::newRow("read-only") << SQLITE_READONLY << u"attempt to write a readonly database"_s << u"只读"_s
                                   << u"取消只读属性"_s;
        // A read-only folder gets a different advice from a read-only file: no change can be
        // saved.
        QTest::newRow("read-only folder") << SQLITE_READONLY_DIRECTORY << u"attempt to write a readonly database"_s
                                          << u"只读"_s << u"任何修改都不能保存"_s;
        QTest::newRow("cannot open") << SQLITE_CANTOPEN << u"unable to open database file"_s << u"无法打开"_s
                                     << u"检查程序文件夹"_s;
        QTest::newRow("cannot open: a folder")
            << SQLITE_CANTOPEN_ISDIR << u"unable to open database file"_s << u"文件夹不存在"_s << u"检查程序文件夹"_s;
        QTest::newRow("disk full") << SQLITE_FULL << u"database or disk is full"_s << u"磁盘已满"_s
                                   << u"腾出磁盘空间"_s;
        QTest::newRow("corrupt") << SQLITE_CORRUPT << u"database disk image is malformed"_s << u"已损坏"_s
                                 << u"“数据恢复”窗口从“数据备份”"_s;
        QTest::newRow("corrupt index") << SQLITE_CORRUPT_INDEX << u"database disk image is malformed"_s << u"已损坏"_s
                                       << u"“数据恢复”窗口从“数据备份”"_s;
        QTest::newRow("not a database") << SQLITE_NOTADB << u"file is not a database"_s << u"已损坏"_s
                                        << u"“数据恢复”窗口从“数据备份”"_s;
        // SQLITE_ERROR is told apart by its text: a missing table, a pattern that is too complex,
        // and anything else each get their own sentence.
        QTest::newRow("a table gone") << SQLITE_ERROR << u"no such table: cust_sp"_s << u"缺少本程序需要的表"_s
                                      << u"“数据恢复”窗口从“数据备份”"_s;
        QTest::newRow("short read") << SQLITE_IOERR_SHORT_READ << u"disk I/O error"_s << u"读写磁盘时出错"_s
                                    << u"检查磁盘"_s;
        QTest::newRow("write failed") << SQLITE_IOERR_WRITE << u"disk I/O error"_s << u"读写磁盘时出错"_s
                                      << u"检查磁盘"_s;
        QTest::newRow("out of memory") << SQLITE_NOMEM << u"out of memory"_s << u"内存不足"_s << u"关闭一些其他程序"_s;
        QTest::newRow("out of memory in I/O")
            << SQLITE_IOERR_NOMEM << u"out of memory"_s << u"内存不足"_s << u"关闭一些其他程序"_s;
        QTest::newRow("search pattern too complex")
            << SQLITE_ERROR << u"LIKE or GLOB pattern too complex"_s << u"查找的内容太长"_s << u"短一些"_s;
        QTest::newRow("too big") << SQLITE_TOOBIG << u"string or blob too big"_s << u"太大"_s << u"小一些"_s;
        QTest::newRow("check") << SQLITE_CONSTRAINT_CHECK << u"CHECK constraint failed: length(\"名称\") <= 100"_s
                               << u"保存失败"_s << u"超出了字段允许的长度或取值范围"_s;
        QTest::newRow("unique") << SQLITE_CONSTRAINT_PRIMARYKEY << u"UNIQUE constraint failed: cust.psid"_s
                                << u"保存失败"_s << u"编号相同"_s;
        QTest::newRow("not null") << SQLITE_CONSTRAINT_NOTNULL << u"NOT NULL constraint failed: cust.psid"_s
                                  << u"保存失败"_s << u"必须填写"_s;
        // A trigger's own Chinese words do not become the sentence. They appear only in the detail
        // line.
        QTest::newRow("a trigger's own words")
            << SQLITE_CONSTRAINT_TRIGGER << u"不许改"_s << u"保存失败"_s << u"不符合数据库的规则"_s;
        QTest::newRow("anything else") << SQLITE_ERROR << u"near \"selec\": syntax error"_s << u"数据库操作没有完成"_s
                                       << QString();
        // With no engine text, the code alone chooses the sentence, and no detail line follows.
        QTest::newRow("no engine text") << SQLITE_BUSY << QString() << busy << closeIt;
    }
    void everyCodeSaysWhatHappenedAndWhatToDo()
    {
        QFETCH(int, code);
        QFETCH(QString, engineText);
        QFETCH(QString, says);
        QFETCH(QString, todo);
        const QString where = u"数据库文件：/程序/trfp.mdb"_s;
        // Every row is checked once with no location and once with the database file named.
        for (const QString& w : { QString(), where }) {
            const QStringList lines = data::engineMessage(code, engineText, w).split(u'\n');
            const QString& sentence = lines.first();
            QVERIFY2(sentence.contains(says), qPrintable(sentence));
            QVERIFY2(sentence.contains(todo), qPrintable(sentence));
            // The engine's English stays out of the sentence; it is only the detail.
            QVERIFY2(!sentence.contains(QRegularExpression(u"[A-Za-z]"_s)), qPrintable(sentence));
            // After the sentence comes the location, if one was given, and then only the detail
            // line carrying the engine's text.
            QStringList rest = lines.mid(1);
            if (!w.isEmpty())
                QCOMPARE(rest.takeFirst(), where);
            if (engineText.isEmpty())
                QCOMPARE(rest, QStringList());
            else
                QCOMPARE(rest, QStringList { u"（详细信息：%1）"_s.arg(engineText) });
        }
    }

    // --- real failures -----------------------------------------------------------

    // Each result code by what the program can do about it.
    void resultCodesByKind_data()
    {
        // Codes fall into five kinds: Locked, ReadOnly, Full (which also covers lack of memory),
        // Gone (a file that cannot be opened or a disk error) and Other.
        QTest::addColumn<int>("code");
        QTest::addColumn<data::ErrorKind>("kind");
        QTest::newRow("busy") << SQLITE_BUSY << data::ErrorKind::Locked;
        QTest::newRow("busy in recovery") << SQLITE_BUSY_RECOVERY << data::ErrorKind::Locked;
        QTest::newRow("locked") << SQLITE_LOCKED << data::ErrorKind::Locked;
        QTest::newRow("read-only") << SQLITE_READONLY << data::ErrorKind::ReadOnly;
        QTest::newRow("no rights") << SQLITE_PERM << data::ErrorKind::ReadOnly;
        QTest::newRow("disk full") << SQLITE_FULL << data::ErrorKind::Full;
        QTest::newRow("no memory") << SQLITE_NOMEM << data::ErrorKind::Full;
        QTest::newRow("no memory while reading") << SQLITE_IOERR_NOMEM << data::ErrorKind::Full;
        QTest::newRow("file gone") << SQLITE_CANTOPEN << data::ErrorKind::Gone;
        QTest::newRow("disk error") << SQLITE_IOERR_READ << data::ErrorKind::Gone;
        // Constraint failures and a damaged file count as Other.
        QTest::newRow("duplicate key") << SQLITE_CONSTRAINT_UNIQUE << data::ErrorKind::Other;
        QTest::newRow("damaged") << SQLITE_CORRUPT << data::ErrorKind::Other;
    }
    void resultCodesByKind()
    {
        QFETCH(int, code);
        QFETCH(data::ErrorKind, kind);
        QCOMPARE(data::engineErrorKind(code), kind);
    }

    // Another program holds an exclusive lock: every read and write says so once the
    // wait is over, and works again when the lock goes.
    void anotherProgramsLockIsNamed_data()
    {
        QTest::addColumn<QString>("operation");
        // One row for each path a read or write can take to the file.
        for (const char* op : { "open a list", "post an edit", "remove a row", "execute", "store read", "store write",
                 "transaction", "connection exec" })
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void anotherProgramsLockIsNamed()
    {
        QFETCH(QString, operation);
        // The seed row with psid 1 gives the list a current row to edit or remove.
        QVERIFY(t->exec(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系')"_s));
        auto& cnn = t->app->connection();
        cnn.setBusyTimeout(100); // the program waits 3 s; the test need not
        Query list(&cnn);
        list.setSql({ u"select * from cust"_s });
        // Every operation except "open a list" opens the list before the lock, so the later edit
        // or remove has a row to act on.
        if (operation != u"open a list"_s)
            QVERIFY(list.open());
        // A snapshot read from the file itself, compared again after the lock is released.
        const QString before = tool(u"select group_concat(psid || 客户名称) from cust"_s);

        testing::LockHolder other(t->dbPath(), "BEGIN EXCLUSIVE");
        QVERIFY(other.isLocked());
        QString error;
        // tried returns true on success. On failure, the comma expression stores that path's
        // lastError in error and yields false.
        const auto tried = [&]() -> bool {
            if (operation == u"open a list"_s)
                return list.open() || (error = list.lastError(), false);
            if (operation == u"post an edit"_s)
                return (list.setValue(u"客户名称"_s, u"欧系"_s) && list.post()) || (error = list.lastError(), false);
            if (operation == u"remove a row"_s)
                return list.remove() || (error = list.lastError(), false);
            if (operation == u"execute"_s) {
                Query q(&cnn);
                q.setSql({ u"delete from cust"_s });
                return q.execute() || (error = q.lastError(), false);
            }
            if (operation == u"store read"_s)
                return t->app->brands().all() || (error = t->app->brands().lastError(), false);
            if (operation == u"store write"_s)
                return t->app->brands().add(0, u"日系"_s) || (error = t->app->brands().lastError(), false);
            if (operation == u"transaction"_s)
                return t->app->brands().rename(1, u"德系"_s, u"欧系"_s)
                    || (error = t->app->brands().lastError(), false);
            // The last row, "connection exec", runs straight on the connection.
            return cnn.exec(u"delete from cust"_s) || (error = cnn.lastError(), false);
        };
        QVERIFY(!tried());
        // Every path must show the same first line that engineMessage gives for SQLITE_BUSY with
        // no text.
        QCOMPARE(firstLine(error), firstLine(data::engineMessage(SQLITE_BUSY, {})));
        QVERIFY2(error.endsWith(u"（详细信息：database is locked）"_s), qPrintable(error));
        other.release();
        // Once the lock is released, the file still holds what it held before, so the refused
        // attempt wrote nothing.
        QCOMPARE(tool(u"select group_concat(psid || 客户名称) from cust"_s), before);
        QVERIFY2(tried(), qPrintable(error)); // nothing was left half-done in the way
    }

    // The disk fills up (the file may not grow any more): the save is refused with
    // the disk named, the row keeps its edits, the file keeps what it had.
    void aFullDiskRefusesTheSave()
    {
        auto& cnn = t->app->connection();
        QVERIFY(t->exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
        // Setting max_page_count to the current page count stops the file from growing any
        // further.
        QVERIFY(t->exec(u"PRAGMA max_page_count = " + tool(u"PRAGMA page_count"_s)));
        const QString big(200000, u'备');

        Query brands(&cnn);
        brands.setSql({ u"select * from cust"_s });
        QVERIFY(brands.open());
        QVERIFY(brands.setValue(u"备注"_s, big));
        // The post is refused, while the query stays in Edit and keeps the big value.
        QVERIFY(!brands.post());
        QVERIFY2(brands.lastError().startsWith(u"磁盘已满"_s), qPrintable(brands.lastError()));
        QVERIFY(brands.lastError().endsWith(u"（详细信息：database or disk is full）"_s));
        QCOMPARE(brands.state(), Query::Edit);
        QCOMPARE(brands.value(u"备注"_s).toString(), big);

        // The same refusal must come through a Query's execute with a bound parameter and through
        // a plain exec with the text inline.
        Query add(&cnn);
        add.setSql({ u"insert into cust (FatherId, 客户名称, 备注) values (0, '日系', :note)"_s });
        add.setParam(u"note"_s, big);
        QVERIFY(!add.execute());
        QVERIFY2(add.lastError().startsWith(u"磁盘已满"_s), qPrintable(add.lastError()));
        QVERIFY(!cnn.exec(u"insert into cust (备注) values ('"_s + big + u"')"_s));
        QVERIFY2(cnn.lastError().startsWith(u"磁盘已满"_s), qPrintable(cnn.lastError()));
        // The file still holds one row, and that row's 备注 is empty or null.
        QCOMPARE(tool(u"select count(*), max(length(ifnull(备注, ''))) from cust"_s), u"1|0"_s);

        // Space again: the kept edit is stored.
        QVERIFY(t->exec(u"PRAGMA max_page_count = 1000000"_s));
        // The query is still in Edit, so posting again stores the edit once the limit is raised.
        QVERIFY2(brands.post(), qPrintable(brands.lastError()));
        QCOMPARE(tool(u"select length(备注) from cust"_s), u"200000"_s);
    }

    void aSearchTooLongForTheEngineIsNamed()
    {
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('迈腾')"_s)); // the pattern is looked at per row
        Query q(&t->app->connection());
        q.setSql({ u"select * from cust_sp where 名称 like :text"_s });
        // A pattern of 60002 characters is longer than SQLite's default LIKE pattern limit of
        // 50000 bytes.
        q.setParam(u"text"_s, QString(u'%' + QString(60000, u'a') + u'%'));
        // Opening the query fails with the search sentence and the engine's text as the detail.
        QVERIFY(!q.open());
        QVERIFY2(q.lastError().startsWith(u"查找的内容太长"_s), qPrintable(q.lastError()));
        QVERIFY(q.lastError().endsWith(u"（详细信息：LIKE or GLOB pattern too complex）"_s));
    }
};

QTEST_GUILESS_MAIN(TestEngineMessages)
#include "test_enginemessages.moc"
