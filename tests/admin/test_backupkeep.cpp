// The copies a shop keeps: which day copies stay over the years and which go (and
// never anything the program did not make), no copy at close when nothing changed,
// a disk too small refused before anything is written, and the second place.
#include "admin/backup.h"
#include "admin/backupdialog.h"
#include "admin/backupkeep.h"
#include "admin/backupsettings.h"
#include "data/backuprecordstore.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QString dayName(const QDate& d)
{
    return d.toString(u"yyyyMMdd"_s);
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestBackupKeep : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::unique_ptr<QTemporaryDir> elsewhere; // the second place's disk
    QDateTime now;

    QString folder() const { return t->app->programFolder(); }
    QString root() const { return admin::backupRoot(folder()); }
    QString second() const { return elsewhere->filePath(u"U盘备份"_s); }

    admin::BackupRun closeCopy(const QDateTime& when)
    {
        return admin::backUpAndKeep(t->app->connection(), t->app->backupRecord(), folder(),
            admin::dayFolder(folder(), when.date()), when, admin::WhenUnchanged::Skip);
    }
    admin::BackupRun windowCopy(const QDateTime& when)
    {
        return admin::backUpAndKeep(t->app->connection(), t->app->backupRecord(), folder(),
            admin::dayFolder(folder(), when.date()), when, admin::WhenUnchanged::Copy);
    }

private slots:
    void init()
    {
        t = std::make_unique<testing::TempProgram>(u"二手车 程序"_s);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        elsewhere = std::make_unique<QTemporaryDir>();
        now = QDateTime(QDate(2026, 12, 12), QTime(18, 0, 0));
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 名称) values ('在售', '迈腾')"_s));
        admin::setFreeSpaceProbe({});
    }
    void cleanup()
    {
        admin::setFreeSpaceProbe({});
        dialogs.reset();
        t.reset();
    }

    // Copies on the 5th, 15th and 25th of every month for three years, and every day
    // of the last five weeks: on 2026-12-12, with 30 days and 24 months.
    void keptDaysOverThreeYears_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("kept");
        QTest::newRow("today") << QDate(2026, 12, 12) << true;
        QTest::newRow("30th day back") << QDate(2026, 11, 13) << true;
        QTest::newRow("31st day back, not a month's last") << QDate(2026, 11, 12) << false;
        QTest::newRow("early in a month whose last is recent") << QDate(2026, 11, 5) << false;
        QTest::newRow("last of October") << QDate(2026, 10, 25) << true;
        QTest::newRow("middle of October") << QDate(2026, 10, 15) << false;
        QTest::newRow("last of the 24th month back") << QDate(2025, 1, 25) << true;
        QTest::newRow("earlier in the 24th month back") << QDate(2025, 1, 5) << false;
        QTest::newRow("last of the year before") << QDate(2024, 12, 25) << true;
        QTest::newRow("last of a month before the 24") << QDate(2024, 11, 25) << false;
        QTest::newRow("first copy of all") << QDate(2024, 1, 5) << false;
    }
    void keptDaysOverThreeYears()
    {
        QFETCH(QDate, day);
        QFETCH(bool, kept);
        QList<QDate> days;
        for (QDate m(2024, 1, 1); m < QDate(2026, 12, 1); m = m.addMonths(1))
            for (int d : { 5, 15, 25 })
                days << QDate(m.year(), m.month(), d);
        for (QDate d(2026, 11, 7); d <= QDate(2026, 12, 12); d = d.addDays(1))
            if (!days.contains(d))
                days << d;
        QVERIFY(days.contains(day));
        const auto set = admin::keptDays(days, QDate(2026, 12, 12), admin::KeepRule { 30, 24 });
        QCOMPARE(set.contains(day), kept);
        // 30 days, the 25th of 22 months (January 2025 to October 2026), and 2024's last.
        QCOMPARE(set.size(), 30 + 22 + 1);
    }

    // The window's numbers change the set: 7 days and 3 months.
    void keptDaysFollowTheNumbers()
    {
        QList<QDate> days;
        for (QDate d(2026, 1, 1); d <= QDate(2026, 12, 12); d = d.addDays(1))
            days << d;
        const auto set = admin::keptDays(days, QDate(2026, 12, 12), admin::KeepRule { 7, 3 });
        QList<QDate> kept(set.begin(), set.end());
        std::sort(kept.begin(), kept.end());
        QList<QDate> want { QDate(2026, 10, 31), QDate(2026, 11, 30) };
        for (QDate d(2026, 12, 6); d <= QDate(2026, 12, 12); d = d.addDays(1))
            want << d;
        QCOMPARE(kept, want);
    }

    // On a real folder: the copies the rule lets go are removed with their leftovers;
    // a foreign file, a foreign folder, a day folder holding something else or
    // another program's trfp.mdb, a link and a folder of a restore stay.
    void keepSetRemovesOnlyTheProgramsOwnCopies()
    {
        QByteArray copy;
        {
            QFile f(t->dbPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            copy = f.readAll();
        }
        const auto makeCopy = [&](const QString& name) {
            QVERIFY(QDir().mkpath(root() + u'/' + name));
            writeFile(root() + u'/' + name + u"/trfp.mdb"_s, copy);
        };
        QStringList made;
        for (QDate m(2024, 1, 1); m < QDate(2026, 12, 1); m = m.addMonths(1))
            for (int d : { 5, 15, 25 })
                made << dayName(QDate(m.year(), m.month(), d));
        for (QDate d(2026, 11, 26); d <= QDate(2026, 12, 12); d = d.addDays(1))
            made << dayName(d);
        for (const QString& name : made)
            makeCopy(name);
        // Leftovers of an interrupted copy go with their folder.
        writeFile(root() + u"/20240105/trfp.mdb.part"_s, "half");
        writeFile(root() + u"/20240105/trfp.mdb-journal"_s, "");

        // Things the program did not make, under names it might have.
        writeFile(root() + u"/20250315/备注.txt"_s, "客户说明");
        writeFile(root() + u"/20250605/trfp.mdb"_s, "not a database at all");
        QVERIFY(QDir().mkpath(root() + u"/20250815/照片"_s));
        QVERIFY(QDir().mkpath(root() + u"/旧备份"_s));
        writeFile(root() + u"/旧备份/trfp.mdb"_s, copy);
        writeFile(root() + u"/说明.txt"_s, "店里的说明");
        QVERIFY(QDir().mkpath(root() + u"/20240231"_s)); // no such day
        writeFile(root() + u"/20240231/trfp.mdb"_s, copy);
        QVERIFY(QDir().mkpath(root() + u"/恢复前-20250101-120000"_s));
        writeFile(root() + u"/恢复前-20250101-120000/trfp.mdb"_s, copy);
        QVERIFY(QDir().mkpath(elsewhere->filePath(u"linked"_s)));
        writeFile(elsewhere->filePath(u"linked/trfp.mdb"_s), copy);
        QVERIFY(QFile::link(elsewhere->filePath(u"linked"_s), root() + u"/20240616"_s));

        const auto outcome = admin::keepSet(root(), QDate(2026, 12, 12), admin::KeepRule { 30, 24 });
        QVERIFY2(outcome.failed.isEmpty(), qPrintable(outcome.failed.join(u'\n')));

        QStringList want;
        for (QDate d(2026, 11, 26); d <= QDate(2026, 12, 12); d = d.addDays(1))
            want << dayName(d);
        want << u"20261115"_s << u"20261125"_s; // in the 30 days
        for (QDate m(2025, 1, 1); m < QDate(2026, 11, 1); m = m.addMonths(1))
            want << dayName(QDate(m.year(), m.month(), 25));
        want << u"20241225"_s;
        want << u"20250315"_s << u"20250605"_s << u"20250815"_s << u"20240231"_s << u"20240616"_s << u"旧备份"_s
             << u"说明.txt"_s << u"恢复前-20250101-120000"_s;
        want.sort();
        QCOMPARE(entriesOf(root()), want);
        // What stayed is as it was.
        QCOMPARE(entriesOf(root() + u"/20250315"_s), (QStringList { u"trfp.mdb"_s, u"备注.txt"_s }));
        QCOMPARE(entriesOf(root() + u"/20250815"_s), (QStringList { u"trfp.mdb"_s, u"照片"_s }));
        QVERIFY(QFileInfo::exists(elsewhere->filePath(u"linked/trfp.mdb"_s)));
        QVERIFY(outcome.removed.contains(root() + u"/20240105"_s));
    }

    // Nothing changed since the last copy: no copy at close, and the record still
    // names the copy that holds the data. One change, even after the program was
    // closed and started again: a copy.
    void noCopyAtCloseWhenNothingChanged_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("rollback journal (the program's own)") << false;
        QTest::newRow("WAL, set by another tool") << true;
    }
    void noCopyAtCloseWhenNothingChanged()
    {
        QFETCH(bool, wal);
        if (wal)
            QVERIFY(t->exec(u"PRAGMA journal_mode = WAL"_s));
        auto run = closeCopy(now);
        QVERIFY2(run.ok && !run.skipped, qPrintable(run.error));
        const QString first = admin::dayFolder(folder(), now.date());
        QVERIFY(QFileInfo::exists(first + u"/trfp.mdb"_s));

        const QDateTime later = now.addDays(1);
        run = closeCopy(later);
        QVERIFY(run.ok && run.skipped);
        QVERIFY(!QFileInfo::exists(admin::dayFolder(folder(), later.date())));
        auto record = t->app->backupRecord().last();
        QVERIFY(record);
        QCOMPARE(record->time, u"2026-12-12 18:00:00"_s);
        QCOMPARE(record->folder, QDir::toNativeSeparators(first));

        // Started again on the same file: still nothing to copy. (In WAL mode the
        // checkpoint at close rewrites the file: one copy too many, never too few.)
        const QString programFolder = folder();
        t->app = std::make_unique<data::AppData>(programFolder);
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Opened);
        QCOMPARE(closeCopy(later).skipped, !wal);
        QVERIFY(closeCopy(later).skipped);

        QVERIFY(t->exec(u"update cust_sp set 名称 = '帕萨特'"_s));
        run = closeCopy(later);
        QVERIFY2(run.ok && !run.skipped, qPrintable(run.error));
        const QString second = admin::dayFolder(folder(), later.date()) + u"/trfp.mdb"_s;
        QCOMPARE(testing::sqlite3Tool(second, u"select 名称 from cust_sp"_s), u"帕萨特"_s);
        QCOMPARE(t->app->backupRecord().last()->time, u"2026-12-13 18:00:00"_s);
        // The copy holds its own record.
        QCOMPARE(testing::sqlite3Tool(second, u"select bk_time from bktime"_s), u"2026-12-13 18:00:00"_s);

        // A last copy that is gone is made again, changed or not.
        QVERIFY(QDir(admin::dayFolder(folder(), later.date())).removeRecursively());
        QVERIFY(!closeCopy(later).skipped);
        QVERIFY(QFileInfo::exists(second));
        // The window copies whenever asked.
        QVERIFY(!windowCopy(later).skipped);
    }

    // A disk without room for the database and a margin: refused before anything
    // is written, with both figures; the earlier copy and the record as they were.
    void aTargetTooSmallIsRefusedBeforeCopying()
    {
        QVERIFY(windowCopy(now.addDays(-1)).ok);
        const auto before = t->app->backupRecord().last();
        const QStringList filesBefore = entriesOf(root());
        QString asked;
        admin::setFreeSpaceProbe([&](const QString& folder) {
            asked = folder;
            return qint64(5) << 20;
        });
        const auto run = windowCopy(now);
        QVERIFY(!run.ok);
        QVERIFY2(run.error.contains(u"约需 16."_s) && run.error.contains(u"只剩 5.0 MB"_s), qPrintable(run.error));
        QVERIFY2(run.error.contains(u"原有的备份文件和备份记录没有改动"_s), qPrintable(run.error));
        QCOMPARE(asked, admin::dayFolder(folder(), now.date()));
        QCOMPARE(entriesOf(root()), filesBefore);
        QCOMPARE(t->app->backupRecord().last()->time, before->time);

        // Room enough: the same copy goes ahead.
        admin::setFreeSpaceProbe([](const QString&) { return qint64(1) << 30; });
        QVERIFY2(windowCopy(now).ok, "");
    }

    void theRoomNeededIsTheDataAndAMargin_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("fits");
        const qint64 mb = qint64(1) << 20;
        QTest::newRow("small file, 16 MiB margin") << mb << 17 * mb << true;
        QTest::newRow("small file, short of the margin") << mb << 17 * mb - 1 << false;
        QTest::newRow("1 GiB, a tenth more") << 1024 * mb << 1127 * mb << true;
        QTest::newRow("1 GiB, only the file") << 1024 * mb << 1024 * mb << false;
        QTest::newRow("free space unknown") << mb << qint64(-1) << true;
    }
    void theRoomNeededIsTheDataAndAMargin()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, free);
        QFETCH(bool, fits);
        admin::setFreeSpaceProbe([free](const QString&) { return free; });
        QString error;
        QCOMPARE(admin::roomFor(u"/备份"_s, bytes, &error), fits);
        QCOMPARE(error.isEmpty(), fits);
    }

    // The day copy goes to the second place too, same layout, and the kept set
    // applies there; the status line tells when.
    void theSecondPlaceGetsEachCopy()
    {
        QVERIFY(QDir().mkpath(second()));
        admin::settings::setSecondFolder(second());
        // Old copies there, of which the rule keeps the year's last, and something of
        // the user's.
        for (const QString& old : { u"20240105"_s, u"20240110"_s }) {
            QVERIFY(QDir().mkpath(second() + u'/' + old));
            QVERIFY(QFile::copy(t->dbPath(), second() + u'/' + old + u"/trfp.mdb"_s));
        }
        writeFile(second() + u"/照片.zip"_s, "zip");

        const auto run = windowCopy(now);
        QVERIFY2(run.ok && run.notice.isEmpty(), qPrintable(run.error + run.notice));
        const QString there = second() + u"/20261212/trfp.mdb"_s;
        QCOMPARE(
            testing::fileSha256(there), testing::fileSha256(admin::dayFolder(folder(), now.date()) + u"/trfp.mdb"_s));
        QCOMPARE(testing::sqlite3Tool(there, u"select 名称 from cust_sp"_s), u"迈腾"_s);
        QCOMPARE(entriesOf(second()), (QStringList { u"20240110"_s, u"20261212"_s, u"照片.zip"_s }));
        QCOMPARE(entriesOf(second() + u"/20261212"_s), QStringList { u"trfp.mdb"_s });
        QCOMPARE(admin::settings::secondCopyTime(), now);
        QCOMPARE(admin::secondPlaceLine(now.addDays(7)).stale, false);
        QCOMPARE(admin::secondPlaceLine(now.addDays(8)).stale, true);
    }

    // The disk is not plugged in: the day copy is made, the close goes on, and the
    // missing place is told once. Plugged in by the next close, it gets the copy it
    // missed although nothing changed.
    void aMissingSecondPlaceIsToldAndTheCopyGoesOn()
    {
        admin::settings::setSecondFolder(second());
        auto run = closeCopy(now);
        QVERIFY(run.ok);
        QVERIFY(QFileInfo::exists(admin::dayFolder(folder(), now.date()) + u"/trfp.mdb"_s));
        QCOMPARE(run.notice.count(QDir::toNativeSeparators(second())), 1);
        QVERIFY2(run.notice.contains(u"找不到第二备份位置"_s), qPrintable(run.notice));
        QVERIFY(!QFileInfo::exists(second()));
        QCOMPARE(admin::secondPlaceLine(now).text, u"第二备份位置：还没有备份"_s);
        QVERIFY(admin::secondPlaceLine(now).stale);

        QVERIFY(QDir().mkpath(second()));
        run = closeCopy(now.addSecs(3600));
        QVERIFY(run.ok && run.skipped);
        QVERIFY2(run.notice.isEmpty(), qPrintable(run.notice));
        QVERIFY(QFileInfo::exists(second() + u"/20261212/trfp.mdb"_s));
        QCOMPARE(admin::secondPlaceLine(now).text, u"第二备份位置：2026-12-12 19:00"_s);
    }

    void secondPlaceLine_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QDateTime>("reached");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stale");
        const QDateTime at(QDate(2026, 12, 12), QTime(18, 0));
        QTest::newRow("no second place") << QString() << QDateTime() << QString() << false;
        QTest::newRow("never reached") << u"/媒体/U盘"_s << QDateTime() << u"第二备份位置：还没有备份"_s << true;
        QTest::newRow("yesterday") << u"/媒体/U盘"_s << at.addDays(-1) << u"第二备份位置：2026-12-11 18:00"_s << false;
        QTest::newRow("just 7 days") << u"/媒体/U盘"_s << at.addDays(-7) << u"第二备份位置：2026-12-05 18:00"_s
                                     << false;
        QTest::newRow("over 7 days") << u"/媒体/U盘"_s << at.addDays(-7).addSecs(-60)
                                     << u"第二备份位置：2026-12-05 17:59"_s << true;
    }
    void secondPlaceLine()
    {
        QFETCH(QString, folder);
        QFETCH(QDateTime, reached);
        QFETCH(QString, text);
        QFETCH(bool, stale);
        admin::settings::setSecondFolder(folder);
        admin::settings::setSecondCopy(reached, u"/x/trfp.mdb"_s);
        const auto line = admin::secondPlaceLine(QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
        QCOMPARE(line.text, text);
        QCOMPARE(line.stale, stale);
    }

    // The window: the numbers and the second place are kept for this computer, and
    // it shows what is kept and the space it takes.
    void theWindowKeepsTheSettingsAndShowsTheSpace()
    {
        admin::BackupDialog d(t->app->connection(), t->app->backupRecord(), folder());
        d.setClock([this] { return now; });
        d.show();
        QCOMPARE(d.keepDaysBox()->value(), 30);
        QCOMPARE(d.keepMonthsBox()->value(), 24);
        QCOMPARE(d.keptLabel()->text(), u"现有备份：没有"_s);
        d.keepDaysBox()->setValue(10);
        d.keepMonthsBox()->setValue(6);
        QVERIFY(QDir().mkpath(second()));
        dialogs->dirs.enqueue(second());
        d.secondChooseButton()->click();
        QCOMPARE(dialogs->lastShown().caption, u"选择第二备份位置"_s);
        QCOMPARE(admin::settings::keepRule(), (admin::KeepRule { 10, 6 }));
        QCOMPARE(admin::settings::secondFolder(), second());

        QVERIFY(d.backUp());
        const qint64 bytes = QFileInfo(admin::dayFolder(folder(), now.date()) + u"/trfp.mdb"_s).size();
        QCOMPARE(d.keptLabel()->text(), u"现有备份 1 份（2026-12-12 至 2026-12-12），共占 "_s + admin::sizeText(bytes));
        QVERIFY(QFileInfo::exists(second() + u"/20261212/trfp.mdb"_s));

        // Cancel keeps the second place.
        d.secondChooseButton()->click();
        QCOMPARE(d.secondFolderEdit()->text(), QDir::toNativeSeparators(second()));
        // Emptied: no second place.
        d.secondFolderEdit()->clear();
        emit d.secondFolderEdit()->editingFinished();
        QVERIFY(admin::settings::secondFolder().isEmpty());
    }
};

QTEST_MAIN(TestBackupKeep)
#include "test_backupkeep.moc"
