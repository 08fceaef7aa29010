// The backup and the restore window on a database server: the copy is the same
// single-seat trfp.mdb as on a file, holding the server's rows and sound page by
// page; a restore loads a file into the server only while no other seat is
// connected, keeps the server's data aside first, and the datasets read the
// restored rows.
#include "admin/backup.h"
#include "admin/backupdialog.h"
#include "admin/restorewindow.h"
#include "data/appdata.h"
#include "pg/pgengine.h"
#include "pg/server.h"
#include "pg/serverschema.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

using namespace Qt::StringLiterals;

class TestBackupOnServer : public QObject {
    Q_OBJECT

    testing::PgServer server;
    int databases = 0;
    QString conninfo;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<data::AppData> app;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    QDateTime now;

    QString folder() const { return app->programFolder(); }
    QString today() const { return folder() + u"数据备份/20261212"_s; }

    // What the server holds, read over a connection of its own.
    QString onServer(const QString& sql)
    {
        pg::Server s;
        pg::Rows rows;
        if (!s.open(conninfo) || !s.exec(sql, {}, &rows))
            return u"failed: "_s + s.lastError();
        QStringList out;
        for (int r = 0; r < rows.count(); ++r)
            out << rows.text(r, 0);
        return out.join(u',');
    }
    bool exec(const QString& sql) { return app->connection().exec(sql); }
    bool openCars()
    {
        app->cars().setSql({ u"select * from cust_sp order by id"_s });
        return app->cars().open();
    }

    std::unique_ptr<admin::RestoreWindow> restoreWindow(const QString& file)
    {
        auto w = std::make_unique<admin::RestoreWindow>(*app);
        w->setClock([this] { return now; });
        w->show();
        dialogs->files.enqueue({ file });
        w->chooseButton()->click();
        return w;
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    // A program folder on a new, empty server database that got the program's tables.
    void init()
    {
        conninfo = server.createDatabase(u"shop%1"_s.arg(++databases));
        QVERIFY2(!conninfo.isEmpty(), qPrintable(server.error()));
        dir = std::make_unique<QTemporaryDir>();
        const QString programFolder = dir->filePath(u"二手车 程序"_s);
        QVERIFY(QDir().mkpath(programFolder));
        auto engine = std::make_unique<pg::PgEngine>();
        QVERIFY2(engine->open(conninfo), qPrintable(engine->lastError()));
        QString message;
        QCOMPARE(pg::createSchema(engine->server(), &message), pg::SchemaResult::Created);
        app = std::make_unique<data::AppData>(programFolder);
        app->useServer(std::move(engine));
        QVERIFY(app->onServer());
        QVERIFY(app->isReady());
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        now = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0));
        QVERIFY(exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾'), ('已卖出', '凯美瑞')"_s));
    }
    void cleanup()
    {
        dialogs.reset();
        app.reset();
        dir.reset();
    }

