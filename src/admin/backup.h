#pragma once
// Copies of the database into dated backup folders, and the backup record `bktime`.
#include <QDateTime>
#include <QString>

namespace data {
class BackupRecordStore;
class Connection;
} // namespace data

namespace admin {

// <program folder>/数据备份/yyyymmdd, without a trailing separator.
QString dayFolder(const QString& programFolder, const QDate& day);
// Makes the backup root and the day folder when missing; false when it cannot.
bool makeDayFolder(const QString& folder);

// A consistent copy of the live database into <folder>/trfp.mdb, replacing an earlier
// copy only once the new one is complete.
bool copyDatabase(data::Connection& connection, const QString& folder, QString* error);

// Copies the database into the folder, then records the time and folder in the
// backup record. False, with the reason, when either fails; a failed copy leaves
// an earlier copy and the record as they were.
bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error);

} // namespace admin
