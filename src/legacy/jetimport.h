#pragma once
// Converts the database of the earlier Windows program (a Jet 4 / Access 2000 file,
// also named trfp.mdb) into a new database of this program: every table of the
// schema, every live row of the eight tables the program knows with its keys,
// Null kept apart from empty text, values exact. No widgets: the caller shows the
// question, the progress and the outcome.
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace legacy {

// Whether the file starts like a Jet database (an Access .mdb of any version).
// Reads only the first bytes; false for a file that cannot be read.
bool isJetFile(const QString& path);

struct ImportProgress {
    QString table; // the table being copied ("cust_sp")
    QString title; // what it holds, for the user ("车辆")
    qint64 done = 0; // its rows copied so far
    qint64 total = 0; // its live rows
    int tableIndex = 0; // 0-based, of tableCount
    int tableCount = 0;
};
// Called when a table starts, every few hundred rows and when it ends. Returning
// false stops the conversion (Outcome::Cancelled; nothing is left behind).
using ProgressCallback = std::function<bool(const ImportProgress&)>;

enum class Outcome {
    Converted,
    NotJet, // not an Access file at all
    Foreign, // an Access file, but not of the earlier program (its tables are missing)
    Damaged, // the earlier program's file, but truncated or unreadable in part
    Failed, // the new file could not be written (rights, disk full)
    Cancelled,
};

struct TableCopied {
    QString table;
    qint64 rows = 0;
};

struct ImportResult {
    Outcome outcome = Outcome::Failed;
    QString error; // why not, in Chinese, for a message box; empty when converted
    QVector<TableCopied> tables; // rows copied per table, in the schema's order
    int passwordsHashed = 0; // passwords that were kept in the clear
    bool ok() const { return outcome == Outcome::Converted; }
};

// Reads `jetPath` (never writes to it) and writes the new database to `targetPath`.
// The new file is built in a temporary folder beside the target, checked
// (integrity, row counts equal to the rows read, the program's own open check),
// then renamed over the target in one step; on any failure nothing is left behind
// and an existing target is as it was. Target and source must be different files.
ImportResult importJet(const QString& jetPath, const QString& targetPath, const ProgressCallback& progress = {});

// Removes the temporary folders a conversion that was cut off (power cut, kill)
// left beside its target in `folder`. Only while no conversion runs there.
void removeLeftovers(const QString& folder);

// A Jet date (days since 1899-12-30, the fraction the time of day) in the stored
// form of this program: "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" when it has a time
// (rounded to the second). Nothing for a value outside the years 100 to 9999.
std::optional<QString> jetDateText(double days);

} // namespace legacy
