// The backup window and the restore window: the folders and the record, the copy
// that never destroys an earlier good one, failures told as failures, and a restore
// that takes only a sound database of the program and keeps the live data aside.
#include "admin/backup.h"
#include "admin/backupdialog.h"
#include "admin/pathedit.h"
#include "admin/restorewindow.h"
#include "data/fileconditions.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Every file under `folder`, relative, for "nothing else was left behind".
QStringList filesUnder(const QString& folder)
{
    // The paths collected here are relative to `folder` through `root`, so two snapshots taken at
    // different moments compare as plain string lists.
    QStringList out;
    QDir root(folder);
    // A lambda cannot name itself, so it takes itself as its first argument to recurse. The walk
    // is depth-first in name order, which keeps the list's order the same between two calls on an
    // unchanged tree.
    const auto walk = [&](auto&& self, const QString& at) -> void {
        // NoDotAndDotDot keeps the walk from descending into "." and ".." forever. Without
        // QDir::Hidden, entries whose names start with a dot are not listed.
        for (const QFileInfo& i : QDir(at).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // Each entry is recorded before it is descended into, so a folder always comes just
            // before its own contents.
            out << root.relativeFilePath(i.filePath());
            if (i.isDir())
                self(self, i.filePath());
        }
    };
    // The lambda is handed to itself to start the recursion at the top folder.
    walk(walk, folder);
    return out;
}

