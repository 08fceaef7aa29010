// The program on a database server, as trfp.conf asks: an empty database gets the
// tables and the first rows of a new file, Admin signs in, the status bar names the
// server, the car list and the close-time copy work on the server's rows, a restore
// restarts the windows on the restored rows; a database or a setting it cannot use
// stops the start with a message and changes nothing.
#include "admin/backup.h"
#include "admin/restorewindow.h"
#include "cars/carlistfilter.h"
#include "pg/server.h"
#include "pg/serverschema.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/program.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

class TestServerMode : public QObject {
    Q_OBJECT

    testing::PgServer server;
    int databases = 0;
    QTemporaryDir dir;
    std::unique_ptr<QTemporaryDir> settingsDir; // this computer's settings, per test
    QString folder;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    QDateTime clockNow;

    QString newDatabase(QString* name = nullptr)
    {
        const QString n = u"shop%1"_s.arg(++databases);
        if (name)
            *name = n;
        return server.createDatabase(n);
    }
    void writeConf(const QByteArray& text)
    {
        QFile f(folder + u"/trfp.conf"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void useServer(const QString& conninfo) { writeConf("engine=postgresql\nconninfo=" + conninfo.toUtf8() + '\n'); }
    // Runs statements on the server over a connection of its own; the first column
    // of the last one's rows, joined by commas.
    static QString onServer(const QString& conninfo, const QStringList& sql)
    {
        pg::Server s;
        if (!s.open(conninfo))
            return u"failed: "_s + s.lastError();
        pg::Rows rows;
        for (const auto& statement : sql)
            if (!s.exec(statement, {}, &rows))
                return u"failed: "_s + s.lastError();
        QStringList out;
        for (int r = 0; r < rows.count(); ++r)
            out << rows.text(r, 0);
        return out.join(u',');
    }

    // Signs `user` in at the login that comes up next (not `old`), once.
    void signInWhenAsked(QTimer& timer, std::unique_ptr<shell::Program>& p, const QString& user,
        QPointer<shell::LoginDialog> old = nullptr)
    {
        QObject::connect(&timer, &QTimer::timeout, [&timer, &p, user, old] {
            shell::LoginDialog* login = p->login();
            if (!login || login == old || !login->isVisible())
                return;
            timer.stop();
            login->userEdit()->setText(user);
            for (int i = 0; i < login->userCombo()->count(); ++i)
                if (login->userCombo()->itemText(i) == user)
                    login->pickUser(i);
            login->signInButton()->click();
            if (login->isVisible())
                login->quitButton()->click();
        });
        timer.start(10);
    }
    std::unique_ptr<shell::Program> start(const QString& user, bool* shown)
    {
        auto p = std::make_unique<shell::Program>(folder);
        if (!p->isReady())
            return p;
        p->setClock([this] { return clockNow; });
        QTimer timer;
        signInWhenAsked(timer, p, user);
        *shown = p->signInAndShow();
        return p;
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }
    void init()
    {
        QVERIFY(dir.isValid());
        folder = dir.filePath(u"二手车 程序"_s);
        settingsDir = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
        QVERIFY(QDir().mkpath(folder));
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        clockNow = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0));
    }
    void cleanup()
    {
        if (!server.isRunning())
            server.startAgain(); // stopped by a test that failed midway
        dialogs.reset();
        QDir(folder).removeRecursively();
    }

