#pragma once
// Copies of the database into dated backup folders, the backup record `bktime`, and
// putting a copy back in place of the live database.
#include "data/databaseops.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace data {
class AppData;
class BackupRecordStore;
class Connection;
} // namespace data

namespace admin {

// <program folder>/数据备份, the folder of the day copies.
QString backupRoot(const QString& programFolder);
// <program folder>/数据备份/yyyymmdd, without a trailing separator.
QString dayFolder(const QString& programFolder, const QDate& day);
// Makes the backup root and the day folder when missing; false when it cannot.
bool makeDayFolder(const QString& folder);

// The progress bar's maximum for a copy of `bytes`: one step when the copy starts
// and one for each 64 KiB block, the last one partly filled.
int progressMaximum(qint64 bytes);

// The stored backup time and its weekday ("2026-12-12 10:00:00 周六"); a text that
// does not read as a date and time is shown as stored.
QString backupTimeText(const QString& stored);

// What a copy tells while it runs.
using CopyProgress = data::CopyProgress;

// While one lives, a copy is under way: the program is not closed then.
class CopyingGuard {
public:
    CopyingGuard();
    ~CopyingGuard();
    CopyingGuard(const CopyingGuard&) = delete;
    CopyingGuard& operator=(const CopyingGuard&) = delete;
};
bool isCopying();

// A consistent copy of the live database into <folder>/trfp.mdb, replacing an
// earlier copy only once the new one is complete (the folder is made if missing):
// the connection's backup, on the file or on a server (Connection::backUp).
bool copyDatabase(
    data::Connection& connection, const QString& folder, QString* error, CopyProgress* progress = nullptr);

// Records the time and folder in the backup record, then copies the database into
// the folder (the copy holds its own record), and notes the copy and the change mark
// of the data it holds on this computer (settings::lastCopy). False, with the
// reason, when either fails; a failed copy leaves an earlier copy and the record as
// they were.
bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error, CopyProgress* progress = nullptr);

// The free bytes of the disk that holds `folder` (QStorageInfo); -1 when unknown.
// Tests put in their own.
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);
// Whether a copy of `bytes` fits in `folder` with room to spare (a tenth more, at
// least 16 MiB); false with both figures in `error`. An unknown size or free
// space is let through: the copy then tells its own failure.
bool roomFor(const QString& folder, qint64 bytes, QString* error);

// A copy with what follows it: the kept set under 数据备份, then the copy into the
// second place and the kept set there.
enum class WhenUnchanged {
    Copy, // the window: the user asked for a copy
    Skip, // at close: no copy when the data is as the last copy holds it
};
struct BackupRun {
    bool ok = false; // copied, or nothing to copy
    bool skipped = false; // the data was as the last copy holds it
    QString error; // why the copy failed
    // Why the second place did not get the copy (missing, full, not writable), or
    // copies of the kept set that could not be removed: told, never a failure.
    QString notice;
};
BackupRun backUpAndKeep(data::Connection& connection, data::BackupRecordStore& record, const QString& programFolder,
    const QString& folder, const QDateTime& when, WhenUnchanged unchanged, CopyProgress* progress = nullptr);

// The status bar's line about the second place; empty text when there is none.
// Stale when the last copy reached it more than 7 days ago, or never.
struct SecondPlaceLine {
    QString text;
    QString tip;
    bool stale = false;
};
SecondPlaceLine secondPlaceLine(const QDateTime& now);

// The folder that keeps the live database as it was before a restore:
// 数据备份/恢复前-yyyyMMdd-HHmmss.
QString safetyFolder(const QString& programFolder, const QDateTime& when);

// Puts the database file `source` (a copy of this program's, or the earlier
// program's database, converted first) in place of the data in use, the data as it
// is now kept in safetyFolder() first: the connection's restore (on a file the
// checked file renamed over trfp.mdb, on a server the rows loaded in one transaction,
// refused while another seat is connected). Any failure leaves the data as it was,
// open, and gives the reason. Pending edits must be stored or dropped before.
// `keptAt` gets the folder of the kept copy. The backup record is not touched.
bool restoreDatabase(data::AppData& app, const QString& source, const QDateTime& when, QString* error,
    QString* keptAt = nullptr, CopyProgress* progress = nullptr);

} // namespace admin
