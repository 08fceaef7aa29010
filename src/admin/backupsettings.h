#pragma once
// What the backups keep on this computer (QSettings): how many copies stay, the
// second place, and which copy was made last, so that a close with nothing
// changed makes none.
#include <QDateTime>
#include <QString>

namespace admin {

// Every day copy of the last `days` days stays, the last copy of each month for
// `months` months, and the last of each year before that.
struct KeepRule {
    int days = 30;
    int months = 24;
    bool operator==(const KeepRule&) const = default;
};

namespace settings {

KeepRule keepRule();
void setKeepRule(const KeepRule& rule);

// The second folder every new copy goes to as well; empty: none.
QString secondFolder();
void setSecondFolder(const QString& folder);

// The last copy of the database at `place` (DatabasePlace::tip): the change mark of
// the data it holds and its file.
struct LastCopy {
    QString mark;
    QString file;
};
LastCopy lastCopy(const QString& place);
void setLastCopy(const QString& place, const LastCopy& copy);

// When a copy last reached the second place, and which copy it was.
QDateTime secondCopyTime();
QString secondCopyOf();
void setSecondCopy(const QDateTime& when, const QString& copyOf);

} // namespace settings
} // namespace admin
