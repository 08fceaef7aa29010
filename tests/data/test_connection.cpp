/*
 * Drives data::AppData and its Connection through opening the database file in temporary folders:
 * first creation, reopening, odd folder names, foreign, damaged, locked and missing files, files
 * holding triggers or views, and backups. Most checks read the file back through
 * testing::sqlite3Tool or a separate sqlite3 process, so results are judged as another tool sees
 * them. Where a file must be refused, a SHA-256 of it and a listing of its folder are taken before
 * opening and compared after. Matching snapshots show the attempt changed nothing and left no
 * journal or other side file. Lock cases use testing::LockHolder, a second SQLite connection whose
 * release rolls back.
 */
#include "data/enginemessages.h"
#include "data/schema.h"
#include "fileconditions.h"
#include "support/tempfolder.h"

#include <QCryptographicHash>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using data::Connection;

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void firstStartCreatesEveryTableAndColumn()
    {
        testing::TempProgram t;
        // The program's connection is closed first, so the sqlite3 tool reads the file with none
        // of the program's connections open.
        t.app->connection().close();
        const QString db = t.dbPath();
        // What another tool reads back: every table with its columns in order.
        for (const auto& table : data::tables()) {
            const QString cols = testing::sqlite3Tool(
                db, u"select group_concat(name, ',') from pragma_table_info('%1')"_s.arg(table.name));
            QStringList expected;
            for (const auto& c : table.columns)
                expected << c.name;
            QCOMPARE(cols, expected.join(u','));
        }
        const QString carCols = testing::sqlite3Tool(db, u"select count(*) from pragma_table_info('cust_sp')"_s);
        QCOMPARE(carCols, u"89"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"select name from pragma_table_info('cust_sp') where pk=1"_s), u"id"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"select name from pragma_table_info('cust') where pk=1"_s), u"psid"_s);
        // Rows ordered by zid must come in exactly this order, one per output line.
        QCOMPARE(testing::sqlite3Tool(db, u"select 资料类别 from zllb order by zid"_s), u"业务员\n配件\n车身颜色"_s);
        // ifnull prints a NULL password as the word NULL, so the check tells a NULL apart from an
        // empty string.
        QCOMPARE(
            testing::sqlite3Tool(db, u"select 用户 || '|' || ifnull(密码, 'NULL') || '|' || 权限 from usertable"_s),
            u"Admin|NULL|管理"_s);
        QCOMPARE(testing::sqlite3Tool(db, u"pragma integrity_check"_s), u"ok"_s);
        // Text sizes are enforced by the file itself: another tool cannot store 51
        // characters in a text(50) column, and 50 are fine.
        QProcess tool;
        // Run as a separate process rather than through sqlite3Tool because the exit code and the
        // error output are both checked.
        tool.start(u"sqlite3"_s, { db, u"insert into cust_sp (汽车状态) values ('%1')"_s.arg(QString(51, u'售')) });
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), SQLITE_CONSTRAINT);
        QVERIFY2(tool.readAllStandardError().contains("CHECK constraint failed"), "not refused by the column's check");
        // The refused insert left no row behind.
        QCOMPARE(testing::sqlite3Tool(db, u"select count(*) from cust_sp"_s), u"0"_s);
        // Both statements run in one call; 50 characters are stored whole, so the length limit is
        // inclusive.
        QCOMPARE(testing::sqlite3Tool(db,
                     u"insert into cust_sp (汽车状态) values ('%1'); select length(汽车状态) from cust_sp"_s.arg(
                         QString(50, u'售'))),
            u"50"_s);
    }

    void reopeningKeepsTheData()
    {
        QTemporaryDir dir;
        {
            // The inner scope destroys the first AppData before the second one opens the same
            // folder, hence Created first and then Opened.
            data::AppData app(dir.path());
            QCOMPARE(app.openDatabase(), Connection::Result::Created);
            QVERIFY(app.connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '国产')"_s));
        }
        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::Opened);
        QCOMPARE(testing::sqlite3Tool(app.connection().path(), u"select 客户名称 from cust"_s), u"国产"_s);
    }

    void foldersWithChineseBlanksAndSemicolons_data()
    {
        QTest::addColumn<QString>("sub");
        // Folder names with Chinese text, blanks, semicolons and quotes, which a path put into a
        // connection string or command line would have to survive.
        QTest::newRow("Chinese") << u"二手车 软件"_s;
        QTest::newRow("semicolon") << u"a;b c"_s;
        QTest::newRow("quote") << u"it's \"here\""_s;
    }
    void foldersWithChineseBlanksAndSemicolons()
    {
        QFETCH(QString, sub);
        testing::TempProgram t(sub);
        QVERIFY(t.dbPath().contains(sub));
        QVERIFY(QFile::exists(t.dbPath()));
        QVERIFY(t.exec(u"insert into cust (FatherId, 客户名称) values (0, '日系')"_s));
    }

    void foreignFilesAreRefusedAndLeftAsTheyWere_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("sqlite"); // build it as another SQLite database instead
        QTest::newRow("empty file") << QByteArray() << false;
        // A fixed formula, so every run writes the same 5000 bytes.
        QByteArray random;
        for (int i = 0; i < 5000; ++i)
            random.append(static_cast<char>((i * 7919 + 13) % 256));
        QTest::newRow("random bytes") << random << false;
        // A 4096-byte file carrying the row's Access marker text at offset 4.
        QByteArray access(4096, '\0');
        access.replace(4, 15, "Standard Jet DB");
        access[0x14] = 1;
        QTest::newRow("Access file") << access << false;
        // Content is ignored for this row; the file is built as a separate SQLite database with
        // its own table below.
        QTest::newRow("another SQLite database") << QByteArray() << true;
        // 30 bytes: the 16-byte SQLite header string including its NUL, then 14 bytes of garbage;
        // the explicit length keeps the bytes after the NUL.
        QTest::newRow("SQLite header then garbage") << QByteArray("SQLite format 3\0garbagegarbage", 30) << false;
    }
    void foreignFilesAreRefusedAndLeftAsTheyWere()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, sqlite);
        QTemporaryDir dir;
        // AppData opened on this folder uses this file name, so the planted file is the one it
        // tries to open.
        const QString path = dir.filePath(u"trfp.mdb"_s);
        if (sqlite) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_exec(db, "create table notes (a text); insert into notes values ('x')", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Hash and listing are taken after planting and before opening; matching them afterwards
        // shows the refusal wrote nothing and created no file.
        const QByteArray before = testing::fileSha256(path);
        const auto files = QDir(dir.path()).entryList(QDir::Files);

        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), Connection::Result::NotOurs);
        QVERIFY(app.connection().lastError().contains(u"不是本程序的数据库"_s));
        QVERIFY(!app.connection().isOpen());
        QCOMPARE(testing::fileSha256(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    }

    // Another program holds an exclusive lock: the start says who is in the way and
    // what to do; a write lock only (readers still welcome) is neither a failure
    // nor a read-only database.
    void aLockedFileIsReportedNotTouched()
    {
        testing::TempProgram t;
        const QString path = t.dbPath();
        t.app->connection().close();
        const QByteArray before = testing::fileSha256(path);
        data::AppData app(QFileInfo(path).path());
        // A short busy timeout makes the exclusive lock fail the open within 100 ms instead of a
        // long wait.
        app.connection().setBusyTimeout(100);
        {
            // In rollback-journal mode an exclusive lock keeps readers out too, so even reading
            // the schema fails with a busy error.
            testing::LockHolder other(path, "BEGIN EXCLUSIVE");
            QVERIFY(other.isLocked());
            QCOMPARE(app.openDatabase(), Connection::Result::Failed);
            // The error has three lines: the engine message, the file's native path, and the
            // engine's own text as detail.
            const QStringList lines = app.connection().lastError().split(u'\n');
            QCOMPARE(lines.value(0), data::engineMessage(SQLITE_BUSY, {}));
            QCOMPARE(lines.value(1), u"数据库文件："_s + QDir::toNativeSeparators(path));
            QCOMPARE(lines.value(2), u"（详细信息：database is locked）"_s);
            QVERIFY(!app.isReady());
        }
        {
            // An immediate lock keeps out only other writers, so opening still succeeds and the
            // connection is not read-only.
            testing::LockHolder writer(path, "BEGIN IMMEDIATE");
            QVERIFY(writer.isLocked());
            QCOMPARE(app.openDatabase(), Connection::Result::Opened);
            QVERIFY(!app.connection().isReadOnly());
        }
        // Both lock holders rolled back, and the file is unchanged after both open attempts.
        QCOMPARE(testing::fileSha256(path), before);
        // Once the locks are gone the same AppData writes normally.
        QVERIFY(app.connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '德系')"_s));
    }

    // No folder to put the database in: nothing is made anywhere, and the message
    // says where to look.
    void aFolderThatIsNotThereIsReported_data()
    {
        QTest::addColumn<bool>("isFile"); // the folder's path names a file
        QTest::newRow("folder missing") << false;
        QTest::newRow("folder is a file") << true;
    }
    void aFolderThatIsNotThereIsReported()
    {
        QFETCH(bool, isFile);
        QTemporaryDir dir;
        // The folder is never made; in the isFile row a plain file takes its name instead.
        const QString folder = dir.filePath(u"二手车"_s);
        if (isFile) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a file, not a folder");
        }
        // AllEntries is listed so a folder created by mistake would show up as well as a file.
        const auto files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        data::AppData app(folder);
        QCOMPARE(app.openDatabase(), Connection::Result::Failed);
        const QStringList lines = app.connection().lastError().split(u'\n');
        QCOMPARE(lines.value(0), data::engineMessage(SQLITE_CANTOPEN, {}));
        QVERIFY2(lines.value(1).contains(QDir::toNativeSeparators(folder)), qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2), u"（详细信息：unable to open database file）"_s);
        // Nothing was created next to the missing folder, and a file standing in its place stays a
        // file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
        QCOMPARE(QFileInfo(folder).isFile(), isFile);
    }

    // A file of the program that went wrong is damaged, not foreign: the user is
    // pointed to the copies. The file is left byte for byte as it was.
    void damagedIsNotForeign_data()
    {
        QTest::addColumn<QString>("harm");
        QTest::addColumn<Connection::Result>("expected");
        // A word the last, detail line must contain, such as the name of the dropped table or the
        // engine's own wording.
        QTest::addColumn<QString>("why"); // in the detail line
        QTest::newRow("cut to half its length") << u"truncate"_s << Connection::Result::Damaged << u"malformed"_s;
        QTest::newRow("a column dropped") << u"drop column"_s << Connection::Result::Damaged << u"zlmc"_s;
        QTest::newRow("a table dropped") << u"drop table"_s << Connection::Result::Damaged << u"bktime"_s;
        QTest::newRow("a garbage page in the middle") << u"garbage page"_s << Connection::Result::Damaged << u"Page"_s;
        // A SQLite file whose only table bears one of the program's table names still counts as
        // foreign, not damaged.
        QTest::newRow("SQLite with one table of the program's name")
            << u"foreign"_s << Connection::Result::NotOurs << QString();
    }
    void damagedIsNotForeign()
    {
        QFETCH(QString, harm);
        QFETCH(Connection::Result, expected);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"trfp.mdb"_s);
        if (harm == u"foreign"_s) {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_exec(db, "create table cust (psid integer, name text)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else {
            {
                data::AppData app(dir.path());
                QCOMPARE(app.openDatabase(), Connection::Result::Created);
                // Enough rows for the file to have pages past its schema.
                QVERIFY(app.connection().exec(u"with recursive n(i) as (select 1 union all select i + 1 from n "
                                              u"where i < 3000) insert into cust_sp (汽车状态, 名称, 车主名称) "
                                              u"select '在售', '车' || i, '车主' || i from n"_s));
            }
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            // zlmc is rebuilt with only its _rowkey and zid columns, so any other column is gone
            // while the table name stays.
            if (harm == u"drop column"_s)
                QCOMPARE(sqlite3_exec(db,
                             "create table zlmc_new (_rowkey INTEGER PRIMARY KEY, zid INTEGER);"
                             "insert into zlmc_new select _rowkey, zid from zlmc; drop table zlmc;"
                             "alter table zlmc_new rename to zlmc",
                             nullptr, nullptr, nullptr),
                    SQLITE_OK);
            if (harm == u"drop table"_s)
                QCOMPARE(sqlite3_exec(db, "drop table bktime", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            if (harm == u"truncate"_s)
                QVERIFY(f.resize(size / 2));
            if (harm == u"garbage page"_s) {
                const QByteArray head = f.read(18);
                // The page size is the big-endian two-byte value at offset 16 of the SQLite
                // header; bytes 0x10 0x00 give 4096.
                const int pageSize = (static_cast<uchar>(head[16]) << 8) | static_cast<uchar>(head[17]);
                const qint64 pages = size / pageSize;
                QVERIFY(pages > 20);
                // A page in the middle is overwritten with 0xff while the first page stays intact,
                // so the file still starts like a SQLite database.
                QVERIFY(f.seek((pages / 2) * pageSize));
                f.write(QByteArray(pageSize, '\xff'));
            }
        }
        // Snapshots are taken after the harm is done, so only the open attempt is judged.
        const QByteArray before = testing::fileSha256(path);
        const auto files = QDir(dir.path()).entryList(QDir::Files);

        data::AppData app(dir.path());
        QCOMPARE(app.openDatabase(), expected);
        const QString error = app.connection().lastError();
        QVERIFY(!app.isReady());
        if (expected == Connection::Result::Damaged) {
            // A damaged file's message starts with its native path, says the file was not changed,
            // names the 数据备份 folder beside it and the restore window.
            QVERIFY2(
                error.startsWith(u"数据库文件“%1”已损坏"_s.arg(QDir::toNativeSeparators(path))), qPrintable(error));
            QVERIFY(error.contains(u"该文件没有被改动"_s));
            QVERIFY(error.contains(QDir::toNativeSeparators(dir.filePath(u"数据备份"_s))));
            QVERIFY(error.contains(u"“数据恢复”窗口"_s));
            QVERIFY(!error.contains(u"不是本程序的数据库"_s));
            // The detail line is the last line of the message.
            const QString detail = error.section(u'\n', -1);
            QVERIFY2(detail.startsWith(u"（详细信息："_s) && detail.contains(why), qPrintable(detail));
        } else {
            QVERIFY2(error.contains(u"不是本程序的数据库"_s), qPrintable(error));
        }
        QCOMPARE(testing::fileSha256(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    }

    // The program makes no trigger and no view: a file holding one came from
    // elsewhere and is refused at start, named, with the way back through the restore
    // window, and left byte for byte. An index another tool added is no code: the
    // file opens.
    void aFileWithATriggerOrViewIsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("named"); // empty: the file opens
        QTest::newRow("a trigger that empties the tables")
            << u"CREATE TRIGGER wipe AFTER UPDATE ON cust_sp BEGIN DELETE FROM cust_sp; DELETE FROM usertable; END"_s
            << u"触发器“wipe”"_s;
        QTest::newRow("a view") << u"CREATE VIEW 全部车辆 AS SELECT * FROM cust_sp"_s << u"视图“全部车辆”"_s;
        QTest::newRow("a trigger and a view")
            << u"CREATE VIEW v AS SELECT 1; CREATE TRIGGER t AFTER INSERT ON cust BEGIN SELECT 1; END"_s
            << u"触发器“t”、视图“v”"_s;
        // An added index is no code, so the file still opens.
        QTest::newRow("an index of another tool") << u"CREATE INDEX 外来索引 ON cust_sp (id, 购车价格)"_s << QString();
    }
    void aFileWithATriggerOrViewIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, named);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"trfp.mdb"_s);
        {
            data::AppData app(dir.path());
            QCOMPARE(app.openDatabase(), Connection::Result::Created);
            QVERIFY(app.connection().exec(u"insert into cust_sp (名称) values ('迈腾')"_s));
        }
        // The trigger or view is added by the sqlite3 tool after the program's AppData was
        // destroyed, as another tool would do it.
        testing::sqlite3Tool(path, sql);
        const QByteArray before = testing::fileSha256(path);
        // Hidden entries are listed too, so a hidden side file left by the open attempt would
        // show.
        const auto files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        data::AppData app(dir.path());
        if (named.isEmpty()) {
            QCOMPARE(app.openDatabase(), Connection::Result::Opened);
            return;
        }
        // A trigger or view gets the Damaged verdict, not NotOurs.
        QCOMPARE(app.openDatabase(), Connection::Result::Damaged);
        QVERIFY(!app.isReady());
        const QString error = app.connection().lastError();
        // In the combined row the SQL makes the view first, yet the message names the trigger
        // first, joined with 、.
        QVERIFY2(
            error.startsWith(u"数据库文件“%1”中有本程序不会建立的%2，"_s.arg(QDir::toNativeSeparators(path), named)),
            qPrintable(error));
        QVERIFY(error.contains(u"该文件没有被改动"_s));
        QVERIFY(error.contains(u"“数据恢复”窗口"_s));
        QVERIFY(error.contains(QDir::toNativeSeparators(dir.filePath(u"数据备份"_s))));
        QCOMPARE(testing::fileSha256(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
    }

    // Another program in the middle of writing: its uncommitted rows never reach the
    // copy; one that keeps everybody out makes the copy fail after the usual wait,
    // leaving nothing behind. A database in WAL mode is copied with its log.
    void backupTakesOnlyCommittedData()
    {
        testing::TempProgram t;
        QVERIFY(t.exec(u"insert into cust_sp (名称) values ('迈腾')"_s));
        const QString target = t.dir.filePath(u"copy.mdb"_s);
        // The backup waits up to 200 ms on the exclusive lock before giving up.
        t.app->connection().setBusyTimeout(200);
        {
            // sqlite3_exec runs both statements, so the writer holds an uncommitted row; an
            // immediate lock still lets readers through, so the copy succeeds.
            testing::LockHolder writer(t.dbPath(), "BEGIN IMMEDIATE; INSERT INTO cust_sp (名称) VALUES ('未提交')");
            QVERIFY(writer.isLocked());
            QVERIFY(t.app->connection().backupTo(target));
        }
        // One row only: the writer's uncommitted row is not in the copy.
        QCOMPARE(testing::sqlite3Tool(target, u"select count(*) from cust_sp"_s), u"1"_s);
        {
            // An exclusive lock with a pending insert keeps the backup's reads out until its
            // timeout.
            testing::LockHolder holder(t.dbPath(), "BEGIN EXCLUSIVE; INSERT INTO cust_sp (名称) VALUES ('未提交')");
            QVERIFY(holder.isLocked());
            QVERIFY(!t.app->connection().backupTo(t.dir.filePath(u"locked.mdb"_s)));
            QVERIFY2(
                t.app->connection().lastError().contains(u"备份文件"_s), qPrintable(t.app->connection().lastError()));
        }
        // Neither the target nor a partial copy under the .part name is left after the failure.
        QVERIFY(!QFileInfo::exists(t.dir.filePath(u"locked.mdb"_s)));
        QVERIFY(!QFileInfo::exists(t.dir.filePath(u"locked.mdb.part"_s)));

        // In WAL mode the next insert may sit in the log rather than the main file; the copy must
        // still hold both rows.
        QVERIFY(t.exec(u"PRAGMA journal_mode = WAL"_s));
        QVERIFY(t.exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        QVERIFY(t.app->connection().backupTo(target));
        QCOMPARE(testing::sqlite3Tool(target, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"select group_concat(名称) from cust_sp"_s), u"迈腾,速腾"_s);
    }

    void backupIsAConsistentCopy()
    {
        testing::TempProgram t;
        // A blob with a zero byte checks that binary data reaches the copy intact, read back as
        // hex.
        QVERIFY(t.exec(u"insert into cust_sp (名称, 图片) values ('迈腾', x'00ff00')"_s));
        const QString target = t.dir.filePath(u"copy.mdb"_s);
        QVERIFY(t.app->connection().backupTo(target));
        QCOMPARE(testing::sqlite3Tool(target, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(target, u"select 名称, hex(图片) from cust_sp"_s), u"迈腾|00FF00"_s);
        // A second copy replaces the first.
        QVERIFY(t.exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        QVERIFY(t.app->connection().backupTo(target));
        QCOMPARE(testing::sqlite3Tool(target, u"select count(*) from cust_sp"_s), u"2"_s);
        // A copy that cannot be made leaves the earlier one as it was.
        const QByteArray before = testing::fileSha256(target);
        // The copy goes into a folder that does not exist, so it must fail with a
        // file-or-folder-missing message.
        QVERIFY(!t.app->connection().backupTo(t.dir.filePath(u"no/such/folder/copy.mdb"_s)));
        QVERIFY2(t.app->connection().lastError().contains(u"文件或文件夹不存在"_s),
            qPrintable(t.app->connection().lastError()));
        QCOMPARE(testing::fileSha256(target), before);
    }

    // The file names itself for the status bar by its path, whole in the tip too;
    // it has no other seats.
    void theFileNamesItselfByItsPath()
    {
        testing::TempProgram t;
        const auto place = t.app->connection().place();
        QCOMPARE(place.kind, u"数据库："_s);
        QCOMPARE(place.name, QDir::toNativeSeparators(t.dbPath()));
        QCOMPARE(place.tip, place.name);
        // The list is pre-filled so the test proves otherSeats clears it rather than leaving it as
        // it was.
        QStringList machines { u"stale"_s };
        QString error;
        QVERIFY(t.app->connection().otherSeats(&machines, &error));
        QVERIFY(machines.isEmpty());
    }

    // One set of sentences for a file a restore cannot use, on the file and on the
    // server alike.
    void unusableBackupTexts_data()
    {
        QTest::addColumn<Connection::Result>("verdict");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        // The expected path is absolute and in native separators, though the call below passes a
        // slash path.
        const QString shown = QDir::toNativeSeparators(QDir(u"/tmp"_s).absoluteFilePath(u"备份.mdb"_s));
        QTest::newRow("not ours") << Connection::Result::NotOurs << QString()
                                  << u"文件“%1”不是本程序的数据库或数据备份，不能用来恢复。"_s.arg(shown);
        QTest::newRow("damaged, with the engine's reason")
            << Connection::Result::Damaged << u"database disk image is malformed"_s
            << u"文件“%1”已损坏，不能用来恢复。请换一份备份文件。\n（详细信息：database disk image is malformed）"_s
                   .arg(shown);
        QTest::newRow("cannot be read") << Connection::Result::Failed << u"Permission denied"_s
                                        << u"无法读取文件“%1”。\n（详细信息：Permission denied）"_s.arg(shown);
    }
    void unusableBackupTexts()
    {
        QFETCH(Connection::Result, verdict);
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        QCOMPARE(Connection::unusableBackupText(verdict, u"/tmp/备份.mdb"_s, reason), expected);
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication; these tests need no widgets.
QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
