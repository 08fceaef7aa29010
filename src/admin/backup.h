#pragma once
// Copies of the database into dated backup folders, the backup record `bktime`, and
// putting a copy back in place of the live database.
#include "data/databaseops.h"

#include <QDateTime>
#include <QString>

namespace data {
class AppData;
class BackupRecordStore;
class Connection;
} // namespace data

namespace admin {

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

// Copies the database into the folder, then records the time and folder in the
// backup record. False, with the reason, when either fails; a failed copy leaves
// an earlier copy and the record as they were.
bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error, CopyProgress* progress = nullptr);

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
