#pragma once
// The one writer of a new database file of this program (trfp.mdb): every table of
// the schema made under a temporary name beside the target, the rows inserted table
// by table in one transaction, the file checked (every page, every table holding
// the rows given), forced to the disk and renamed over the target in one step. On
// any failure, or when the writer goes before finish(), nothing of it is left and
// the target is as it was. The rows may come from anywhere: the earlier program's
// file, a database server, another file of this program.
#include "engine.h"
#include "schema.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>

namespace data {

class ProgramFileWriter {
public:
    // `target`: where the finished file goes (its folder must exist). The file is
    // built in a folder named `tempPrefix`-XXXXXX beside it. `where` names the file
    // in failure texts ("备份文件：…"), between the sentence and the detail line.
    explicit ProgramFileWriter(
        const QString& target, const QString& tempPrefix = QStringLiteral(".trfp-new"), const QString& where = {});
    ~ProgramFileWriter();
    ProgramFileWriter(const ProgramFileWriter&) = delete;
    ProgramFileWriter& operator=(const ProgramFileWriter&) = delete;

    // Makes the new file with every table and index of the schema and no rows.
    bool create();
    // The rows that follow go to `table` (a table of tables()), one value per column
    // in the schema's order.
    bool startTable(const TableDef& table);
    // One row: Null, text, whole numbers, doubles, bytes as they are (empty text and
    // empty bytes stay apart from Null).
    bool insert(std::span<const QVariant> row);
    // The same from cells (text as UTF-8), which point into the caller's memory.
    bool insert(std::span<const Cell> row);
    // Rows inserted into `table` so far.
    qint64 rowsOf(const QString& table) const;
    // New rows of `table` (one with an AutoNumber key) get keys past `key` even when
    // no row of that key is there: keys the source gave out once are not given again.
    bool keepKeysPast(const TableDef& table, qint64 key);
    // After the rows of a source of layout `sourceLayout`: the rows the later layout
    // steps add (option categories) where the source has none of that key.
    bool addLayoutRows(int sourceLayout);
    // Commits, checks, syncs and renames the file over the target.
    bool finish();

    // Why the last call failed, in Chinese for the user.
    QString lastError() const { return m_error; }
    // The engine's own text of that failure (may be empty).
    QString engineText() const { return m_engineText; }
    // Whether insert() failed because the row breaks a rule of the table (a text
    // longer than its column): the row's fault, not the disk's.
    bool refused() const { return m_refused; }

private:
    struct Handle;
    bool failFromEngine();
    bool step();
    bool fail(const QString& text);
    void discard();

    QString m_target;
    QString m_tempPrefix;
    QString m_where;
    std::unique_ptr<Handle> m_h;
    QString m_error;
    QString m_engineText;
    bool m_refused = false;
};

// A file of this program read, never written, in one read transaction: the rows a
// restore takes from a backup, through the seam's statements (engine()).
class ProgramFileReader {
public:
    ProgramFileReader();
    ~ProgramFileReader();
    ProgramFileReader(const ProgramFileReader&) = delete;
    ProgramFileReader& operator=(const ProgramFileReader&) = delete;

    // False with lastError() when the file does not open or read.
    bool open(const QString& path);
    // The file's layout (schema.h), by its user_version.
    int layout();
    Engine& engine();
    QString lastError() const { return m_error; }

private:
    struct Handle;
    std::unique_ptr<Handle> m_h;
    QString m_error;
};

// A new file of this program at `target` holding the rows of the program's tables
// in `source` (a file of this program, checked before) and nothing else of it: no
// trigger, view, index or table the program does not make, no column it does not
// know; the key counters past the keys `source` gave out. A source of an older
// layout gives its rows with the later columns empty, and the rows later layouts add. Built as ProgramFileWriter
// builds (`tempPrefix`, `where`); `tick` is called now and then. The source is only
// read, and closed before the new file takes the target's name. False with the
// reason in Chinese.
bool copyProgramRows(const QString& source, const QString& target, const QString& tempPrefix, const QString& where,
    const std::function<void()>& tick, QString* error);

} // namespace data
