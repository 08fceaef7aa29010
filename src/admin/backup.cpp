/*
 * Backs up, copies out and restores the program's database. backUp checks the target with
 * targetReady, writes the backup record, then copies through the connection, undoing the record if
 * the copy fails. backUpAndKeep adds skipping an unchanged database, pruning old day folders and
 * sending the copy to a second place. restoreDatabase converts a legacy file when needed and hands
 * the replacement to AppData. A CopyingGuard is held around each copy and restore and updates the
 * shared counter that isCopying() reads; a free-space probe, once set, replaces the disk query
 * wherever room is checked.
 */
#include "backup.h"
#include "backupkeep.h"
#include "backupsettings.h"

#include "data/appdata.h"
#include "data/backuprecordstore.h"
#include "data/connection.h"
#include "data/filesafety.h"
#include "data/values.h"
#include "legacy/jetimport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <optional>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// The number of live CopyingGuard objects. Nested guards add up, and isCopying() stays true until
// the last one is gone.
int g_copying = 0;
// Empty unless setFreeSpaceProbe() set one; every free-space figure then comes from it.
FreeSpaceProbe g_freeSpace;

// Free bytes at folder, or -1 when the disk cannot be queried; roomFor() lets -1 pass.
qint64 freeBytes(const QString& folder)
{
    if (g_freeSpace)
        return g_freeSpace(folder);
    const QStorageInfo disk(folder);
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

// Progress reporting is optional; a null pointer skips it.
void begin(CopyProgress* p, const QString& what, qint64 bytes)
{
    if (p)
        p->begin(what, bytes);
}

} // namespace

CopyingGuard::CopyingGuard()
{
    ++g_copying;
}

CopyingGuard::~CopyingGuard()
{
    --g_copying;
}

bool isCopying()
{
    return g_copying > 0;
}

QString backupRoot(const QString& programFolder)
{
    // cleanPath removes doubled separators and "." parts, so one program folder always yields the
    // same root string.
    return QDir::cleanPath(QDir(programFolder).filePath(u"数据备份"_s));
}

QString dayFolder(const QString& programFolder, const QDate& day)
{
    // One folder per day, named yyyyMMdd, under the backup root.
    return QDir(backupRoot(programFolder)).filePath(day.toString(u"yyyyMMdd"_s));
}

void setFreeSpaceProbe(FreeSpaceProbe probe)
{
    g_freeSpace = std::move(probe);
}

bool roomFor(const QString& folder, qint64 bytes, QString* error)
{
    // An unknown size, given as a negative number, never blocks a copy; neither does an unknown
    // free figure below.
    if (bytes < 0)
        return true;
    // The margin is a tenth of the data but at least 16 MiB. 50 MiB of data needs 66 MiB, and 1
    // GiB needs about 1.1 GiB.
    const qint64 need = bytes + std::max<qint64>(bytes / 10, qint64(16) << 20);
    const qint64 free = freeBytes(folder);
    if (free < 0 || free >= need)
        return true;
    if (error)
        *error = u"“%1”所在的磁盘空间不够：这份备份约需 %2（数据 %3 另加余量），那里只剩 %4。"_s.arg(
            QDir::toNativeSeparators(folder), sizeText(need), sizeText(bytes), sizeText(free));
    return false;
}

bool makeDayFolder(const QString& folder)
{
    return data::makeFolder(folder);
}

int progressMaximum(qint64 bytes)
{
    // The number of blocks in the copy plus two, capped at INT_MAX so that it fits a progress
    // bar's range.
    return int(std::min<qint64>(bytes / data::Connection::kBlockSize + 2, std::numeric_limits<int>::max()));
}

QString backupTimeText(const QString& stored)
{
    // Text that does not parse as a date and time is returned unchanged; otherwise the Chinese
    // short weekday name is appended.
    const auto when = data::parseDateTime(stored);
    if (!when)
        return stored;
    return stored + u' ' + QLocale(QLocale::Chinese, QLocale::China).toString(when->date(), u"ddd"_s);
}