    void anEmptyServerDatabaseBecomesTheProgramsOwn()
    {
        QString name;
        const QString conninfo = newDatabase(&name);
        QVERIFY2(!conninfo.isEmpty(), qPrintable(server.error()));
        // Written as an INI section: the server is used, not a new trfp.mdb.
        writeConf("[database]\nengine=postgresql\nconninfo=" + conninfo.toUtf8() + '\n');
        bool shown = false;
        {
            auto p = start(u"Admin"_s, &shown);
            QVERIFY2(p->isReady(), qPrintable(p->error()));
            QCOMPARE(p->databaseResult(), data::Connection::Result::Created);
            QVERIFY(shown);
            QVERIFY(p->appData().onServer());
            QCOMPARE(p->appData().signedInRight(), u"管理"_s);
            // The first rows of a new file, on the server; no file beside the program.
            QCOMPARE(
                onServer(conninfo, { u"select 用户 || ':' || 权限 || ':' || coalesce(密码, '') from usertable"_s }),
                u"Admin:管理:"_s);
            QCOMPARE(onServer(conninfo, { u"select 资料类别 from zllb order by zid"_s }), u"业务员,配件,车身颜色"_s);
            QVERIFY(!QFileInfo::exists(folder + u"/trfp.mdb"_s));

            // The status bar names the server and the database, nothing of the connection string.
            auto* label = p->mainWindow()->statusBar()->findChild<QLabel*>(u"databaseLabel"_s);
            QVERIFY(label);
            QCOMPARE(label->text(), u"数据库服务器：本机/"_s + name);
            QVERIFY2(label->toolTip().contains(name), qPrintable(label->toolTip()));
            QVERIFY(!label->toolTip().contains(u"user="_s));

            // The car list reads and writes the server's rows.
            QVERIFY(p->appData().cars().isOpen());
            QCOMPARE(p->appData().cars().rowCount(), 0);
            QVERIFY(p->appData().cars().append());
            QVERIFY(p->appData().cars().setValue(u"汽车状态"_s, u"在售"_s));
            QVERIFY(p->appData().cars().setValue(u"名称"_s, u"迈腾"_s));
            QVERIFY2(p->appData().cars().post(), qPrintable(p->appData().cars().lastError()));
            QCOMPARE(onServer(conninfo, { u"select 名称 from cust_sp"_s }), u"迈腾"_s);

            // The close-time copy is the single-seat file of the server's rows.
            p->mainWindow()->close();
            const QString copy = folder + u"/数据备份/20261213/trfp.mdb"_s;
            QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
            QCOMPARE(testing::sqlite3Tool(copy, u"select 名称 from cust_sp"_s), u"迈腾"_s);
            QVERIFY(dialogs->shown.isEmpty());
        }

        // The next start finds the program's tables and leaves them as they are.
        auto p = start(u"Admin"_s, &shown);
        QCOMPARE(p->databaseResult(), data::Connection::Result::Opened);
        QVERIFY(shown);
        QCOMPARE(p->appData().cars().rowCount(), 1);
        QCOMPARE(onServer(conninfo, { u"select count(*) from usertable"_s }), u"1"_s);
        p->mainWindow()->close();
    }