    // The window's copy: one trfp.mdb of this program with the server's rows and
    // keys, passing integrity_check; the record on the server tells of it.
    void theBackupWindowWritesTheServersRowsIntoASoundFile()
    {
        QVERIFY(exec(u"insert into usertable (用户, 权限) values ('王会计', '财务')"_s));
        QVERIFY(exec(u"delete from cust_sp where 名称 = '迈腾'"_s));
        QVERIFY(exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        admin::BackupDialog d(app->connection(), app->backupRecord(), app->programFolder());
        d.setClock([this] { return now; });
        d.show();
        QCOMPARE(d.folderEdit()->text(), QDir::toNativeSeparators(today()));
        QVERIFY(d.backUp());
        QCOMPARE(dialogs->lastText(), u"数据备份完毕!"_s);
        const QString copy = today() + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(
                     copy, u"select group_concat(id || ':' || 名称) from (select * from cust_sp order by id)"_s),
            onServer(u"select string_agg(id || ':' || 名称, ',' order by id) from cust_sp"_s));
        QCOMPARE(testing::sqlite3Tool(copy,
                     u"select group_concat(用户 || ':' || 权限) from (select * from usertable order by _rowkey)"_s),
            u"Admin:管理,王会计:财务"_s);
        QCOMPARE(QDir(today()).entryList(QDir::Files | QDir::Hidden), QStringList { u"trfp.mdb"_s });
        QCOMPARE(QDir(today()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(onServer(u"select bk_time || '|' || bk_path from bktime"_s),
            u"2026-12-12 10:00:00|"_s + QDir::toNativeSeparators(today()));
        QCOMPARE(d.progressBar()->value(), d.progressBar()->maximum());

        // A second copy of the day replaces the first.
        QVERIFY(exec(u"insert into cust_sp (名称) values ('途观')"_s));
        now = now.addSecs(3600);
        QVERIFY(d.backUp());
        QCOMPARE(testing::sqlite3Tool(copy, u"select count(*) from cust_sp"_s), u"3"_s);
        QCOMPARE(onServer(u"select bk_time from bktime"_s), u"2026-12-12 11:00:00"_s); // one row

        // Not in the middle of a save of this seat: the copy would not be one state.
        QVERIFY(app->connection().engine().begin());
        QString error;
        QVERIFY(!admin::backUp(app->connection(), app->backupRecord(), now, today(), &error));
        QVERIFY2(error.contains(u"数据库正在保存资料"_s), qPrintable(error));
        QVERIFY(app->connection().engine().rollback());
        QCOMPARE(testing::sqlite3Tool(copy, u"select count(*) from cust_sp"_s), u"3"_s);
    }

    // Another seat at work on the data: the restore names its machine and changes
    // nothing, leaving no folder of its own; once that seat is gone it goes ahead.
    void aRestoreWaitsUntilNoOtherSeatIsConnected()
    {
        QString error;
        QVERIFY2(admin::backUp(app->connection(), app->backupRecord(), now, today(), &error), qPrintable(error));
        QVERIFY(exec(u"insert into cust_sp (名称) values ('后来的车')"_s));
        const QString before = onServer(u"select string_agg(名称, ',' order by id) from cust_sp"_s);
        auto other = std::make_unique<pg::Server>();
        QVERIFY(other->open(conninfo)); // a seat of this program on this machine

        auto w = restoreWindow(today() + u"/trfp.mdb"_s);
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        dialogs->answers.enqueue(true);
        QVERIFY(!w->restore());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(
            dialogs->lastText().contains(u"以下电脑上的本程序仍连接着数据库：本机"_s), qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"服务器上的资料没有被改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(restored.count(), 0);
        QCOMPARE(onServer(u"select string_agg(名称, ',' order by id) from cust_sp"_s), before);
        QCOMPARE(
            QDir(folder() + u"数据备份"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { u"20261212"_s });

        other.reset();
        // The server notices a closed connection a moment later: then only this seat is left.
        // Asked on this seat's own connection, so that no probe of the test's own
        // lingers among the connections the restore counts.
        QElapsedTimer waited;
        waited.start();
        auto others = [&] {
            auto st = app->connection().engine().prepare(
                u"select count(*) from pg_stat_activity"
                u" where datname = current_database() and pid <> pg_backend_pid()"_s);
            return st && st->step() == data::Statement::Step::Row ? st->integer(0) : -1;
        };
        qint64 left = others();
        while (left != 0 && waited.elapsed() < 30000) {
            QThread::msleep(50);
            left = others();
        }
        QCOMPARE(left, 0);
        dialogs->answers.enqueue(true);
        QVERIFY2(w->restore(), qPrintable(dialogs->lastText()));
        QCOMPARE(restored.count(), 1);
        QCOMPARE(onServer(u"select string_agg(名称, ',' order by id) from cust_sp"_s), u"迈腾,凯美瑞"_s);
    }

    // Alone on the server: the file's rows replace the server's, the datasets show
    // them, the server's data as it was is kept aside as a sound file, the backup
    // record stays the server's, and the program writes on with new keys.
    void aRestoreAloneLoadsTheFileAndKeepsASafetyCopy()
    {
        QString error;
        QVERIFY2(admin::backUp(app->connection(), app->backupRecord(), now, today(), &error), qPrintable(error));
        now = now.addSecs(3600);
        QVERIFY2(admin::backUp(app->connection(), app->backupRecord(), now, today(), &error), qPrintable(error));
        const QString record = onServer(u"select bk_time || '|' || bk_path from bktime"_s);
        QVERIFY(exec(u"delete from cust_sp where 名称 = '迈腾'"_s));
        QVERIFY(exec(u"insert into cust_sp (名称) values ('后来的车')"_s));
        // The backup file holds the record of its own time; the server's stays.
        QVERIFY(testing::sqlite3Tool(today() + u"/trfp.mdb"_s, u"select bk_time from bktime"_s)
            == u"2026-12-12 10:00:00"_s);
        QVERIFY(openCars());
        QCOMPARE(app->cars().rowCount(), 2);
        QVERIFY(app->cars().setValue(u"汽车备注"_s, u"恢复前的修改"_s)); // stored before the safety copy

        auto w = restoreWindow(today() + u"/trfp.mdb"_s);
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        dialogs->answers.enqueue(true);
        now = QDateTime(QDate(2026, 12, 12), QTime(14, 30, 5));
        QVERIFY2(w->restore(), qPrintable(dialogs->lastText()));
        const QString kept = folder() + u"数据备份/恢复前-20261212-143005"_s;
        QCOMPARE(dialogs->lastText(), admin::RestoreWindow::restoredText(kept));
        QCOMPARE(restored.count(), 1);
        QCOMPARE(restored.at(0).at(0).toString(), kept);

        QCOMPARE(
            onServer(u"select string_agg(id || ':' || 名称, ',' order by id) from cust_sp"_s), u"1:迈腾,2:凯美瑞"_s);
        QVERIFY(app->cars().isOpen());
        QCOMPARE(app->cars().rowCount(), 2);
        QCOMPARE(app->cars().value(u"名称"_s).toString(), u"迈腾"_s);
        QCOMPARE(onServer(u"select bk_time || '|' || bk_path from bktime"_s), record);
        const QString safety = kept + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(safety, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(
            testing::sqlite3Tool(safety,
                u"select group_concat(名称 || ':' || ifnull(汽车备注, '')) from (select * from cust_sp order by id)"_s),
            u"凯美瑞:恢复前的修改,后来的车:"_s);
        QCOMPARE(QDir(kept).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList { u"trfp.mdb"_s });

        // A car added now gets a key past every key the server gave.
        QVERIFY(app->cars().append());
        QVERIFY(app->cars().setValue(u"名称"_s, u"途观"_s));
        QVERIFY2(app->cars().post(), qPrintable(app->cars().lastError()));
        QCOMPARE(onServer(u"select string_agg(id || ':' || 名称, ',' order by id) from cust_sp"_s),
            u"1:迈腾,2:凯美瑞,4:途观"_s);
    }

    // The earlier program's file goes through the importer on the way to the server.
    void aRestoreOfTheEarlierProgramsFileConvertsIt()
    {
        const QString old = dir->filePath(u"旧版备份/trfp.mdb"_s);
        QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
        QVERIFY(QFile::copy(QStringLiteral(LEGACY_FIXTURES "/trfp.mdb"), old));
        const QByteArray oldBytes = testing::fileSha256(old);
        QVERIFY(openCars());
        auto w = restoreWindow(old);
        dialogs->answers.enqueue(true);
        QVERIFY2(w->restore(), qPrintable(dialogs->lastText()));
        QCOMPARE(onServer(u"select count(*) from cust_sp"_s), u"60"_s);
        QCOMPARE(app->cars().rowCount(), 60);
        QCOMPARE(testing::fileSha256(old), oldBytes); // only read
        QCOMPARE(testing::sqlite3Tool(
                     folder() + u"数据备份/恢复前-20261212-100000/trfp.mdb"_s, u"select count(*) from cust_sp"_s),
            u"2"_s);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void filesThatAreNoBackupAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("text file") << u"text"_s << u"不是本程序的数据库或数据备份"_s;
        QTest::newRow("another program's SQLite") << u"foreign"_s << u"不是本程序的数据库或数据备份"_s;
        QTest::newRow("missing file") << u"missing"_s << u"找不到文件"_s;
    }
    void filesThatAreNoBackupAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString source = dir->filePath(u"选中的文件.mdb"_s);
        if (kind == u"text"_s) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("这不是数据库\n");
        } else if (kind == u"foreign"_s) {
            testing::sqlite3Tool(source, u"create table 联系人 (姓名 text); insert into 联系人 values ('张三')"_s);
        }
        QVERIFY(openCars());
        auto w = restoreWindow(source);
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        dialogs->answers.enqueue(true);
        QVERIFY(!w->restore());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(said), qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"服务器上的资料没有被改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(restored.count(), 0);
        QCOMPARE(onServer(u"select string_agg(名称, ',' order by id) from cust_sp"_s), u"迈腾,凯美瑞"_s);
        // No safety folder, no temporary one.
        QCOMPARE(
            QDir(folder() + u"数据备份"_s).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(app->cars().rowCount(), 2);
    }
};

QTEST_MAIN(TestBackupOnServer)
#include "test_backuponserver.moc"