namespace {

// What can be told before anything is written: the folder made, not the live file
// itself, room enough. A folder made here and refused is taken away again.
bool targetReady(data::Connection& connection, const QString& folder, QString* error)
{
    // Remembered so that only a folder this call created is removed after a refusal; rmdir also
    // leaves any folder that is not empty.
    const bool folderBefore = QFileInfo::exists(folder);
    if (!makeDayFolder(folder)) {
        if (error)
            *error
                = u"无法创建备份文件夹“%1”，请检查它所在的文件夹是否允许写入。"_s.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QString target = QDir(folder).filePath(data::Connection::fileName());
    bool ok = true;
    // Copied over the live file, the copy would replace the database under its own
    // connection (the file's own backup refuses it too, in the same words).
    if (connection.engine().sqlite() && data::Connection::sameFile(target, connection.path())) {
        if (error)
            *error = u"“%1”就是正在使用的数据库，不能把备份保存在这里。请选择别的文件夹。"_s.arg(
                QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()));
        ok = false;
    }
    // Measured before anything is written: a copy that cannot fit is not begun.
    else if (!roomFor(folder, connection.copyBytes(), error))
        ok = false;
    if (!ok && !folderBefore)
        QDir().rmdir(folder);
    return ok;
}

// The copy itself, once targetReady() has said yes.
bool copyInto(data::Connection& connection, const QString& folder, QString* error, CopyProgress* progress)
{
    // The guard covers the copy itself, not the checks before it.
    CopyingGuard copying;
    return connection.backUp(QDir(folder).filePath(data::Connection::fileName()), progress, error);
}

} // namespace

bool copyDatabase(data::Connection& connection, const QString& folder, QString* error, CopyProgress* progress)
{
    // Short-circuits, so nothing is copied when the checks fail.
    return targetReady(connection, folder, error) && copyInto(connection, folder, error, progress);
}

bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error, CopyProgress* progress)
{
    // The record is written first, so that the copy holds it and the change mark
    // read next is the one of the data copied. A read-only database keeps its old
    // record: the copy is what counts.
    if (!targetReady(connection, folder, error)) {
        if (error)
            *error += u"\n原有的备份文件和备份记录没有改动。"_s;
        return false;
    }
    // Kept so that a failed copy can put the previous record back.
    const auto before = record.last();
    QString recordError;
    // On a read-only connection nothing is recorded and recordError stays empty.
    const bool recorded = !connection.isReadOnly() && record.record(when, folder);
    if (!connection.isReadOnly() && !recorded)
        recordError = record.lastError();
    QString mark;
    // A mark that cannot be read is stored empty, and backUpAndKeep never treats an empty mark as
    // unchanged.
    if (!connection.changeMark(&mark, nullptr))
        mark.clear();
    if (!copyInto(connection, folder, error, progress)) {
        // Only a record written by this call is undone.
        if (recorded)
            record.put(before);
        if (error)
            *error += u"\n原有的备份文件和备份记录没有改动。"_s;
        return false;
    }
    // Stores the mark and the copy's absolute path for this database's place, which is what the
    // Skip test in backUpAndKeep compares against.
    settings::setLastCopy(
        connection.place().tip, { mark, QDir(folder).absoluteFilePath(data::Connection::fileName()) });
    // The copy and the last-copy setting stay in place. Only the record failed, and this message
    // replaces any earlier error text.
    if (!recordError.isEmpty()) {
        if (error)
            *error = u"备份文件已经写好，但备份记录没有写入：\n"_s + recordError;
        return false;
    }
    return true;
}

