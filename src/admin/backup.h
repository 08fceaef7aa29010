#pragma once
// Copies of the database into dated backup folders, and the backup record `bktime`.
#include <QDateTime>
#include <QString>

namespace data {
class Connection;
class Query;
}

namespace admin {

// <program folder>/数据备份/yyyymmdd, without a trailing separator.
QString dayFolder(const QString& programFolder, const QDate& day);
// Makes the backup root and the day folder when missing; false when it cannot.
bool makeDayFolder(const QString& folder);

// A consistent copy of the live database into <folder>/trfp.mdb, replacing an earlier
// copy only once the new one is complete.
bool copyDatabase(data::Connection& cnn, const QString& folder, QString* error);

// Writes the time and folder of a backup into the first row of bktime (a new row when
// the table is empty), through `q`.
bool recordBackup(data::Query& q, const QDateTime& when, const QString& folder);

} // namespace admin