    // The server gone at close: the close-time copy is told as not made, naming
    // the server, instead of being skipped.
    void aServerGoneAtCloseIsTold()
    {
        const QString conninfo = newDatabase();
        QVERIFY2(!conninfo.isEmpty(), qPrintable(server.error()));
        useServer(conninfo);
        bool shown = false;
        auto p = start(u"Admin"_s, &shown);
        QVERIFY(shown);
        QVERIFY2(server.stopForNow(), qPrintable(server.error()));
        p->mainWindow()->close();
        QVERIFY2(server.startAgain(), qPrintable(server.error()));
        QVERIFY(!p->mainWindow()->isVisible());
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->lastText().startsWith(u"退出时的自动数据备份失败！\n无法连接数据库服务器。"_s),
            qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"数据库服务器："_s), qPrintable(dialogs->lastText()));
        QVERIFY(!QFileInfo::exists(folder + u"/数据备份/20261213/trfp.mdb"_s));
    }

    void whatCannotBeUsedStopsTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        using R = data::Connection::Result;
        QTest::newRow("another program's tables") << u"foreign"_s << int(R::NotOurs) << u"不是本程序的数据库"_s;
        QTest::newRow("another layout") << u"layout"_s << int(R::Damaged) << u"是较新版本的程序建立或更新的"_s;
        QTest::newRow("no server there") << u"absent"_s << int(R::Failed) << u"无法连接数据库服务器"_s;
        QTest::newRow("no such database") << u"nodb"_s << int(R::Failed) << u"无法连接数据库服务器"_s;
        QTest::newRow("a password in trfp.conf") << u"password"_s << int(R::Failed) << u"密码不能写在这个文件里"_s;
        QTest::newRow("a section trfp.conf does not have")
            << u"section"_s << int(R::Failed) << u"节 [服务器] 无法识别"_s;
    }
    void whatCannotBeUsedStopsTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        QFETCH(QString, said);
        QString conninfo = newDatabase();
        QVERIFY2(!conninfo.isEmpty(), qPrintable(server.error()));
        QString tables = u"select string_agg(table_name, ',' order by table_name) from information_schema.tables"
                         u" where table_schema = 'public'"_s;
        QString before;
        if (kind == u"foreign"_s) {
            before = onServer(conninfo, { u"create table 联系人 (姓名 text)"_s, tables });
        } else if (kind == u"layout"_s) {
            pg::Server s;
            QVERIFY(s.open(conninfo));
            QString message;
            QCOMPARE(pg::createSchema(s, &message), pg::SchemaResult::Created);
            QVERIFY(s.exec(u"update \"_schema\" set version = 99"_s));
            before = onServer(conninfo, { tables });
        } else if (kind == u"absent"_s) {
            conninfo = u"host='%1' port=1 dbname=trfp"_s.arg(dir.filePath(u"没有服务器"_s));
        } else if (kind == u"nodb"_s) {
            conninfo.replace(u"dbname='shop"_s, u"dbname='没有这个库"_s);
        } else if (kind == u"password"_s) {
            conninfo += u" password=secret"_s;
        }
        if (kind == u"section"_s)
            writeConf("[服务器]\nengine=postgresql\nconninfo=" + conninfo.toUtf8() + '\n');
        else
            useServer(conninfo);

        shell::Program p(folder);
        QVERIFY(!p.isReady());
        QCOMPARE(int(p.databaseResult()), result);
        QVERIFY2(p.error().contains(said), qPrintable(p.error()));
        QVERIFY(!p.error().contains(u"secret"_s));
        QVERIFY(!p.mainWindow());
        QVERIFY(!p.signInAndShow());
        QVERIFY(!p.appData().isReady());
        // Nothing was made: no file, no backup folder, the database as it was.
        QCOMPARE(
            QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList { u"trfp.conf"_s });
        if (!before.isEmpty())
            QCOMPARE(onServer(conninfo, { tables }), before);
    }

    // After a restore the windows are made again on the server's restored rows: the
    // car list reads them afresh, though the connection stayed the same.
    void aRestoreRestartsTheWindowsOnTheRestoredRows()
    {
        const QString conninfo = newDatabase();
        useServer(conninfo);
        bool shown = false;
        auto p = start(u"Admin"_s, &shown);
        QVERIFY(shown);
        data::Connection& c = p->appData().connection();
        QVERIFY(c.exec(u"insert into usertable (用户, 权限) values ('王会计', '财务')"_s));
        QVERIFY(c.exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾'), ('在售', '速腾')"_s));
        QString error;
        const QString day = folder + u"/数据备份/20261213"_s;
        QVERIFY2(admin::backUp(c, p->appData().backupRecord(), clockNow, day, &error), qPrintable(error));
        QVERIFY(c.exec(u"delete from cust_sp where 名称 = '迈腾'"_s));
        QVERIFY(c.exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '凯美瑞')"_s));
        QVERIFY(p->carFilter().reload());
        QCOMPARE(p->appData().cars().rowCount(), 2);

        p->mainWindow()->restoreButton()->click();
        QVERIFY(p->restore()->isVisible());
        QTimer timer;
        signInWhenAsked(timer, p, u"王会计"_s, p->login());
        dialogs->answers.enqueue(true);
        QVERIFY2(p->restore()->restore(), qPrintable(dialogs->lastText()));
        QTRY_VERIFY(p->mainWindow() && p->mainWindow()->isVisible() && !timer.isActive());
        QCOMPARE(p->appData().signedInRight(), u"财务"_s);
        QCOMPARE(p->appData().cars().rowCount(), 2);
        QStringList names;
        for (int r = 0; r < p->appData().cars().rowCount(); ++r)
            names << p->appData().cars().value(r, u"名称"_s).toString();
        names.sort();
        QCOMPARE(names, (QStringList { u"迈腾"_s, u"速腾"_s }));
        QCOMPARE(testing::sqlite3Tool(folder + u"/数据备份/恢复前-20261213-093000/trfp.mdb"_s,
                     u"select group_concat(名称) from (select 名称 from cust_sp order by id)"_s),
            u"速腾,凯美瑞"_s);
        p->mainWindow()->close();
    }
};

QTEST_MAIN(TestServerMode)
#include "test_servermode.moc"
