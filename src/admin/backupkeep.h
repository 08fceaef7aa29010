#pragma once
// The kept set of day copies: which folders yyyymmdd under a backup folder stay
// after a new copy, and removing the others when they hold nothing but the
// program's copy.
#include "backupsettings.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

namespace admin {

// The days of `days` (the names of day copies) that stay on `today`: every one of
// the last rule.days days (and any later, should the clock have gone back), the
// last of each of the last rule.months months, and of the older ones the last of
// each year.
QSet<QDate> keptDays(const QList<QDate>& days, const QDate& today, const KeepRule& rule);

// A folder yyyymmdd directly under a backup folder that holds a trfp.mdb.
struct DayCopy {
    QDate day;
    QString folder;
    qint64 bytes = 0; // every file in the folder
};
// The day a day folder's name (yyyyMMdd, eight digits) stands for; none for any
// other name.
std::optional<QDate> dayOfName(const QString& name);

// The day copies under `root`, oldest first. Links are not followed.
QList<DayCopy> dayCopies(const QString& root);

// Whether `folder` holds nothing but a copy the program made: a trfp.mdb that
// opens as the program's database, and the leftovers of the program's own copying
// (trfp.mdb.part, a journal); no link, no folder, no other file.
bool holdsOnlyOurCopy(const QString& folder);

struct KeepOutcome {
    QStringList removed; // folders
    QStringList failed; // folders that could not be removed, with the reason
};
// Removes the day copies under `root` that the rule does not keep and that hold
// nothing but the program's copy; everything else under `root` stays.
KeepOutcome keepSet(const QString& root, const QDate& today, const KeepRule& rule);

// "1.5 GB", "320 MB", "12 KB".
QString sizeText(qint64 bytes);
// What the copies under `root` are and the space they take, for the window:
// "现有备份 12 份（2024-12-31 至 2026-12-12），共占 1.5 GB".
QString keptText(const QString& root);

} // namespace admin