// Only the permission bits are kept: masking with 07777 drops the file-type bits of st_mode. A
// path that stat cannot read gives 0, which compares unequal to every mode the tests expect.
mode_t modeOf(const QString& path)
{
    // The struct is zero-initialised before stat fills it.
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The file is written whole. An empty `content` leaves an empty file, which the "empty file" case
// relies on. QVERIFY returns only from this helper, and the failure is recorded against the
// running test.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Each test gets a fresh temporary program and a fresh set of scripted dialogs from init().
// Messages shown are read back from `dialogs->shown`. Folders, files and answers are queued on it
// before a chooser or a question is reached. By the tests' own notes, an empty queue acts as
// Cancel or No.
class TestBackup : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    // Every message box, chooser and question opened during a test is recorded here instead of
    // being shown.
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    // The windows read this value through the lambdas given to setClock(), which capture `this`.
    // Changing `now` between calls moves the time they see without rebuilding them.
    QDateTime now;

    // The tests append paths to this folder without adding a separator of their own.
    QString folder() const { return t->app->programFolder(); }
    // The dated folder for the day set in init(), in yyyyMMdd form. It does not follow `now`, so a
    // test that moves to another day builds its folder path itself.
    QString today() const { return folder() + u"数据备份/20261212"_s; }
    // The live database file that the program keeps open.
    QString live() const { return t->dbPath(); }
    // The count comes back as the external tool's text output, so it is compared with strings such
    // as "2". The default table is the cars table.
    QString count(const QString& db, const QString& table = u"cust_sp"_s) const
    {
        return testing::sqlite3Tool(db, u"select count(*) from "_s + table);
    }

    // Ordering by id keeps row positions and rowCount() stable for the checks after a restore.
    bool openCars()
    {
        t->app->cars().setSql({ u"select * from cust_sp order by id"_s });
        return t->app->cars().open();
    }

    // The dialog is built from the connection, the backup record and the program folder. It is
    // given the test clock, so the folder it proposes and the time it records both follow `now`.
    std::unique_ptr<admin::BackupDialog> backupDialog()
    {
        auto d = std::make_unique<admin::BackupDialog>(
            t->app->connection(), t->app->backupRecord(), t->app->programFolder());
        d->setClock([this] { return now; });
        return d;
    }
    // Unlike the backup dialog, the restore window takes the whole application object. It is given
    // the same test clock.
    std::unique_ptr<admin::RestoreWindow> restoreWindow()
    {
        auto w = std::make_unique<admin::RestoreWindow>(*t->app);
        w->setClock([this] { return now; });
        return w;
    }

private slots:
    // Runs before each test. The program folder's name holds CJK characters and a space, so every
    // path the code handles goes through file-name encoding. The two cars inserted are the rows a
    // backup is later expected to hold.
    void init()
    {
        t = std::make_unique<testing::TempProgram>(u"二手车 程序"_s);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        // 10:00:00 becomes the recorded time "2026-12-12 10:00:00" and the "100000" suffix of the
        // safety folder in the legacy restore test.
        now = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)); // a Saturday
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾'), ('已卖出', '凯美瑞')"_s));
    }
    // The scripted dialogs are dropped first, then the temporary program together with its folder.
    void cleanup()
    {
        dialogs.reset();
        t.reset();
    }

    // The expected maximum is one step per whole 65536-byte block plus two. 200000 bytes hold 3
    // whole blocks, so the maximum is 3 + 2 = 5, while 65535 bytes hold none and give 2.
    void progressMaximumIsOneStepPerBlockPlusTwo_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty") << qint64(0) << 2;
        QTest::newRow("under one block") << qint64(65535) << 2;
        QTest::newRow("one block") << qint64(65536) << 3;
        QTest::newRow("200 000 bytes") << qint64(200000) << 5;
        // The qint64 cast is on the first operand, so the product is computed in 64 bits. 5 GiB is
        // 81920 blocks, and 81920 + 2 = 81922.
        QTest::newRow("past 4 GiB") << qint64(5) * 1024 * 1024 * 1024 << 81922;
    }
    void progressMaximumIsOneStepPerBlockPlusTwo()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, maximum);
        QCOMPARE(admin::progressMaximum(bytes), maximum);
    }

    // A stored time that can be read as a date gets its weekday appended, whether it has slashes,
    // a time or no time at all. Text that cannot be read is shown exactly as stored.
    void backupTimeShowsItsWeekdayWhenItReads_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time") << u"2026-12-12 10:00:00"_s << u"2026-12-12 10:00:00 周六"_s;
        QTest::newRow("midnight, date only") << u"2026-12-14"_s << u"2026-12-14 周一"_s;
        QTest::newRow("older slashes") << u"2026/12/13 9:05"_s << u"2026/12/13 9:05 周日"_s;
        QTest::newRow("unreadable: as stored") << u"12/13/26 下午 3:00"_s << u"12/13/26 下午 3:00"_s;
        QTest::newRow("no date at all") << u"昨天"_s << u"昨天"_s;
    }
    void backupTimeShowsItsWeekdayWhenItReads()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(admin::backupTimeText(stored), shown);
    }

    // Showing the dialog creates the dated folder and proposes it. F2 copies the database and
    // writes the record. The labels change only when the dialog is shown again.
    void firstBackupOfTheDayMakesTheFoldersTheCopyAndTheRecord()
    {
        auto d = backupDialog();
        QCOMPARE(d->windowTitle(), u"数据备份"_s);
        // The dialog's size is fixed and checked exactly.
        QCOMPARE(d->size(), QSize(374, 420));
        // Nothing is created on disk until the dialog is shown.
        QVERIFY(!QFileInfo::exists(folder() + u"数据备份"_s));
        d->show();
        QVERIFY(QFileInfo(today()).isDir());
        QCOMPARE(d->folderEdit()->text(), QDir::toNativeSeparators(today()));
        // Both labels are empty because the live file has no backup record yet.
        QVERIFY(d->lastTimeLabel()->text().isEmpty());
        QVERIFY(d->lastFolderBox()->toPlainText().isEmpty());
        QCOMPARE(d->backupButton()->text(), u"备份 F2"_s);
        QCOMPARE(d->closeButton()->text(), u"关闭 Esc"_s);

        // The dialog is made active and the test waits for it, so the F2 key event reaches the
        // dialog rather than no window.
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        QTest::keyClick(d.get(), Qt::Key_F2);
        // Exactly one message is shown: the success message, with no icon.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastShown().text, u"数据备份完毕!"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::None);
        const QString copy = today() + u"/trfp.mdb"_s;
        // The copy must be a complete database on its own, checked by SQLite's own integrity
        // check.
        QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
        QCOMPARE(count(copy), u"2"_s);
        // The record is a single row. Its time is `now` as "yyyy-MM-dd HH:mm:ss" and its path is
        // the folder in native separators.
        QCOMPARE(testing::sqlite3Tool(live(), u"select count(*) || '|' || bk_time || '|' || bk_path from bktime"_s),
            u"1|2026-12-12 10:00:00|"_s + QDir::toNativeSeparators(today()));
        // The bar: its maximum from the file's size, full at the end.
        QCOMPARE(d->progressBar()->maximum(), admin::progressMaximum(QFileInfo(live()).size()));
        // A finished copy leaves the bar at its maximum.
        QCOMPARE(d->progressBar()->value(), d->progressBar()->maximum());
        // Only the copy is left in the folder, with no temporary file beside it.
        QCOMPARE(QDir(today()).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });
        // The labels keep the previous backup until the window is shown again.
        QVERIFY(d->lastTimeLabel()->text().isEmpty());
        // Hiding and showing the dialog again rereads the record into the labels.
        d->hide();
        d->show();
        QCOMPARE(d->lastTimeLabel()->text(), u"2026-12-12 10:00:00 周六"_s);
        QCOMPARE(d->lastFolderBox()->toPlainText(), QDir::toNativeSeparators(today()));
    }

    // The copies hold ID numbers, phones and password hashes: their files are the
    // owner's alone and so are the folders made for them, whatever the umask; a copy
    // written over keeps the mode it was given.
    void backupsAndSafetyCopiesArePrivate()
    {
        // With the umask at zero, every mode checked below comes from the code itself and none
        // from the process mask. The scope guard puts the mask back even when a check returns from
        // the test early.
        const mode_t mask = ::umask(0);
        const auto restoreMask = qScopeGuard([mask] { ::umask(mask); });
        // The live file starts at 0600, which the end of the test compares against.
        QCOMPARE(modeOf(live()), mode_t(0600));
        QString error;
        QVERIFY2(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error), qPrintable(error));
        // Both the parent backup folder and the dated folder are created as 0700.
        QCOMPARE(modeOf(folder() + u"数据备份"_s), mode_t(0700));
        QCOMPARE(modeOf(today()), mode_t(0700));
        QCOMPARE(modeOf(today() + u"/trfp.mdb"_s), mode_t(0600));
        // The copy is loosened to 0640 by hand. The second backup writes over it and must leave
        // that mode alone.
        QCOMPARE(::chmod(QFile::encodeName(today() + u"/trfp.mdb"_s).constData(), 0640), 0);
        QVERIFY2(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error), qPrintable(error));
        QCOMPARE(modeOf(today() + u"/trfp.mdb"_s), mode_t(0640));

        // restoreDatabase() stores in `kept` the folder that receives the live data it replaces.
        QString kept;
        QVERIFY2(admin::restoreDatabase(*t->app, today() + u"/trfp.mdb"_s, now.addSecs(60), &error, &kept),
            qPrintable(error));
        QCOMPARE(modeOf(kept), mode_t(0700));
        QCOMPARE(modeOf(kept + u"/trfp.mdb"_s), mode_t(0600));
        QCOMPARE(modeOf(live()), mode_t(0600)); // the live file keeps its own mode
    }

    // A second backup on the same day replaces the copy, and the record is updated in place
    // instead of gaining a row.
    void aSecondBackupReplacesTheCopyAndTheRecord()
    {
        auto d = backupDialog();
        d->show();
        QVERIFY(d->backUp());
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        // An hour later, so the record's time must read 11:00:00.
        now = now.addSecs(3600);
        QVERIFY(d->backUp());
        // Three cars: the two from init() and the one inserted just above.
        QCOMPARE(count(today() + u"/trfp.mdb"_s), u"3"_s);
        QCOMPARE(testing::sqlite3Tool(live(), u"select count(*) || '|' || bk_time from bktime"_s),
            u"1|2026-12-12 11:00:00"_s);
        QCOMPARE(QDir(today()).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });
    }

    // The clock is read on each show, so a dialog kept open across midnight proposes the new day's
    // folder and creates it.
    void theNextDayProposesItsOwnFolder()
    {
        auto d = backupDialog();
        d->show();
        d->hide();
        // One minute past midnight is already the next day.
        now = QDateTime(QDate(2026, 12, 13), QTime(0, 1));
        d->show();
        QCOMPARE(d->folderEdit()->text(), QDir::toNativeSeparators(folder() + u"数据备份/20261213"_s));
        QVERIFY(QFileInfo(folder() + u"数据备份/20261213"_s).isDir());
    }

    // A folder picked in the chooser receives trfp.mdb directly, with no dated subfolder, and the
    // record keeps that folder.
    void aChosenFolderTakesTheCopyDirectly()
    {
        // The chosen folder's name has CJK characters and a space.
        const QString elsewhere = t->dir.filePath(u"U盘 备份"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        // The next directory chooser returns this folder.
        dialogs->dirs.enqueue(elsewhere);
        auto d = backupDialog();
        d->show();
        d->chooseButton()->click();
        QCOMPARE(dialogs->lastShown().kind, u"dir"_s);
        QCOMPARE(dialogs->lastShown().caption, u"选择保存路径"_s);
        QCOMPARE(d->folderEdit()->text(), QDir::toNativeSeparators(elsewhere));
        QVERIFY(d->backUp());
        QCOMPARE(count(elsewhere + u"/trfp.mdb"_s), u"2"_s);
        // The record stores the folder that was chosen, in native separators.
        QCOMPARE(testing::sqlite3Tool(live(), u"select bk_path from bktime"_s), QDir::toNativeSeparators(elsewhere));
    }

    // A cancelled chooser leaves the box empty. Backing up is then refused with a warning, and
    // neither a copy nor a record is made.
    void cancellingTheChooserEmptiesTheBoxAndNothingIsCopied()
    {
        auto d = backupDialog();
        d->show();
        d->chooseButton()->click(); // no folder queued: Cancel
        QVERIFY(d->folderEdit()->text().isEmpty());
        QVERIFY(!d->backUp());
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastShown().text, u"数据备份保存路径不能为空!"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
        QVERIFY(!QFileInfo::exists(today() + u"/trfp.mdb"_s));
        // The record table is still empty.
        QCOMPARE(count(live(), u"bktime"_s), u"0"_s);
    }

    // The folder that cannot take the copy: the failure is told with its reason,
    // the earlier copy and the record stay, and no temporary file is left.
    void aFailedBackupKeepsTheEarlierCopyAndTheRecord()
    {
        // A first good backup gives an earlier copy and a record to compare against.
        auto d = backupDialog();
        d->show();
        QVERIFY(d->backUp());
        const QString copy = today() + u"/trfp.mdb"_s;
        // The copy's hash and the record are taken now, so the failed attempt can be shown to
        // change neither.
        const QByteArray before = testing::fileSha256(copy);
        const QString record = testing::sqlite3Tool(live(), u"select bk_time || '|' || bk_path from bktime"_s);
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        // Clearing the scripted dialogs makes shown.size() count only what the failing attempt
        // shows.
        dialogs->clear();
        // Ten minutes later, so a record written by mistake would differ in its time.
        now = now.addSecs(600);
        {
            // The failing attempt runs while the guard lives. The checks after the block run once
            // it has been destroyed.
            testing::Unwritable guard(today());
            // When the guard cannot make the folder unwritable, the test is reported as skipped,
            // not as passed.
            if (!guard.ok())
                QSKIP("this machine cannot make a folder unwritable");
            QVERIFY(!d->backUp());
        }
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        // Only the fixed opening of the message and the sentence about the unchanged copy are
        // checked. The reason between them comes from the failure itself.
        QVERIFY2(dialogs->lastText().startsWith(u"数据备份失败！"_s), qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"原有的备份文件和备份记录没有改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::fileSha256(copy), before);
        QCOMPARE(testing::sqlite3Tool(live(), u"select bk_time || '|' || bk_path from bktime"_s), record);
        // No temporary file is left beside the earlier copy.
        QCOMPARE(QDir(today()).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });
    }

    // A folder whose trfp.mdb is the live file, however it is named: refused before
    // anything is copied, the live file and the record as they were.
    void backingUpOntoTheLiveFileIsRefused_data()
    {
        // Each kind builds a different path whose trfp.mdb is the live file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("the program folder") << u"same"_s;
        QTest::newRow("a path through ..") << u"dotdot"_s;
        QTest::newRow("a relative path") << u"relative"_s;
        QTest::newRow("a link to the program folder") << u"folder link"_s;
        QTest::newRow("a folder with a link to trfp.mdb") << u"file link"_s;
        QTest::newRow("a folder with a hard link to trfp.mdb") << u"hard link"_s;
    }
    // Every target is refused before anything is written. The whole temporary tree, the live
    // file's bytes and the record are all left as they were.
    void backingUpOntoTheLiveFileIsRefused()
    {
        QFETCH(QString, kind);
        QString target;
        const QString other = t->dir.filePath(u"别的文件夹"_s);
        if (kind == u"same"_s) {
            target = folder();
        } else if (kind == u"dotdot"_s) {
            // Going through ".." leads back to the program folder itself.
            target = folder() + u"数据备份/../"_s;
        } else if (kind == u"relative"_s) {
            // The same folder written relative to the current directory must still be recognised.
            target = QDir::current().relativeFilePath(folder());
            QVERIFY(QDir::isRelativePath(target));
        } else if (kind == u"folder link"_s) {
            target = other;
            // A symbolic link named "other" points at the program folder.
            QVERIFY(QFile::link(QDir(folder()).absolutePath(), other));
        } else if (kind == u"file link"_s) {
            target = other;
            QVERIFY(QDir().mkpath(other));
            // Only the file inside the folder is a symbolic link to the live database.
            QVERIFY(QFile::link(live(), other + u"/trfp.mdb"_s));
        } else {
            target = other;
            QVERIFY(QDir().mkpath(other));
            // A hard link has its own path but shares the live file's inode, so comparing the two
            // paths is not enough to catch it.
            QCOMPARE(
                ::link(QFile::encodeName(live()).constData(), QFile::encodeName(other + u"/trfp.mdb"_s).constData()),
                0);
        }
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('速腾')"_s));
        auto d = backupDialog();
        d->show(); // makes today's folder
        const QByteArray before = testing::fileSha256(live());
        // The whole temporary tree is snapshotted, so the refusal is shown to leave nothing
        // behind, not even a temporary file next to the target.
        const QStringList filesBefore = filesUnder(t->dir.path());
        d->folderEdit()->setText(QDir::toNativeSeparators(target));
        QVERIFY(!d->backUp());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(u"就是正在使用的数据库，不能把备份保存在这里"_s),
            qPrintable(dialogs->lastText()));
        QCOMPARE(testing::fileSha256(live()), before);
        QCOMPARE(filesUnder(t->dir.path()), filesBefore);
        QCOMPARE(count(live(), u"bktime"_s), u"0"_s);
        // The database goes on taking saves.
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('宝来')"_s));
        // Four cars: the two from init(), 速腾 and 宝来. This proves the refusal left the database
        // open for writing.
        QCOMPARE(count(live()), u"4"_s);
    }

    // A chosen path that is a regular file cannot become a backup folder. The failure is reported
    // and no record is written.
    void aFolderThatIsAFileIsAFailureToo()
    {
        const QString notAFolder = t->dir.filePath(u"备份.txt"_s);
        writeFile(notAFolder, "x");
        dialogs->dirs.enqueue(notAFolder);
        auto d = backupDialog();
        d->show();
        d->chooseButton()->click();
        QVERIFY(!d->backUp());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(u"无法创建备份文件夹"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(count(live(), u"bktime"_s), u"0"_s);
    }

    // Pending edits live in the dataset, another program has just written: the copy
    // is a sound database holding what was committed.
    void theCopyIsSoundWhileEditsArePending()
    {
        // An edit held in the open dataset stays unposted while another process commits a row. The
        // copy must hold the committed row and not the pending edit.
        QVERIFY(openCars());
        QVERIFY(t->app->cars().setValue(u"汽车备注"_s, u"还没保存"_s));
        QVERIFY(t->app->cars().isEditing());
        // The external tool is a separate process, so its commit reaches the file without passing
        // through the program's connection.
        testing::sqlite3Tool(live(), u"insert into cust_sp (名称) values ('别处写入')"_s);
        QString error;
        QVERIFY2(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error), qPrintable(error));
        const QString copy = today() + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(copy, u"pragma integrity_check"_s), u"ok"_s);
        // Three rows: the two from init() and the one the external tool wrote.
        QCOMPARE(count(copy), u"3"_s);
        // The note that is set but not posted must not appear in the copy.
        QCOMPARE(testing::sqlite3Tool(copy, u"select count(*) from cust_sp where 汽车备注 = '还没保存'"_s), u"0"_s);
        QVERIFY(t->app->cars().isEditing()); // still pending, still there
        // The edit posts afterwards, so the backup held no lock that would block it.
        QVERIFY(t->app->cars().post());
    }

    // With no record, the restore window proposes nothing and refuses an empty path. After a
    // backup and a new show, it proposes the copy in the recorded folder.
    void restoreWindowProposesTheLastBackup()
    {
        auto w = restoreWindow();
        QCOMPARE(w->windowTitle(), u"数据恢复"_s);
        QCOMPARE(w->size(), QSize(364, 240));
        w->show();
        QVERIFY(w->lastTimeLabel()->text().isEmpty());
        QVERIFY(w->fileEdit()->text().isEmpty());
        // Restoring with an empty box shows a warning and does nothing.
        QVERIFY(!w->restore());
        QCOMPARE(dialogs->lastShown().caption, u"提示信息"_s);
        QCOMPARE(dialogs->lastShown().text, u"数据保存路径不能为空!"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);

        QString error;
        QVERIFY(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error));
        w->hide();
        w->show();
        QCOMPARE(w->lastTimeLabel()->text(), u"2026-12-12 10:00:00 周六"_s);
        // The proposed file is the recorded folder with trfp.mdb appended.
        QCOMPARE(w->fileEdit()->text(), QDir::toNativeSeparators(today() + u"/trfp.mdb"_s));
        // Cancelling the file chooser empties the box.
        w->chooseButton()->click(); // Cancel
        QVERIFY(w->fileEdit()->text().isEmpty());
    }

    // A path longer than its box keeps its beginning and its file name, "…" between
    // them, also with the focus the window gives it on opening; the whole path stays
    // the box's text and its tooltip, and shows whole while the user is in the box.
    // A short path shows as it is.
    void pathBoxesElideInTheMiddle_data()
    {
        QTest::addColumn<bool>("restore"); // the restore window's box, else the backup's
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("elided");
        // The long path has many CJK folder levels, so it cannot fit the box. The backup box is
        // given the folder part of it.
        const QString deep = u"/home/老板/二手车销售/数据备份/2026年/十二月/第二周/月底结账前/最后一次/trfp.mdb"_s;
        QTest::newRow("restore, long") << true << deep << true;
        QTest::newRow("restore, short") << true << u"/备份/trfp.mdb"_s << false;
        QTest::newRow("backup, long") << false << QFileInfo(deep).absolutePath() << true;
        QTest::newRow("backup, short") << false << u"/备份"_s << false;
    }
    void pathBoxesElideInTheMiddle()
    {
        QFETCH(bool, restore);
        QFETCH(QString, path);
        QFETCH(bool, elided);
        std::unique_ptr<QWidget> window;
        admin::PathEdit* box = nullptr;
        if (restore) {
            auto w = restoreWindow();
            // qobject_cast returns null when a box is not a PathEdit, and QVERIFY(box) then fails
            // the case.
            box = qobject_cast<admin::PathEdit*>(w->fileEdit());
            // Ownership moves to the base-class pointer, so the code below shows and measures
            // either window the same way.
            window = std::move(w);
        } else {
            auto d = backupDialog();
            box = qobject_cast<admin::PathEdit*>(d->folderEdit());
            window = std::move(d);
        }
        QVERIFY(box);
        window->show();
        // The test waits for the window to be exposed, so the box has its laid-out width before
        // the elision is measured.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        box->setText(path);
        QCOMPARE(box->text(), path);
        QCOMPARE(box->toolTip(), path);
        // shownText() is the text drawn in the box, while text() stays the whole path.
        const QString shown = box->shownText();
        if (!elided) {
            QCOMPARE(shown, path);
            return;
        }
        QVERIFY2(shown.contains(u'…'), qPrintable(shown));
        // Splitting on the ellipsis must give exactly two parts: one head and one tail.
        const QStringList parts = shown.split(u'…');
        QCOMPARE(parts.size(), 2);
        // At least four characters are kept on each side. The head must be the start of the path
        // and the tail its end.
        QVERIFY(parts[0].size() >= 4 && path.startsWith(parts[0]));
        QVERIFY(parts[1].size() >= 4 && path.endsWith(parts[1]));
        // The elided text must fit in the box's width in the box's own font.
        QVERIFY(box->fontMetrics().horizontalAdvance(shown) <= box->width());
        // Clicked or tabbed into, the box shows the whole path; left, elided again.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // A mouse click gives the box focus, and the full path is then drawn.
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->shownText(), path);
        // The focus moves to the button named "closeButton", which both windows must carry under
        // that object name.
        window->findChild<QPushButton*>(u"closeButton"_s)->setFocus(Qt::TabFocusReason);
        QVERIFY(!box->hasFocus());
        QCOMPARE(box->shownText(), shown);
        // Tabbing back into the box shows the whole path again.
        box->setFocus(Qt::TabFocusReason);
        QCOMPARE(box->shownText(), path);
    }

    // Without a queued answer the question is answered No. The live file is not changed and no
    // restored signal is sent.
    void answeringNoRestoresNothing()
    {
        QString error;
        QVERIFY(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error));
        const QByteArray before = testing::fileSha256(live());
        auto w = restoreWindow();
        w->show();
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        QVERIFY(!w->restore()); // no answer queued: No
        QCOMPARE(dialogs->shown.size(), 1);
        // The message shown is a question, not a plain message.
        QCOMPARE(dialogs->lastShown().kind, u"ask"_s);
        QCOMPARE(dialogs->lastShown().caption, u"提示信息"_s);
        QCOMPARE(dialogs->lastShown().text, u"您是否确定恢复备份资料吗?"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
        QCOMPARE(testing::fileSha256(live()), before);
        QCOMPARE(restored.count(), 0);
    }

    // The backup's rows come back, the datasets read them, the program goes on
    // writing; the data as it was is kept aside; the record is not touched.
    void restoringAGoodBackupBringsItsRowsBack()
    {
        // The backup holds the two cars from init(). The live data is then changed, so the restore
        // has something to bring back.
        QString error;
        QVERIFY(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error));
        const QString record = testing::sqlite3Tool(live(), u"select bk_time || '|' || bk_path from bktime"_s);
        // After the backup, 迈腾 is deleted and a new car is added, so the live rows differ from the
        // backup's rows.
        QVERIFY(t->exec(u"delete from cust_sp where 名称 = '迈腾'; insert into cust_sp (名称) values ('后来的车')"_s));
        QVERIFY(openCars());
        // Two rows: 凯美瑞 and 后来的车.
        QCOMPARE(t->app->cars().rowCount(), 2);
        // An edit still pending is stored before the live data is kept aside.
        QVERIFY(t->app->cars().setValue(u"汽车备注"_s, u"恢复前的修改"_s));

        auto w = restoreWindow();
        w->show();
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        // The confirmation question is answered Yes.
        dialogs->answers.enqueue(true);
        // The restore time names the safety folder: 14:30:05 on 2026-12-12 gives
        // "恢复前-20261212-143005".
        now = QDateTime(QDate(2026, 12, 12), QTime(14, 30, 5));
        QVERIFY(w->restore());
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        const QString kept = folder() + u"数据备份/恢复前-20261212-143005"_s;
        // The user is told where the replaced data is kept, and why the login comes back.
        QCOMPARE(dialogs->lastShown().text,
            u"数据恢复完毕。原来的数据保存在 %1，请重新登录。"_s.arg(QDir::toNativeSeparators(kept)));
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::None);
        // The restored signal is sent once and carries the safety folder's path.
        QCOMPARE(restored.count(), 1);
        QCOMPARE(restored.at(0).at(0).toString(), kept);

        // The live file and the open dataset hold the backup's rows.
        QCOMPARE(testing::sqlite3Tool(live(), u"select group_concat(名称) from cust_sp"_s), u"迈腾,凯美瑞"_s);
        // The dataset opened before the restore is still open and reads the restored rows.
        QVERIFY(t->app->cars().isOpen());
        QCOMPARE(t->app->cars().rowCount(), 2);
        // Appending and posting a new car shows that the program can still write to the restored
        // file.
        QVERIFY(t->app->cars().append());
        QVERIFY(t->app->cars().setValue(u"名称"_s, u"恢复后新车"_s));
        QVERIFY2(t->app->cars().post(), qPrintable(t->app->cars().lastError()));
        // Three cars: the two restored ones and the one just posted.
        QCOMPARE(count(live()), u"3"_s);
        // The data as it was, with the pending edit, sits in its own folder.
        QCOMPARE(testing::sqlite3Tool(kept + u"/trfp.mdb"_s,
                     u"select group_concat(名称 || ':' || ifnull(汽车备注, ''))"
                     u" from cust_sp order by id"_s),
            u"凯美瑞:恢复前的修改,后来的车:"_s);
        // The record is the one read before the restore.
        QCOMPARE(testing::sqlite3Tool(live(), u"select bk_time || '|' || bk_path from bktime"_s), record);
        // Nothing of the restore is left beside the live file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });
        // Showing the window again reads the unchanged record.
        w->hide();
        w->show();
        QCOMPARE(w->lastTimeLabel()->text(), u"2026-12-12 10:00:00 周六"_s);
    }

    // Photos and their small pictures (one still without) come back byte for byte.
    void backupAndRestoreKeepEveryPhotoByte()
    {
        // The photo is 300000 random bytes and its thumbnail 20000. One row has no thumbnail.
        // Another photo is 70000 zero bytes followed by two more, so a copy that stopped at a zero
        // byte would show. Two of the photos belong to car 1.
        QVERIFY(t->exec(u"insert into qctp (id, 图片, 缩略图) values (1, randomblob(300000), randomblob(20000)),"
                        u" (1, randomblob(5), null), (2, zeroblob(70000) || x'ff00', randomblob(9))"_s));
        const QString photos = u"select tpid || ':' || id || ':' || hex(图片) || ':' || ifnull(hex(缩略图), '-')"
                               u" from qctp order by tpid"_s;
        const QString before = testing::sqlite3Tool(live(), photos);
        // Three rows give two line breaks in the tool's output.
        QCOMPARE(before.count(u'\n'), 2);
        QString error;
        QVERIFY(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error));
        QCOMPARE(testing::sqlite3Tool(today() + u"/trfp.mdb"_s, photos), before);
        // The photos are replaced by one tiny row, so only the restore can bring the originals
        // back.
        QVERIFY(t->exec(u"delete from qctp; insert into qctp (id, 图片) values (1, x'00')"_s));

        auto w = restoreWindow();
        w->show();
        dialogs->answers.enqueue(true);
        QVERIFY(w->restore());
        // The restored photos must match the backup's photos byte for byte.
        QCOMPARE(testing::sqlite3Tool(live(), photos), before);
    }

    // A backup changed by another tool: a trigger that empties the tables at the
    // first save, a view, an index, a table and a column of its own. The restore
    // brings back the program's rows and nothing else; saving afterwards keeps every
    // car and user, and keys the backup gave out once are not given again.
    void restoringACraftedBackupTakesOnlyItsRows()
    {
        // The car inserted and deleted here takes key 3 before the backup. The restored database
        // must keep its key counter past 3, and the car added at the end gets 4. A second user is
        // added so usertable holds two.
        QVERIFY(t->exec(u"insert into cust_sp (名称) values ('卖掉删了'); delete from cust_sp where 名称 = '卖掉删了';"
                        u"insert into usertable (用户, 权限) values ('张三', '录入')"_s));
        QString error;
        QVERIFY(admin::backUp(t->app->connection(), t->app->backupRecord(), now, today(), &error));
        const QString backup = today() + u"/trfp.mdb"_s;
        // The backup gets a trigger that would empty both tables on any car update, plus a view,
        // an index, a table and a column that the program never makes.
        const QString crafted
            = u"CREATE TRIGGER wipe AFTER UPDATE ON cust_sp BEGIN DELETE FROM cust_sp; DELETE FROM usertable; END;"
              u"CREATE VIEW 全部车辆 AS SELECT * FROM cust_sp;"
              u"CREATE INDEX 外来索引 ON cust_sp (id);"
              u"CREATE TABLE 外来表 (x); INSERT INTO 外来表 VALUES (1);"
              u"ALTER TABLE cust_sp ADD COLUMN 外来字段 TEXT DEFAULT '外来';"_s;
        testing::sqlite3Tool(backup, crafted);
        // The trigger is in the backup before the restore.
        QCOMPARE(testing::sqlite3Tool(backup, u"select count(*) from sqlite_master where name = 'wipe'"_s), u"1"_s);
        // The live data is emptied, so every car and user found afterwards came from the backup.
        QVERIFY(t->exec(u"delete from cust_sp; delete from usertable where 用户 = '张三'"_s));
        QVERIFY(openCars());

        auto w = restoreWindow();
        w->show();
        dialogs->answers.enqueue(true);
        QVERIFY(w->restore());
        QVERIFY(dialogs->lastText().startsWith(u"数据恢复完毕。原来的数据保存在 "_s));

        QCOMPARE(testing::sqlite3Tool(live(), u"select group_concat(名称) from cust_sp"_s), u"迈腾,凯美瑞"_s);
        // Two users come back from the backup.
        QCOMPARE(count(live(), u"usertable"_s), u"2"_s);
        // Only what the program itself makes: its tables, its one index, SQLite's own.
        QCOMPARE(testing::sqlite3Tool(live(),
                     u"select count(*) from sqlite_master where type in ('trigger', 'view')"
                     u" or name in ('外来索引', '外来表')"_s),
            u"0"_s);
        QCOMPARE(testing::sqlite3Tool(
                     live(), u"select count(*) from pragma_table_info('cust_sp') where name = '外来字段'"_s),
            u"0"_s);
        // SQLite's integrity check passes on the restored live file.
        QCOMPARE(testing::sqlite3Tool(live(), u"pragma integrity_check"_s), u"ok"_s);
        // Nothing of the restore is left beside the live file, not even a folder.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList { u"trfp.mdb"_s, u"数据备份"_s }));

        // A save of a car, then a new car: every car and user stays, the new key is
        // past the one of the car deleted before the backup.
        QCOMPARE(t->app->cars().rowCount(), 2);
        // Posting this update would fire the wipe trigger if it had been brought back.
        QVERIFY(t->app->cars().setValue(u"汽车备注"_s, u"恢复后保存"_s));
        QVERIFY2(t->app->cars().post(), qPrintable(t->app->cars().lastError()));
        QVERIFY(t->app->cars().append());
        QVERIFY(t->app->cars().setValue(u"名称"_s, u"恢复后新车"_s));
        QVERIFY2(t->app->cars().post(), qPrintable(t->app->cars().lastError()));
        QCOMPARE(count(live()), u"3"_s);
        QCOMPARE(count(live(), u"usertable"_s), u"2"_s);
        // The new car gets key 4, past the key of the car deleted before the backup.
        QCOMPARE(testing::sqlite3Tool(live(), u"select id from cust_sp where 名称 = '恢复后新车'"_s), u"4"_s);
    }

    // A live file with a trigger is refused at start (see test_connection); restoring
    // that very file from elsewhere makes it one the program opens.
    void restoringTheRefusedLiveFileMakesItClean()
    {
        // A user is added, so the moved file holds two users to bring back.
        QVERIFY(t->exec(u"insert into usertable (用户) values ('张三')"_s));
        const QString moved = t->dir.filePath(u"移走的 trfp.mdb"_s);
        // The connection is closed, so the external tool can add a trigger and openDatabase() can
        // reopen the file.
        t->app->connection().close();
        testing::sqlite3Tool(live(),
            u"CREATE TRIGGER wipe AFTER UPDATE ON cust_sp BEGIN DELETE FROM cust_sp; DELETE FROM usertable; END"_s);
        // The program refuses to open a live file that has a trigger and reports it as Damaged.
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Damaged);
        // Moving the refused file away lets the program create a fresh live file.
        QVERIFY(QFile::rename(live(), moved));
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Created);

        auto w = restoreWindow();
        w->show();
        // The file chooser returns the refused file, which is then restored.
        dialogs->files.enqueue({ moved });
        w->chooseButton()->click();
        dialogs->answers.enqueue(true);
        QVERIFY(w->restore());
        // Two cars and two users come back, with no trigger.
        QCOMPARE(count(live()), u"2"_s);
        QCOMPARE(count(live(), u"usertable"_s), u"2"_s);
        QCOMPARE(testing::sqlite3Tool(live(), u"select count(*) from sqlite_master where type = 'trigger'"_s), u"0"_s);
        t->app->connection().close();
        // Reopened from scratch, the restored file opens normally.
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Opened);
    }

    // A backup of the earlier Windows program is converted on the way in; a damaged
    // one is refused like any other file that is no backup.
    void restoringAnOldProgramsBackupConvertsIt()
    {
        // The legacy backup sits in a folder whose name has a space.
        const QString old = t->dir.filePath(u"数据备份 旧/trfp.mdb"_s);
        QVERIFY(QDir().mkpath(QFileInfo(old).absolutePath()));
        // The legacy file is copied from the fixtures folder that the build names.
        QVERIFY(QFile::copy(QStringLiteral(LEGACY_FIXTURES "/trfp.mdb"), old));
        // The hash is taken so the test can show the chosen file was only read.
        const QByteArray oldBytes = testing::fileSha256(old);
        QVERIFY(openCars());
        auto w = restoreWindow();
        w->show();
        dialogs->files.enqueue({ old });
        w->chooseButton()->click();
        dialogs->answers.enqueue(true);
        QVERIFY(w->restore());
        QVERIFY(dialogs->lastText().startsWith(u"数据恢复完毕。原来的数据保存在 "_s));
        // The legacy fixture holds 60 cars, and the open dataset shows all of them.
        QCOMPARE(count(live()), u"60"_s);
        QCOMPARE(t->app->cars().rowCount(), 60);
        QCOMPARE(testing::fileSha256(old), oldBytes); // the chosen file is only read
        // The safety folder named for 10:00:00 holds the two cars from init().
        QCOMPARE(count(folder() + u"数据备份/恢复前-20261212-100000/trfp.mdb"_s), u"2"_s);
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { u"trfp.mdb"_s });

        QFile cut(old);
        // Cutting the legacy file in half makes it a damaged source.
        QVERIFY(cut.resize(cut.size() / 2));
        const QByteArray before = testing::fileSha256(live());
        dialogs->files.enqueue({ old });
        w->chooseButton()->click();
        dialogs->answers.enqueue(true);
        // A minute later, so a safety folder made by mistake would be named 100100. The check
        // below confirms it is absent.
        now = now.addSecs(60);
        QVERIFY(!w->restore());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(u"当前数据没有被改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(testing::fileSha256(live()), before);
        QVERIFY(!QFileInfo::exists(folder() + u"数据备份/恢复前-20261212-100100"_s));
        // Hidden entries are listed too, so no hidden temporary file may be left either.
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList { u"trfp.mdb"_s });
    }

    // Each kind is paired with the part of the message that states its own reason.
    void filesThatAreNoBackupAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("text file") << u"text"_s << u"不是本程序的数据库或数据备份"_s;
        QTest::newRow("empty file") << u"empty"_s << u"不是本程序的数据库或数据备份"_s;
        QTest::newRow("another program's SQLite") << u"foreign"_s << u"不是本程序的数据库或数据备份"_s;
        QTest::newRow("truncated backup") << u"truncated"_s << u"已损坏"_s;
        QTest::newRow("missing file") << u"missing"_s << u"找不到文件"_s;
        QTest::newRow("the live file itself") << u"live"_s << u"就是正在使用的数据库"_s;
        QTest::newRow("a link to the live file") << u"link"_s << u"就是正在使用的数据库"_s;
        // Never opened: reading a FIFO would wait for a writer for ever.
        QTest::newRow("a FIFO") << u"fifo"_s << u"不是普通文件（管道、设备或套接字）"_s;
        // /dev/null is a device, not a regular file.
        QTest::newRow("a device") << u"device"_s << u"不是普通文件（管道、设备或套接字）"_s;
        QTest::newRow("a folder") << u"folder"_s << u"是一个文件夹，不是文件"_s;
    }
    // Each kind of source is refused before any safety copy or temporary file is made. The live
    // file stays untouched, and the open dataset still holds its 3002 rows.
    void filesThatAreNoBackupAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // A backup big enough that cutting it loses pages of a table.
        QVERIFY(t->exec(
            u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            u"insert into cust_sp (汽车状态, 名称, 汽车备注) select '在售', '车' || i, hex(randomblob(60)) from n"_s));
        QString source = t->dir.filePath(u"选中的文件.mdb"_s);
        if (kind == u"text"_s) {
            writeFile(source, "这不是数据库\n");
        } else if (kind == u"empty"_s) {
            writeFile(source, {});
        } else if (kind == u"foreign"_s) {
            testing::sqlite3Tool(source, u"create table 联系人 (姓名 text); insert into 联系人 values ('张三')"_s);
        } else if (kind == u"truncated"_s) {
            QString error;
            // The truncated source is a real backup written by backupTo(), then cut to half its
            // size.
            QVERIFY(t->app->connection().backupTo(source));
            QFile f(source);
            QVERIFY(f.resize(f.size() / 2));
        } else if (kind == u"live"_s) {
            source = live();
        } else if (kind == u"link"_s) {
            // The chosen file is a symbolic link to the live database.
            QVERIFY(QFile::link(live(), source));
        } else if (kind == u"fifo"_s) {
            // The FIFO is created with mode 0600 and has no writer.
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        } else if (kind == u"device"_s) {
            source = u"/dev/null"_s;
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(source));
        } else {
            // This path is never created, giving the "missing file" case.
            source = t->dir.filePath(u"没有这个文件.mdb"_s);
        }
        const QByteArray before = testing::fileSha256(live());
        // The snapshot covers the program folder, including the backup folders under it.
        const QStringList filesBefore = filesUnder(folder());
        // The dataset is opened so the test can check it stays open and full after the refusal.
        QVERIFY(openCars());

        auto w = restoreWindow();
        w->show();
        dialogs->files.enqueue({ source });
        w->chooseButton()->click();
        QSignalSpy restored(w.get(), &admin::RestoreWindow::restored);
        dialogs->answers.enqueue(true);
        QVERIFY(!w->restore());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY2(dialogs->lastText().contains(said), qPrintable(dialogs->lastText()));
        QVERIFY2(dialogs->lastText().contains(u"当前数据没有被改动"_s), qPrintable(dialogs->lastText()));
        QCOMPARE(restored.count(), 0);
        QCOMPARE(testing::fileSha256(live()), before);
        QCOMPARE(filesUnder(folder()), filesBefore); // no safety copy, no temporary file
        QVERIFY(t->app->cars().isOpen());
        QCOMPARE(t->app->cars().rowCount(), 3002);
    }
};

// QTEST_MAIN creates the application object that the widgets need, then runs each private slot as
// a test.
QTEST_MAIN(TestBackup)
#include "test_backup.moc"
