/*
 * Tests shell::Program and its windows end to end. Each test seeds a fresh folder's database
 * through a short-lived AppData. start then builds a Program there, fixes its clock to clockNow
 * and queues a sign-in that runs inside the login dialog's loop before signInAndShow returns.
 * Assertions go through the Program's windows and the AppData it holds, and after closing through
 * the live file and its backup copies, read with testing::sqlite3Tool. Messages are read from
 * dialogs->shown, answered from dialogs->answers and cleared between phases. cleanup clears the
 * layout file, drops the dialogs and deletes the folder.
 */
#include "cars/brandpanel.h"
#include "cars/cardetailwindow.h"
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "cars/optionlistsdialog.h"
#include "data/fileconditions.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/program.h"
#include "shell/rights.h"
#include "stats/reports.h"
#include "stats/statisticswindow.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"
#include "ui/windowmemory.h"

#include "admin/backup.h"
#include "admin/backupdialog.h"
#include "admin/restorewindow.h"
#include "admin/shopdetailswindow.h"
#include "admin/useraccountswindow.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// Lets ReportMode be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(stats::ReportMode)

class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    // The Program's clock returns this member on every call, so a test can move the time the
    // program sees by assigning here, even after start.
    QDateTime clockNow;

    // Opens its own AppData on the folder, making the database if there is none (so Created passes
    // as well as Opened), and runs the SQL. The AppData closes at the end of the scope, so a
    // Program started afterwards sees the rows.
    void seed(const QString& sql)
    {
        data::AppData app(folder);
        QVERIFY(app.openDatabase() != data::Connection::Result::Failed);
        QVERIFY2(app.connection().exec(sql), qPrintable(app.connection().lastError()));
    }

    // Creates every window and signs in with `user` / `password` (or quits when user is empty).
    std::unique_ptr<shell::Program> start(const QString& user, const QString& password = {}, bool* shown = nullptr)
    {
        auto p = std::make_unique<shell::Program>(folder);
        // A Program that is not ready has no login to drive, so it is returned as it is.
        if (!p->isReady())
            return p;
        p->setClock([this] { return clockNow; });
        shell::LoginDialog* login = p->login();
        // Queued with zero delay on the login dialog, so it runs once signInAndShow has opened
        // that dialog's loop. An empty user clicks 退出 to test quitting at the login.
        QTimer::singleShot(0, login, [login, user, password] {
            if (user.isEmpty()) {
                login->quitButton()->click();
                return;
            }
            login->userEdit()->setText(user);
            // When the name is listed in the drop-down it is also picked, as a user would do; a
            // name that is not listed is only typed.
            for (int i = 0; i < login->userCombo()->count(); ++i)
                if (login->userCombo()->itemText(i) == user) {
                    login->pickUser(i);
                    break;
                }
            login->passwordEdit()->setText(password);
            login->signInButton()->click();
            // A refused sign-in leaves the dialog up; quitting makes signInAndShow return false
            // instead of waiting.
            if (login->isVisible())
                login->quitButton()->click();
        });
        // ok tells whether the main window was shown after signing in.
        const bool ok = p->signInAndShow();
        if (shown)
            *shown = ok;
        return p;
    }

    // Day folders under 数据备份 are named by date, e.g. 20261213 for the start time set in init.
    static QString dayFolderOf(const QString& folder, const QString& day) { return folder + u"/数据备份/"_s + day; }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // The blank and the semicolon in the folder name make every path the program builds carry
        // them.
        folder = dir.filePath(u"二手车 程序;目录"_s);
        QDir().mkpath(folder);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        // Every test starts on 2026-12-13 09:30:00 unless it moves the clock; that time also shows
        // up in backup records and folder names below.
        clockNow = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0));
    }
    void cleanup()
    {
        // Clears the layout file that windowLayoutsAreKeptPerComputer sets, even when that test
        // failed midway.
        ui::setLayoutFile({});
        dialogs.reset();
        QDir(folder).removeRecursively();
    }

    void signingInPreparesTheMainWindow()
    {
        // Builds the brand tree through FatherId: 德系 > 大众 > 一汽大众, with 日系 at the top level, so
        // 一汽大众 is the first leaf. The two zlmc rows with zid 1 are the two salespersons counted
        // below.
        seed(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系'), (2, 1, '大众'), (3, 2, '一汽大众'), "
             u"(4, 0, '日系');"
             "insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '一汽大众', '迈腾'), ('已卖出', '日系', "
             "'凯美瑞');"
             "insert into zlmc (zid, 名称) values (1, '张伟'), (1, '李娜'), (2, '轮胎')"_s);
        bool shown = false;
        auto p = start(u"Admin"_s, {}, &shown);
        QVERIFY(shown);
        shell::MainWindow& f = *p->mainWindow();
        QVERIFY(f.isVisible());
        QCOMPARE(f.windowTitle(), u"澄舟二手车销售管理软件V1.8 专业版"_s);
        QVERIFY(f.windowState() & Qt::WindowMaximized);
        // The first leaf is the current brand; the list was opened on all cars.
        QCOMPARE(p->carFilter().currentBrandName(), u"一汽大众"_s);
        QCOMPARE(p->carFilter().kind(), cars::CarListFilter::Kind::All);
        QVERIFY(p->appData().cars().isOpen());
        // Both cars are listed whatever their status, because the filter is All.
        QCOMPARE(p->appData().cars().rowCount(), 2);
        QCOMPARE(f.tabs()->currentWidget(), f.carList());
        QVERIFY(f.tabs()->isTabVisible(f.tabs()->indexOf(f.statisticsTab())));
        QCOMPARE(f.tabs()->tabText(0), u"汽车销售记录"_s);
        QCOMPARE(f.tabs()->tabText(1), u"统计报表"_s);
        // Today's backup folder exists; the detail window has its salespersons.
        QVERIFY(QFileInfo(dayFolderOf(folder, u"20261213"_s)).isDir());
        QCOMPARE(p->carDetail()->salespersonCombo()->count(), 2);
        // At least three labels sit in the status bar; one of them is databaseLabel, checked next.
        QVERIFY(f.statusBar()->findChildren<QLabel*>().size() >= 3);
        // The status bar names the database in use.
        auto* database = f.statusBar()->findChild<QLabel*>(u"databaseLabel"_s);
        QVERIFY(database);
        // The tooltip carries the full native path of the live file; the visible text only begins
        // with 数据库：.
        QCOMPARE(database->toolTip(), QDir::toNativeSeparators(folder + u"/trfp.mdb"_s));
        QVERIFY(database->text().startsWith(u"数据库："_s));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void toolbarButtonsCarryCaptionsAndAccelerators_data()
    {
        // Each row holds the button's objectName, its caption with & before the Alt letter, and
        // the shortcut it must carry.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("keys");
        QTest::newRow("users") << u"userAccountsButton"_s << u"用户管理&U"_s << u"Alt+U"_s;
        QTest::newRow("option lists") << u"optionListsButton"_s << u"基础资料&S"_s << u"Alt+S"_s;
        QTest::newRow("backup") << u"backupButton"_s << u"数据备份&B"_s << u"Alt+B"_s;
        QTest::newRow("restore") << u"restoreButton"_s << u"数据恢复&R"_s << u"Alt+R"_s;
        QTest::newRow("calculator") << u"calculatorButton"_s << u"计算器&J"_s << u"Alt+J"_s;
        QTest::newRow("help") << u"helpButton"_s << u"帮助&H"_s << u"Alt+H"_s;
        QTest::newRow("close") << u"closeButton"_s << u"关闭&X"_s << u"Alt+X"_s;
    }
    void toolbarButtonsCarryCaptionsAndAccelerators()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, keys);
        auto p = start(u"Admin"_s);
        auto* b = p->mainWindow()->findChild<QToolButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        // The shortcut must be exactly Alt plus the letter after &, set on the button itself.
        QCOMPARE(b->shortcut(), QKeySequence(keys));
        QVERIFY(!b->icon().isNull());
    }

    void panelAcceleratorsActWhereTheFocusIs()
    {
        seed(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '国产');"
             "insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '国产', '奇瑞QQ')"_s);
        auto p = start(u"Admin"_s);
        shell::MainWindow& f = *p->mainWindow();
        // Waits until the window is active so the key events reach the widget that has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // Alt+A is claimed by both the brand panel and the car list; the one holding the focus
        // must act.
        auto* tree = f.brandPanel()->findChild<QTreeWidget*>(u"tree"_s);
        QVERIFY(tree);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_A, Qt::AltModifier);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].caption, u"新增类别"_s); // the brand panel's 增加 (answered Cancel)
        // Cancelling the brand question leaves the car list in Browse.
        QCOMPARE(p->appData().cars().state(), data::Query::Browse);

        f.carList()->grid()->setFocus();
        QTest::keyClick(f.carList()->grid(), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(dialogs->shown.size(), 1); // no second brand question
        // The list's add starts an insert and puts the current brand 国产 into the new car.
        QCOMPARE(p->appData().cars().state(), data::Query::Insert); // the car list's 增加
        QCOMPARE(p->appData().cars().value(u"客户名称"_s).toString(), u"国产"_s);
    }

    void rightsDecideTabAndGuardedButtons_data()
    {
        // Each row holds the stored right, whether it admits admin windows, and whether it admits
        // reports.
        QTest::addColumn<QString>("right"); // a null string: the right is Null
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("reports");
        QTest::newRow("管理") << u"管理"_s << true << true;
        QTest::newRow("财务") << u"财务"_s << false << true;
        QTest::newRow("操作") << u"操作"_s << false << false;
        QTest::newRow("empty") << u""_s << false << false;
        QTest::newRow("Null") << QString() << false << false;
        // Rights are compared exactly: a trailing blank makes 管理 no longer admin.
        QTest::newRow("trailing blank") << u"管理 "_s << false << false;
        QTest::newRow("other text") << u"经理"_s << false << false;
    }
    void rightsDecideTabAndGuardedButtons()
    {
        QFETCH(QString, right);
        QFETCH(bool, admin);
        QFETCH(bool, reports);
        // A null right is written as SQL NULL, anything else quoted. The account has a NULL
        // password, so start signs in with none.
        seed(u"delete from usertable; insert into usertable (用户, 密码, 权限) values ('老板', NULL, %1)"_s.arg(
            right.isNull() ? u"NULL"_s : u'\'' + right + u'\''));
        auto p = start(u"老板"_s);
        shell::MainWindow& f = *p->mainWindow();
        // A NULL right reads back as a null QString.
        QCOMPARE(p->appData().signedInRight(), right.isNull() ? QString() : right);
        // The report buttons of the statistics tab ask the same test.
        QCOMPARE(shell::allowed(p->appData().signedInRight(), shell::Guarded::Reports), reports);
        // The statistics tab is shown only for 管理, while reports are allowed for 财务 too.
        QCOMPARE(f.tabs()->isTabVisible(f.tabs()->indexOf(f.statisticsTab())), admin);
        // Both guarded buttons are clicked whatever the right; a non-admin gets the two warnings
        // in this order.
        f.userAccountsButton()->click();
        f.restoreButton()->click();
        if (admin) {
            QVERIFY(dialogs->shown.isEmpty());
            QVERIFY(p->userAccounts()->isVisible());
            QVERIFY(p->restore()->isVisible());
        } else {
            QCOMPARE(dialogs->shown.size(), 2);
            QCOMPARE(dialogs->shown[0].text, u"管理权限才能打开用户管理!"_s);
            QCOMPARE(dialogs->shown[1].text, u"管理权限才能进行数据恢复!"_s);
            QCOMPARE(dialogs->shown[1].caption, u"信息"_s);
            QCOMPARE(dialogs->shown[1].icon, ui::Icon::Warning);
            QVERIFY(!p->userAccounts()->isVisible());
            QVERIFY(!p->restore()->isVisible());
        }

        // 公司信息 in 基础资料: the same right opens it.
        dialogs->clear();
        bool opened = false;
        // The shot records whether the details window is up when it runs, either inside that
        // window's loop or from processEvents below when it was refused, and then clicks its close
        // button.
        QTimer::singleShot(0, p->shopDetails(), [&] {
            opened = p->shopDetails()->isVisible();
            p->shopDetails()->closeButton()->click();
        });
        p->optionLists()->shopDetailsButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(opened, admin);
        QVERIFY(!p->shopDetails()->isVisible());
        if (!admin) {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(dialogs->lastText(), u"管理权限才能修改公司信息!"_s);
            QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
        } else {
            QVERIFY(dialogs->shown.isEmpty());
        }
    }

    // Window sizes and grid columns are this computer's: a program started later
    // shows them as they were left; the database holds none of it.
    void windowLayoutsAreKeptPerComputer()
    {
        QTemporaryDir config;
        const QString layout = config.filePath(u"layout.ini"_s);
        // The layout file lives in a temporary folder, so this test never touches the computer's
        // own settings.
        ui::setLayoutFile(layout);
        {
            // The first program resizes the window, sets a column width and moves column 2 to the
            // front; closing the window must write them to the file.
            auto p = start(u"Admin"_s);
            p->mainWindow()->userAccountsButton()->click();
            admin::UserAccountsWindow* w = p->userAccounts();
            w->resize(640, 420);
            w->grid()->setColumnWidth(1, 155);
            w->grid()->horizontalHeader()->moveSection(2, 0);
            w->closeButton()->click();
        }
        QVERIFY(QFile::exists(layout));
        {
            auto p = start(u"Admin"_s);
            // The accounts window is made at start and takes the saved layout without being
            // opened.
            admin::UserAccountsWindow* w = p->userAccounts();
            QCOMPARE(w->size(), QSize(640, 420));
            QCOMPARE(w->grid()->columnWidth(1), 155);
            QCOMPARE(w->grid()->horizontalHeader()->logicalIndex(0), 2);
        }
        ui::setLayoutFile({});
        // The database bytes must not contain the text grids, so no layout was written into it.
        QFile db(folder + u"/trfp.mdb"_s);
        QVERIFY(db.open(QIODevice::ReadOnly));
        QVERIFY(!db.readAll().contains("grids"));
    }

    void rightsFollowTheSignedInUserNotTheMovedRecord()
    {
        seed(u"insert into usertable (用户, 密码, 权限) values ('操作员', NULL, '操作')"_s);
        auto p = start(u"Admin"_s);
        // The right is read fresh from the record of the user who signed in; standing
        // on another account in the accounts window changes nothing.
        QCOMPARE(p->appData().signedInRight(), u"管理"_s);
        p->mainWindow()->userAccountsButton()->click();
        QVERIFY(p->userAccounts()->isVisible());
        // Moves the accounts window's current record onto 操作员. The second click below must still
        // be allowed, since the right comes from the signed-in user.
        QVERIFY(p->userAccounts()->accounts().locate(u"用户"_s, u"操作员"_s));
        p->userAccounts()->hide();
        p->mainWindow()->userAccountsButton()->click();
        QVERIFY(dialogs->shown.isEmpty());
        QVERIFY(p->userAccounts()->isVisible());
    }

    void closingBacksUpIntoTheStartDay()
    {
        seed(u"insert into cust_sp (名称) values ('迈腾')"_s);
        auto p = start(u"Admin"_s);
        // Moved past midnight before closing. The copy must still go into the start day's folder
        // 20261213, while the record takes the close time 00:05.
        clockNow = QDateTime(QDate(2026, 12, 14), QTime(0, 5, 0)); // past midnight
        p->mainWindow()->close();
        const QString copy = dayFolderOf(folder, u"20261213"_s) + u"/trfp.mdb"_s;
        QVERIFY(QFile::exists(copy));
        QVERIFY(!QFileInfo::exists(dayFolderOf(folder, u"20261214"_s)));
        QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(testing::sqlite3Tool(copy, u"select 名称 from cust_sp"_s), u"迈腾"_s);
        const QString live = folder + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(live, u"select bk_time || '|' || bk_path from bktime"_s),
            u"2026-12-14 00:05:00|"_s + QDir::toNativeSeparators(dayFolderOf(folder, u"20261213"_s)));
        // Ends this program so the next seed and start work on a closed file.
        p.reset();

        // A second run the same day replaces the copy and the record.
        seed(u"insert into cust_sp (名称) values ('速腾')"_s);
        // A second run on the start day at 18:00 overwrites the same copy, now with 2 cars, and
        // leaves one bktime row with the new time.
        clockNow = QDateTime(QDate(2026, 12, 13), QTime(18, 0, 0));
        auto again = start(u"Admin"_s);
        again->mainWindow()->close();
        QCOMPARE(testing::sqlite3Tool(copy, u"select count(*) from cust_sp"_s), u"2"_s);
        QCOMPARE(
            testing::sqlite3Tool(live, u"select count(*) || '|' || bk_time from bktime"_s), u"1|2026-12-13 18:00:00"_s);
    }

    void quittingAtTheLoginStillBacksUp()
    {
        bool shown = true;
        // An empty user makes start click 退出. The backup is made all the same and one bktime row
        // is written.
        auto p = start(QString(), {}, &shown);
        QVERIFY(!shown);
        QVERIFY(!p->mainWindow()->isVisible());
        QVERIFY(QFile::exists(dayFolderOf(folder, u"20261213"_s) + u"/trfp.mdb"_s));
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select count(*) from bktime"_s), u"1"_s);
    }

    void aFailedCopyLeavesTheRecordAndTheEarlierCopy()
    {
        // An earlier record that must survive the failed backup unchanged.
        seed(u"insert into bktime (bk_time, bk_path) values ('2026-12-12 10:00:00', '/old')"_s);
        // The day "folder" is a file: no copy can be made there.
        QDir().mkpath(folder + u"/数据备份"_s);
        // A plain file takes the day folder's name, so the folder cannot be made.
        QFile blocker(dayFolderOf(folder, u"20261213"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("x");
        blocker.close();
        auto p = start(u"Admin"_s);
        p->mainWindow()->close();
        // Told, with the reason, before the program ends.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().startsWith(u"退出时的自动数据备份失败！"_s), qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"无法创建备份文件夹"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select bk_time || '|' || bk_path from bktime"_s),
            u"2026-12-12 10:00:00|/old"_s);
    }

    void aFailedCloseTimeCopyKeepsTheEarlierOneAndLeavesNothing()
    {
        seed(u"insert into cust_sp (名称) values ('迈腾')"_s);
        // The first run makes the day copy at 09:30. That copy's hash and that time are what must
        // survive the failed second close.
        auto first = start(u"Admin"_s);
        first->mainWindow()->close();
        first.reset();
        const QString day = dayFolderOf(folder, u"20261213"_s);
        const QByteArray before = testing::fileSha256(day + u"/trfp.mdb"_s);
        QVERIFY(!before.isEmpty());

        seed(u"insert into cust_sp (名称) values ('速腾')"_s);
        dialogs->clear();
        auto p = start(u"Admin"_s);
        {
            // Makes the day folder unwritable only for the close. The clock moves to 10:30 so a
            // wrongly written record would show it; the guard is released at the end of the block.
            testing::Unwritable guard(day);
            if (!guard.ok())
                QSKIP("this machine cannot make a folder unwritable");
            clockNow = clockNow.addSecs(3600);
            p->mainWindow()->close();
        }
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->lastText().startsWith(u"退出时的自动数据备份失败！"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::fileSha256(day + u"/trfp.mdb"_s), before);
        // Only trfp.mdb is left in the day folder, with no partial file from the failed copy.
        QCOMPARE(QDir(day).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });
        QCOMPARE(
            testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select bk_time from bktime"_s), u"2026-12-13 09:30:00"_s);
    }

    // While the backup window copies, the window repaints and the program does not
    // end: a close that arrives then is refused; afterwards it closes as usual.
    void theProgramIsNotClosedHalfwayThroughACopy()
    {
        auto p = start(u"Admin"_s);
        bool visibleAfterClose = false;
        bool closeTried = false;
        // The dialog is modal: it is worked from inside its own event loop, and the
        // close comes while the copy runs (the copy lets timers run as it repaints).
        QTimer::singleShot(0, p->backup(), [&] {
            QTimer::singleShot(0, p->mainWindow(), [&] {
                closeTried = true;
                p->mainWindow()->close();
                visibleAfterClose = p->mainWindow()->isVisible();
            });
            p->backup()->backupButton()->click();
            p->backup()->closeButton()->click();
        });
        p->mainWindow()->backupButton()->click();
        QVERIFY(closeTried);
        QVERIFY(visibleAfterClose);
        QCOMPARE(dialogs->lastText(), u"数据备份完毕!"_s);
        QVERIFY(p->mainWindow()->isVisible());
        // Once the copy and the dialog are done, a close goes through as usual.
        p->mainWindow()->close();
        QVERIFY(!p->mainWindow()->isVisible());
    }

    // After a restore every window is made again on the restored file and the user
    // signs in against its accounts; the program then works on the restored rows.
    void aRestoreBringsEveryWindowOntoTheRestoredData()
    {
        seed(
            u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '德系'), (2, 1, '大众');"
            u"insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '大众', '迈腾'), ('在售', '大众', '速腾');"
            u"insert into usertable (用户, 密码, 职务, 权限) values ('王会计', NULL, '会计', '财务')"_s);
        auto p = start(u"Admin"_s);
        QString error;
        const QString day = dayFolderOf(folder, u"20261213"_s);
        // A backup made by hand into the day folder at 09:30. The restore window's file box must
        // then point at this copy.
        QVERIFY2(admin::backUp(p->appData().connection(), p->appData().backupRecord(), clockNow, day, &error),
            qPrintable(error));
        // Changes after the backup: a brand and a car more, one car less.
        QVERIFY(p->appData().connection().exec(u"insert into cust (psid, FatherId, 客户名称) values (3, 0, '日系');"
                                               u"insert into cust_sp (客户名称, 名称) values ('日系', '凯美瑞');"
                                               u"delete from cust_sp where 名称 = '迈腾'"_s));
        p->mainWindow()->restoreButton()->click();
        QVERIFY(p->restore()->isVisible());
        QCOMPARE(p->restore()->fileEdit()->text(), QDir::toNativeSeparators(day + u"/trfp.mdb"_s));

        // The new sign-in, as the restored file's accountant.
        QTimer signIn;
        // The old login is held in a QPointer, which becomes null if that dialog is deleted. The
        // timer acts only on a new, visible login.
        QPointer<shell::LoginDialog> oldLogin = p->login();
        // Polls every 10 ms because the new login appears only while restore() runs. It signs in
        // as 王会计, whose NULL password needs no text, and stops itself.
        QObject::connect(&signIn, &QTimer::timeout, [&] {
            shell::LoginDialog* login = p->login();
            if (!login || login == oldLogin || !login->isVisible())
                return;
            signIn.stop();
            login->userEdit()->setText(u"王会计"_s);
            for (int i = 0; i < login->userCombo()->count(); ++i)
                if (login->userCombo()->itemText(i) == u"王会计"_s)
                    login->pickUser(i);
            login->signInButton()->click();
        });
        signIn.start(10);
        // Answers yes to the restore's question.
        dialogs->answers.enqueue(true);
        QVERIFY(p->restore()->restore());
        QVERIFY(dialogs->lastText().startsWith(u"数据恢复完毕。原来的数据保存在 "_s));
        QVERIFY(dialogs->lastText().endsWith(u"，请重新登录。"_s));
        // Waits until the new main window is shown and the sign-in timer has stopped.
        QTRY_VERIFY(p->mainWindow() && p->mainWindow()->isVisible() && !signIn.isActive());

        QCOMPARE(p->appData().signedInRight(), u"财务"_s);
        // Two cars, as in the copy: 迈腾 is back and 凯美瑞 is gone.
        QCOMPARE(p->appData().cars().rowCount(), 2);
        QTreeWidget* tree = p->mainWindow()->brandPanel()->tree();
        QCOMPARE(tree->findItems(u"日系"_s, Qt::MatchRecursive).size(), 0);
        QCOMPARE(tree->findItems(u"大众"_s, Qt::MatchRecursive).size(), 1);
        QVERIFY(!p->restore()->isVisible());
        // The program writes on: a car added now is in the file.
        QVERIFY(p->appData().cars().append());
        QVERIFY(p->appData().cars().setValue(u"名称"_s, u"途观"_s));
        QVERIFY2(p->appData().cars().post(), qPrintable(p->appData().cars().lastError()));
        const QString live = folder + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(live, u"select group_concat(名称) from (select 名称 from cust_sp order by id)"_s),
            u"迈腾,速腾,途观"_s);
        // The data before the restore is kept beside the backups.
        QCOMPARE(testing::sqlite3Tool(folder + u"/数据备份/恢复前-20261213-093000/trfp.mdb"_s,
                     u"select group_concat(名称) from (select 名称 from cust_sp order by id)"_s),
            u"速腾,凯美瑞"_s);
    }

    void pendingCarChangesAreStoredAtClose()
    {
        seed(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾')"_s);
        auto p = start(u"Admin"_s);
        // Set without a post. The close must store it before making its copy, since the copy has
        // it too.
        QVERIFY(p->appData().cars().setValue(u"汽车备注"_s, u"九成新"_s));
        p->mainWindow()->close();
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select 汽车备注 from cust_sp"_s), u"九成新"_s);
        // and the close-time copy has them too
        QCOMPARE(testing::sqlite3Tool(
                     dayFolderOf(folder, u"20261213"_s) + u"/trfp.mdb"_s, u"select 汽车备注 from cust_sp"_s),
            u"九成新"_s);
    }

    void calculatorAndHelpStartTheDesktopsProgramsOrNothing()
    {
        QTemporaryDir bin;
        // A fake calculator script in a folder of its own, which becomes the whole PATH.
        const QString fake = bin.filePath(u"galculator"_s);
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        // It needs owner execute permission to be found on PATH.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8());

        auto p = start(u"Admin"_s);
        QStringList started;
        // The launcher records calls instead of starting anything, as the program name with its
        // arguments.
        p->mainWindow()->setLauncher([&](const QString& program, const QStringList& args) {
            started << QString(program + u' ' + args.join(u' ')).trimmed();
            return true;
        });
        p->mainWindow()->calculatorButton()->click();
        // The calculator is started by its full path as found on PATH.
        QCOMPARE(started, QStringList { fake });
        p->mainWindow()->helpButton()->click(); // no help file: nothing
        QCOMPARE(started.size(), 1);
        // With an empty PATH no calculator is found; the click does nothing and shows no message.
        qputenv("PATH", QByteArray());
        p->mainWindow()->calculatorButton()->click(); // no calculator: nothing, silently
        QCOMPARE(started.size(), 1);
        qputenv("PATH", oldPath);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void aForeignDatabaseStopsTheStartCleanly()
    {
        QFile f(folder + u"/trfp.mdb"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 19-byte file that is not this program's database.
        f.write("Standard Jet DB\0\0\0\0", 19);
        f.close();
        shell::Program p(folder);
        // The Program stops with NotOurs, makes no windows, leaves the file at its 19 bytes and
        // makes no backup folder.
        QVERIFY(!p.isReady());
        QCOMPARE(p.databaseResult(), data::Connection::Result::NotOurs);
        QVERIFY(p.error().contains(u"不是本程序的数据库"_s));
        QVERIFY(!p.mainWindow());
        QVERIFY(!p.login());
        QVERIFY(!p.signInAndShow());
        QCOMPARE(QFileInfo(folder + u"/trfp.mdb"_s).size(), 19);
        QVERIFY(!QFileInfo::exists(folder + u"/数据备份"_s));
    }

    // "修改&E" on an empty stock opens the detail window on a new car; closing both
    // windows without typing anything must not store a blank car.
    void anUntouchedNewCarIsNotStoredAtClose()
    {
        auto p = start(u"Admin"_s);
        QCOMPARE(p->appData().cars().rowCount(), 0);
        // 修改 on an empty list opens an insert in the detail window.
        p->mainWindow()->carList()->findChild<QPushButton*>(u"editButton"_s)->click();
        QCOMPARE(p->appData().cars().state(), data::Query::Insert);
        QVERIFY(p->carDetail()->isVisible());
        p->carDetail()->closeButton()->click();
        p->mainWindow()->closeButton()->click();
        QVERIFY(!p->mainWindow()->isVisible());
        QVERIFY(dialogs->shown.isEmpty());
        const QString live = folder + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(live, u"select count(*) from cust_sp"_s), u"0"_s);
        // Neither the live file nor the close-time copy holds a car.
        QCOMPARE(testing::sqlite3Tool(
                     dayFolderOf(folder, u"20261213"_s) + u"/trfp.mdb"_s, u"select count(*) from cust_sp"_s),
            u"0"_s);
    }

    // "增加&A" puts the status and the chosen brand into the new car by itself: that
    // is no input, and an untouched new car is dropped at close all the same.
    void anUntouchedAddedCarIsNotStoredAtClose_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::newRow("no brand chosen") << QString();
        QTest::newRow("a brand chosen") << u"奥迪"_s;
    }
    void anUntouchedAddedCarIsNotStoredAtClose()
    {
        QFETCH(QString, brand);
        auto p = start(u"Admin"_s);
        cars::CarListPage* list = p->mainWindow()->carList();
        // Chooses the brand 奥迪 in the list before adding; the other row adds with no brand chosen.
        if (!brand.isEmpty())
            list->chooseBrand(1, brand);
        list->findChild<QPushButton*>(u"addButton"_s)->click();
        QCOMPARE(p->appData().cars().state(), data::Query::Insert);
        // The status 在售 is filled in by the add itself and does not count as input.
        QCOMPARE(p->appData().cars().value(u"汽车状态"_s).toString(), u"在售"_s);
        QVERIFY(p->carDetail()->isVisible());
        p->carDetail()->closeButton()->click();
        p->mainWindow()->closeButton()->click();
        QVERIFY(!p->mainWindow()->isVisible());
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select count(*) from cust_sp"_s), u"0"_s);
    }

    // The detail window's change and the list's search, end to end: the change is
    // stored, not dropped by the search.
    void aChangeInTheDetailWindowSurvivesASearchInTheList()
    {
        seed(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾'), ('在售', '速腾')"_s);
        auto p = start(u"Admin"_s);
        p->mainWindow()->carList()->findChild<QPushButton*>(u"editButton"_s)->click();
        QLineEdit* name = p->carDetail()->edit(u"名称"_s);
        name->setFocus();
        name->selectAll();
        // Sent as a key event with text rather than setText, so it arrives as typing that replaces
        // the selected name.
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, u"帕"_s, Qt::NoModifier);
        p->mainWindow()->carList()->searchBox()->setText(u"速"_s);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
        p->carDetail()->hide();
        p->mainWindow()->close();
        // 帕 replaced 迈腾 in the first car, so the edit was stored and not dropped by the search.
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s,
                     u"select group_concat(名称, ',') from (select 名称 from cust_sp order by id)"_s),
            u"帕,速腾"_s);
    }

    // A failed search is reported once: nothing runs it again when the window is
    // activated; and no search text is long enough for the engine to refuse it.
    void aFailedSearchIsNotRunAgainOnActivation()
    {
        seed(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾')"_s);
        auto p = start(u"Admin"_s);
        QLineEdit* search = p->mainWindow()->carList()->searchBox();
        // 17000 characters are cut by the box to 100, and even the longest search runs without a
        // message.
        search->setText(QString(17000, u'车'));
        QCOMPARE(search->text().size(), 100);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));

        // Renaming the table makes the next search fail once, with one message, and leaves the car
        // query closed.
        QVERIFY(p->appData().connection().exec(u"alter table cust_sp rename to cust_sp_old"_s));
        search->setText(u"迈"_s);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(!p->appData().cars().isOpen());
        // Three activations in a row must not run the failed search again.
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(p->mainWindow(), &activate);
            QApplication::processEvents();
        }
        QCOMPARE(dialogs->shown.size(), 1);
    }

    // Every window is made after the data and goes before it; the program ends
    // cleanly also after the windows were used.
    void theProgramEndsInTheReverseOrderOfItsMaking()
    {
        seed(u"insert into cust (psid, FatherId, 客户名称) values (1, 0, '国产');"
             "insert into cust_sp (汽车状态, 客户名称, 名称) values ('在售', '国产', '奇瑞QQ')"_s);
        auto p = start(u"Admin"_s);
        p->mainWindow()->carList()->findChild<QPushButton*>(u"editButton"_s)->click();
        QVERIFY(p->carDetail()->isVisible());
        p->carDetail()->field(u"汽车备注"_s)->setFocus();
        QVERIFY(p->appData().cars().setValue(u"汽车备注"_s, u"备注"_s));
        // Destroys the Program without a close, with the detail window open on a pending change.
        // The row count stays 1, so no extra row was added.
        p.reset(); // no close: the windows go, then the data; nothing crashes
        QCOMPARE(testing::sqlite3Tool(folder + u"/trfp.mdb"_s, u"select count(*) from cust_sp"_s), u"1"_s);
    }

    // A database that cannot be written is said once, after signing in. The list
    // still shows the cars; the detail window's save is refused with the same words;
    // the file stays as it was. The close-time copy is still made when the folder
    // takes it, and the backup record in the read-only file is left alone, silently.
    void aReadOnlyDatabaseIsToldOnceAfterSigningIn_data()
    {
        // Whether the whole program folder is made unwritable, or only trfp.mdb.
        QTest::addColumn<bool>("wholeFolder"); // else only trfp.mdb
        QTest::newRow("the file") << false;
        QTest::newRow("the program folder") << true;
    }
    void aReadOnlyDatabaseIsToldOnceAfterSigningIn()
    {
        QFETCH(bool, wholeFolder);
        seed(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾')"_s);
        const QString live = folder + u"/trfp.mdb"_s;
        const QByteArray before = testing::fileSha256(live);
        // Held for the whole block. If the machine cannot make the path unwritable, the test is
        // skipped.
        testing::Unwritable guard(wholeFolder ? folder : live);
        if (!guard.ok())
            QSKIP("cannot make the database unwritable here (not root on a file system with chattr +i, nor a user "
                  "that permission bits hold back)");
        {
            bool shown = false;
            auto p = start(u"Admin"_s, {}, &shown);
            QVERIFY(shown);
            // The refusal text comes from the connection. It is shown once as a warning after
            // signing in, and again as a critical message on save.
            const QString refusal = p->appData().connection().readOnlyText();
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
            QCOMPARE(dialogs->lastShown().text, refusal);
            QVERIFY(refusal.contains(u"只读"_s));
            QCOMPARE(p->appData().cars().rowCount(), 1);

            p->mainWindow()->carList()->findChild<QPushButton*>(u"editButton"_s)->click();
            QVERIFY(p->carDetail()->isVisible());
            QLineEdit* name = p->carDetail()->edit(u"名称"_s);
            name->setFocus();
            name->selectAll();
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, u"帕"_s, Qt::NoModifier);
            p->carDetail()->saveButton()->click();
            QCOMPARE(dialogs->shown.size(), 2);
            QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
            QCOMPARE(dialogs->lastShown().text, refusal);

            // Drops the refused edit before the backup and the close.
            p->appData().cars().cancel();
            p->carDetail()->hide();
            if (!wholeFolder) { // a backup by hand: the copy is made, the record skipped
                QString error;
                // With only the file read-only, a backup by hand still makes the copy; the record
                // in the file is skipped.
                QVERIFY2(admin::backUp(p->appData().connection(), p->appData().backupRecord(), clockNow,
                             dayFolderOf(folder, u"20261213"_s), &error),
                    qPrintable(error));
            }
            p->mainWindow()->close();
            if (wholeFolder) { // no backup folder can be made: the close-time backup says so
                QCOMPARE(dialogs->shown.size(), 3);
                QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
                QVERIFY2(
                    dialogs->lastText().startsWith(u"退出时的自动数据备份失败！"_s), qPrintable(dialogs->lastText()));
            } else { // the copy is made; a read-only file keeps its old record without a word
                QCOMPARE(dialogs->shown.size(), 2);
            }
        }
        // Releases the guard before the file is read back for its hash and rows.
        guard.release();
        QCOMPARE(testing::fileSha256(live), before);
        // bktime stays empty in both rows, so no backup record was written into the read-only
        // file.
        QCOMPARE(testing::sqlite3Tool(live, u"select count(*) from bktime"_s), u"0"_s);
        const QString copy = dayFolderOf(folder, u"20261213"_s) + u"/trfp.mdb"_s;
        if (wholeFolder) {
            QVERIFY(!QFileInfo::exists(folder + u"/数据备份"_s));
        } else {
            QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
            QCOMPARE(testing::sqlite3Tool(copy, u"select 名称 from cust_sp"_s), u"迈腾"_s);
        }
    }

    // A database of the program that is damaged ends the start like a foreign one,
    // but says so and where the copies are; the file stays as it was.
    void aDamagedDatabaseStopsTheStartAndPointsToTheCopies()
    {
        // Fills the file with 3000 cars before it is cut to half its size.
        seed(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
             u"insert into cust_sp (汽车状态, 名称) select '在售', '车' || i from n"_s);
        const QString live = folder + u"/trfp.mdb"_s;
        QFile f(live);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
        f.close();
        const QByteArray before = testing::fileSha256(live);

        shell::Program p(folder);
        QVERIFY(!p.isReady());
        QCOMPARE(p.databaseResult(), data::Connection::Result::Damaged);
        // The error names the damage, the backup folder's native path and the 数据恢复 window.
        QVERIFY2(p.error().contains(u"已损坏"_s), qPrintable(p.error()));
        QVERIFY(p.error().contains(QDir::toNativeSeparators(folder + u"/数据备份"_s)));
        QVERIFY(p.error().contains(u"“数据恢复”窗口"_s));
        QVERIFY(!p.mainWindow());
        QVERIFY(!p.signInAndShow());
        // The damaged file stays byte for byte, and no backup folder is made.
        QCOMPARE(testing::fileSha256(live), before);
        QVERIFY(!QFileInfo::exists(folder + u"/数据备份"_s));
    }

    // The five report launchers of the tab "统计报表", in two columns with icons.
    void reportLaunchersStandInTwoColumns()
    {
        auto p = start(u"Admin"_s);
        shell::MainWindow& f = *p->mainWindow();
        const QList<QPair<stats::ReportMode, QString>> launchers { { stats::ReportMode::SalesDetail, u"销售明细表"_s },
            { stats::ReportMode::BrokerFees, u"中介费明细表(介绍人)"_s },
            { stats::ReportMode::Commission, u"业务提成明细表(业务员)"_s }, { stats::ReportMode::Debts, u"欠款统计"_s },
            { stats::ReportMode::Profit, u"利润统计"_s } };
        // Makes the tab current and lets events run, so the buttons are laid out and visible
        // before their geometry is read.
        f.tabs()->setCurrentWidget(f.statisticsTab());
        QApplication::processEvents();
        for (const auto& [mode, caption] : launchers) {
            QToolButton* b = f.reportButton(mode);
            QVERIFY(b);
            QCOMPARE(b->parentWidget(), f.statisticsTab());
            QCOMPARE(b->text(), caption);
            QVERIFY(!b->icon().isNull());
            QVERIFY(b->isVisible());
        }
        // Left: the three detail lists, top to bottom; right: debts above profit.
        const auto x = [&](stats::ReportMode m) { return f.reportButton(m)->geometry().x(); };
        const auto y = [&](stats::ReportMode m) { return f.reportButton(m)->geometry().y(); };
        // Left column: sales, broker fees and commission share x and go down in that order. Right
        // column: debts and profit sit level with the first two left buttons.
        QCOMPARE(x(stats::ReportMode::BrokerFees), x(stats::ReportMode::SalesDetail));
        QCOMPARE(x(stats::ReportMode::Commission), x(stats::ReportMode::SalesDetail));
        QCOMPARE(x(stats::ReportMode::Profit), x(stats::ReportMode::Debts));
        QVERIFY(x(stats::ReportMode::Debts) > x(stats::ReportMode::SalesDetail));
        QVERIFY(y(stats::ReportMode::SalesDetail) < y(stats::ReportMode::BrokerFees));
        QVERIFY(y(stats::ReportMode::BrokerFees) < y(stats::ReportMode::Commission));
        QCOMPARE(y(stats::ReportMode::Debts), y(stats::ReportMode::SalesDetail));
        QCOMPARE(y(stats::ReportMode::Profit), y(stats::ReportMode::BrokerFees));
    }

    // "操作" is refused on every launcher with the reports' refusal; no window opens.
    void reportLaunchersRefuseOperators()
    {
        seed(u"insert into usertable (用户, 密码, 权限) values ('操作员', NULL, '操作')"_s);
        auto p = start(u"操作员"_s);
        int opened = 0;
        // reportRequested must never fire for 操作.
        QObject::connect(p->mainWindow(), &shell::MainWindow::reportRequested, [&] { ++opened; });
        for (stats::ReportMode mode : stats::allModes()) {
            p->mainWindow()->reportButton(mode)->click();
            QVERIFY(!p->statistics()->isVisible());
        }
        QCOMPARE(opened, 0);
        // One refusal for each mode in allModes, five in all.
        QCOMPARE(dialogs->shown.size(), 5);
        for (const auto& s : dialogs->shown) {
            QCOMPARE(s.text, u"您没有权限使用此功能！"_s);
            QCOMPARE(s.caption, u"信息"_s);
            QCOMPARE(s.icon, ui::Icon::Warning);
        }
    }

    // "财务" and "管理" are admitted: the statistics window opens modally, maximised,
    // in the button's mode with its report built; closing it ends the click.
    void reportLaunchersOpenTheStatisticsWindowInTheirMode_data()
    {
        QTest::addColumn<QString>("right");
        // Each row holds the right, the button's mode, and the rows its report must have for the
        // three cars seeded below. The counts are the same for 财务 and 管理.
        QTest::addColumn<stats::ReportMode>("mode");
        QTest::addColumn<int>("rows");
        for (const QString& right : { u"财务"_s, u"管理"_s }) {
            // addRow's %s needs bytes, so the right is passed as UTF-8.
            const QByteArray r = right.toUtf8();
            QTest::addRow("%s, 销售明细表", r.constData()) << right << stats::ReportMode::SalesDetail << 3;
            QTest::addRow("%s, 中介费明细表", r.constData()) << right << stats::ReportMode::BrokerFees << 1;
            QTest::addRow("%s, 业务提成明细表", r.constData()) << right << stats::ReportMode::Commission << 1;
            QTest::addRow("%s, 欠款统计", r.constData()) << right << stats::ReportMode::Debts << 2;
            QTest::addRow("%s, 利润统计", r.constData()) << right << stats::ReportMode::Profit << 1;
        }
    }
    void reportLaunchersOpenTheStatisticsWindowInTheirMode()
    {
        QFETCH(QString, right);
        QFETCH(stats::ReportMode, mode);
        QFETCH(int, rows);
        seed(u"insert into usertable (用户, 密码, 权限) values ('老板', NULL, '%1');"
             "insert into cust_sp (汽车状态, 名称, 购车日期, 卖出日期, 购车欠款, 客户欠款) values "
             "('在售', '迈腾', '2024-01-10', NULL, 3000, NULL), ('已卖出', '凯美瑞', '2024-02-01', '2024-03-15', 0, "
             "5000), "
             "('在售', '雅阁', '2024-05-20', NULL, NULL, NULL)"_s.arg(right));
        auto p = start(u"老板"_s);
        stats::StatisticsWindow* w = p->statistics();
        bool modal = false;
        bool maximised = false;
        std::optional<stats::ReportMode> shownMode;
        int shownRows = -1;
        // Runs inside the statistics window's modal loop. It records modality, state, mode and row
        // count, then closes the window so the click can return.
        QTimer::singleShot(0, w, [&] {
            modal = w->isVisible() && QApplication::activeModalWidget() == w;
            maximised = w->windowState() & Qt::WindowMaximized;
            shownMode = w->mode();
            shownRows = w->result().rowCount();
            w->closeButton()->click();
        });
        p->mainWindow()->reportButton(mode)->click();
        QVERIFY(modal);
        QVERIFY(maximised);
        // The window must be in the button's mode, compared as an optional since nothing may have
        // been recorded.
        QCOMPARE(shownMode, std::optional(mode));
        QCOMPARE(shownRows, rows);
        QVERIFY(!w->isVisible());
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
