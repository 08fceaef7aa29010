/*
 * Decides which dated copy folders under a backup root stay, and removes the rest. dayCopies finds
 * the yyyymmdd folders that hold the program's file and sums their sizes, keptDays picks the days
 * the rule keeps, and keepSet removes the others. A folder is removed only when holdsOnlyOurCopy
 * confirms it holds nothing but the program's own files. keptText and sizeText describe the copies
 * for the window.
 */
#include "backupkeep.h"

#include "data/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// The months are numbered in one run across years: December 2025 gives 24311 and January 2026
// gives 24312, so a range of months is plain subtraction.
int monthNumber(const QDate& d)
{
    return d.year() * 12 + d.month() - 1;
}

// The program's copy and what its copying may leave: the copy's temporary file and
// a journal SQLite keeps beside either.
bool isOurFileName(const QString& name)
{
    // This matches trfp.mdb or trfp.mdb.part, each optionally followed by -journal, -wal or -shm.
    static const QRegularExpression ours(u"^trfp\\.mdb(\\.part)?(-journal|-wal|-shm)?$"_s);
    return ours.match(name).hasMatch();
}

QFileInfoList entriesOf(const QString& folder)
{
    // Hidden and system entries are listed too, so holdsOnlyOurCopy sees them and refuses a folder
    // that holds them.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

std::optional<QDate> dayOfName(const QString& name)
{
    // The name must be eight digits and also a real date: 20261332 passes the pattern but fails
    // isValid.
    static const QRegularExpression digits(u"^\\d{8}$"_s);
    if (!digits.match(name).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(name, u"yyyyMMdd"_s);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QSet<QDate> keptDays(const QList<QDate>& days, const QDate& today, const KeepRule& rule)
{
    // Take today 2026-12-12 with days 7 and months 3: firstDay is 2026-12-06 and firstMonth is
    // October 2026.
    const QDate firstDay = today.addDays(-(rule.days - 1));
    const int firstMonth = monthNumber(today) - (rule.months - 1);
    QMap<int, QDate> lastOfMonth;
    QMap<int, QDate> lastOfYear;
    QSet<QDate> kept;
    for (const QDate& d : days) {
        if (d >= firstDay)
            kept.insert(d);
        // For a new key, value() gives a default QDate, which is invalid and compares below every
        // valid date, so std::max replaces it with d.
        lastOfMonth[monthNumber(d)] = std::max(lastOfMonth.value(monthNumber(d)), d);
        lastOfYear[d.year()] = std::max(lastOfYear.value(d.year()), d);
    }
    // The last copy of a month or a year is the last of all of it, wherever that falls.
    for (auto it = lastOfMonth.cbegin(); it != lastOfMonth.cend(); ++it)
        if (it.key() >= firstMonth)
            kept.insert(it.value());
    // Every year's last copy is kept whatever its age, the current year's included.
    for (const QDate& d : std::as_const(lastOfYear))
        kept.insert(d);
    return kept;
}

QList<DayCopy> dayCopies(const QString& root)
{
    QList<DayCopy> out;
    const QFileInfo rootInfo(root);
    // A missing root, or a root that is a file, gives an empty list.
    if (!rootInfo.isDir())
        return out;
    for (const QFileInfo& e : entriesOf(root)) {
        // Linked folders are skipped, so nothing outside the root is counted or removed.
        if (e.isSymLink() || !e.isDir())
            continue;
        const auto day = dayOfName(e.fileName());
        if (!day)
            continue;
        const QFileInfo copy(QDir(e.filePath()).filePath(data::Connection::fileName()));
        // A dated folder without a plain file by the connection's name is not a day copy, so it is
        // neither counted nor removed.
        if (copy.isSymLink() || !copy.isFile())
            continue;
        DayCopy c { *day, e.filePath(), 0 };
        // Only the files directly in the folder are summed; subfolders add nothing.
        for (const QFileInfo& f : entriesOf(e.filePath()))
            if (f.isFile() && !f.isSymLink())
                c.bytes += f.size();
        out << c;
    }
    std::sort(out.begin(), out.end(), [](const DayCopy& a, const DayCopy& b) { return a.day < b.day; });
    return out;
}

bool holdsOnlyOurCopy(const QString& folder)
{
    bool copy = false;
    for (const QFileInfo& e : entriesOf(folder)) {
        if (e.isSymLink() || !e.isFile() || !isOurFileName(e.fileName()))
            return false;
        // The other listed names are only leftovers; the folder must also hold the copy itself.
        copy = copy || e.fileName() == data::Connection::fileName();
    }
    if (!copy)
        return false;
    // The tables and columns only: a copy about to go needs no look at every page.
    QString why;
    // Any result other than Opened keeps the folder.
    return data::Connection::verifyFile(QDir(folder).filePath(data::Connection::fileName()), &why, {}, false)
        == data::Connection::Result::Opened;
}

KeepOutcome keepSet(const QString& root, const QDate& today, const KeepRule& rule)
{
    KeepOutcome out;
    const QList<DayCopy> copies = dayCopies(root);
    QList<QDate> days;
    for (const auto& c : copies)
        days << c.day;
    const QSet<QDate> kept = keptDays(days, today, rule);
    for (const auto& c : copies) {
        // A folder is skipped when the rule keeps its day or when it holds anything that is not
        // the program's own.
        if (kept.contains(c.day) || !holdsOnlyOurCopy(c.folder))
            continue;
        // File by file, then the folder once empty: never more than was looked at.
        QString why;
        for (const QFileInfo& e : entriesOf(c.folder)) {
            QFile f(e.filePath());
            // Only the first error is kept, and the other files are still removed.
            if (!f.remove() && why.isEmpty())
                why = f.errorString();
        }
        // rmdir runs only when every file went; it fails if anything is still inside.
        if (why.isEmpty() && !QDir().rmdir(c.folder))
            why = u"文件夹无法删除"_s;
        if (why.isEmpty())
            out.removed << c.folder;
        else
            out.failed << QDir::toNativeSeparators(c.folder) + u"（"_s + why + u"）"_s;
    }
    return out;
}

QString sizeText(qint64 bytes)
{
    const double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
    // For example, 1.5 GiB gives "1.5 GB", 150 MiB gives "150 MB" and 5 MiB gives "5.0 MB".
    if (bytes >= gb)
        return QString::number(bytes / gb, 'f', 1) + u" GB"_s;
    if (bytes >= mb)
        return QString::number(bytes / mb, 'f', bytes >= 100 * mb ? 0 : 1) + u" MB"_s;
    // Kilobytes round up with a floor of 1: 0 bytes gives "1 KB" and 1025 bytes gives "2 KB".
    return QString::number(std::max<qint64>(1, (bytes + 1023) / 1024)) + u" KB"_s;
}

QString keptText(const QString& root)
{
    const QList<DayCopy> copies = dayCopies(root);
    if (copies.isEmpty())
        return u"现有备份：没有"_s;
    qint64 bytes = 0;
    for (const auto& c : copies)
        bytes += c.bytes;
    // dayCopies sorts oldest first, so the first and last entries give the range of dates.
    const QString first = copies.first().day.toString(u"yyyy-MM-dd"_s);
    const QString last = copies.last().day.toString(u"yyyy-MM-dd"_s);
    return u"现有备份 %1 份（%2 至 %3），共占 %4"_s.arg(copies.size()).arg(first, last, sizeText(bytes));
}

} // namespace admin