namespace {

// The day copy `copyFile` (checked first) into <second>/<day>/trfp.mdb, written
// beside under a temporary name and put in place in one step, then the kept set
// there. False with the reason.
bool copyToSecondPlace(const QString& copyFile, const QString& second, const QString& day, const QDate& today,
    const KeepRule& rule, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString shownSecond = QDir::toNativeSeparators(second);
    // A second place that is missing ends the call here, before anything is written.
    if (!QFileInfo(second).isDir())
        return fail(
            u"找不到第二备份位置“%1”（移动硬盘没有接上，或网络上的文件夹没有连上？），备份没有复制到那里。"_s.arg(
                shownSecond));
    QString why;
    // The day copy is opened first, so a file that does not open as a database is not carried
    // over.
    if (data::Connection::verifyFile(copyFile, &why, {}, false) != data::Connection::Result::Opened)
        return fail(u"备份文件“%1”无法打开，没有复制到第二备份位置。%2"_s.arg(QDir::toNativeSeparators(copyFile), why));
    const QString folder = QDir(second).filePath(day);
    if (!data::makeFolder(folder, &why))
        return fail(u"无法在第二备份位置创建文件夹“%1”（%2）。"_s.arg(QDir::toNativeSeparators(folder), why));
    // Measured from the source file; the same figure checks the finished copy below.
    const qint64 bytes = QFileInfo(copyFile).size();
    if (!roomFor(folder, bytes, &why))
        return fail(why + u"备份没有复制到第二备份位置。"_s);
    const QString target = QDir(folder).filePath(data::Connection::fileName());
    // Data goes to target + ".part", and target itself is replaced only in the commit() step.
    data::SafeFileWrite out(target, target + u".part"_s);
    if (!out.open())
        return fail(out.error());
    // A copy of the wrong length counts as failed even when copyInBlocks reported no reason, and
    // that case gets its own message.
    if (!data::copyInBlocks(copyFile, out.tempPath(), data::Connection::kBlockSize, {}, &why)
        || QFileInfo(out.tempPath()).size() != bytes) {
        out.fail(why.isEmpty() ? u"复制的字节数不对"_s : why);
        return fail(out.error());
    }
    if (!out.commit())
        return fail(out.error());
    // Old day folders in the second place are pruned only after the new copy is in place.
    const KeepOutcome kept = keepSet(second, today, rule);
    if (!kept.failed.isEmpty())
        return fail(u"第二备份位置中这些过期的备份无法删除：\n"_s + kept.failed.join(u'\n'));
    return true;
}

// A copy that sits in a folder named like a day keeps that name in the second place; a copy in any
// other folder takes today's date.
QString dayNameOf(const QString& folder, const QDate& today)
{
    const QString name = QFileInfo(folder).fileName();
    return dayOfName(name) ? name : today.toString(u"yyyyMMdd"_s);
}

void sendToSecondPlace(BackupRun& run, const QString& copyFile, const QDateTime& when)
{
    // With no second place set there is no copy and no notice.
    const QString second = settings::secondFolder();
    if (second.isEmpty())
        return;
    QString why;
    // Only a successful copy is remembered, so backUpAndKeep can later tell whether the second
    // place holds the last copy. A failure is added to the notice on a line of its own and leaves
    // run.ok untouched.
    if (copyToSecondPlace(copyFile, second, dayNameOf(QFileInfo(copyFile).path(), when.date()), when.date(),
            settings::keepRule(), &why))
        settings::setSecondCopy(when, copyFile);
    else
        run.notice += (run.notice.isEmpty() ? QString() : u"\n"_s) + why;
}

} // namespace

BackupRun backUpAndKeep(data::Connection& connection, data::BackupRecordStore& record, const QString& programFolder,
    const QString& folder, const QDateTime& when, WhenUnchanged unchanged, CopyProgress* progress)
{
    BackupRun run;
    if (unchanged == WhenUnchanged::Skip) {
        const auto last = settings::lastCopy(connection.place().tip);
        QString mark;
        // The skip needs a readable, non-empty mark that equals the last copy's mark, and that
        // copy's file must still exist; anything else falls through to a full backup.
        if (connection.changeMark(&mark, nullptr) && !mark.isEmpty() && mark == last.mark
            && QFileInfo(last.file).isFile()) {
            // Nothing new is written and no pruning happens.
            run.ok = run.skipped = true;
            // A second place that missed the last copy gets it now.
            if (!settings::secondFolder().isEmpty() && settings::secondCopyOf() != last.file)
                sendToSecondPlace(run, last.file, when);
            return run;
        }
    }
    // run.error carries backUp's reasons, and run.ok stays false.
    if (!backUp(connection, record, when, folder, &run.error, progress))
        return run;
    run.ok = true;
    // Pruning runs only after a successful copy, and its failures become a notice, not an error.
    const KeepOutcome kept = keepSet(backupRoot(programFolder), when.date(), settings::keepRule());
    if (!kept.failed.isEmpty())
        run.notice = u"这些过期的备份无法删除：\n"_s + kept.failed.join(u'\n');
    // Sent from the fresh copy's absolute path.
    sendToSecondPlace(run, QDir(folder).absoluteFilePath(data::Connection::fileName()), when);
    return run;
}

SecondPlaceLine secondPlaceLine(const QDateTime& now)
{
    const QString second = settings::secondFolder();
    if (second.isEmpty())
        return {};
    SecondPlaceLine line;
    line.tip = u"第二备份位置："_s + QDir::toNativeSeparators(second);
    const QDateTime last = settings::secondCopyTime();
    // A second place that has never received a copy counts as stale.
    if (!last.isValid()) {
        line.text = u"第二备份位置：还没有备份"_s;
        line.stale = true;
        return line;
    }
    line.text = u"第二备份位置：%1"_s.arg(last.toString(u"yyyy-MM-dd HH:mm"_s));
    // Stale when the last copy is more than seven days old. A copy made at 08:00 on day 1 is still
    // fresh at 08:00 on day 8 and is stale a minute later.
    line.stale = last < now.addDays(-7);
    return line;
}

QString safetyFolder(const QString& programFolder, const QDateTime& when)
{
    // The seconds in the name keep two restores on the same day apart.
    return QDir(backupRoot(programFolder)).filePath(u"恢复前-"_s + when.toString(u"yyyyMMdd-HHmmss"_s));
}

bool restoreDatabase(data::AppData& app, const QString& source, const QDateTime& when, QString* error, QString* keptAt,
    CopyProgress* progress)
{
    // The connection's text saying that nothing changed, appended to every early failure.
    const QString unchanged = app.connection().unchangedText();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Nothing opens what is not a regular file: a FIFO would block the program.
    if (const QString notAFile = data::Connection::notAFileText(source); !notAFile.isEmpty())
        return fail(notAFile + u'\n' + unchanged);

    // Held for the whole restore, conversion included.
    CopyingGuard copying;
    const QString kept = safetyFolder(app.programFolder(), when);
    // As in targetReady, only a folder made by this call is removed afterwards.
    const bool keptBefore = QFileInfo::exists(kept);
    // A backup of the earlier Windows program is converted on the way, in a folder
    // of its own beside the kept copies that goes with everything in it.
    QString file = source;
    // Empty unless the source is a legacy file. The temporary folder, and the converted file in
    // it, go away when the function returns.
    std::optional<QTemporaryDir> converted;
    if (legacy::isJetFile(source)) {
        begin(progress, u"正在转换旧版程序的数据…"_s, 0);
        // The kept folder's parent, the backup root, also holds the conversion folder.
        const QString backups = QFileInfo(kept).absolutePath();
        if (!data::makeFolder(backups))
            return fail(u"无法创建文件夹“%1”，请检查它是否允许写入。"_s.arg(QDir::toNativeSeparators(backups)) + u'\n'
                + unchanged);
        converted.emplace(backups + u"/.trfp-restore-XXXXXX"_s);
        if (!converted->isValid())
            return fail(
                u"无法在文件夹“%1”中写入（%2）。"_s.arg(QDir::toNativeSeparators(backups), converted->errorString())
                + u'\n' + unchanged);
        file = converted->filePath(data::Connection::fileName());
        // Each import progress report advances the bar by one step, and returning true lets the
        // import go on.
        const auto done = legacy::importJet(source, file, [progress](const legacy::ImportProgress&) {
            if (progress)
                progress->step();
            return true;
        });
        if (!done.ok())
            return fail(done.error + u'\n' + unchanged);
    }

    QString why;
    const QString keptFile = QDir(kept).filePath(data::Connection::fileName());
    // keptFile is passed to AppData as the place for the safety copy of the current data.
    const bool ok = app.restoreFrom(file, keptFile, progress, &why);
    // keptAt is set on success; on failure it is set only when a safety file now exists in a
    // folder this call created.
    if (keptAt && (ok || (!keptBefore && QFileInfo::exists(keptFile))))
        *keptAt = kept;
    if (ok)
        return true;
    // A restore refused before the safety copy leaves no empty folder of its own behind.
    if (!keptBefore)
        QDir().rmdir(kept);
    return fail(why);
}

} // namespace admin
