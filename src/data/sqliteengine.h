#pragma once
// The SQLite engine behind the seam (engine.h), over a handle the connection
// opens and closes. What only SQLite does is here too: its schema counter and its
// LIKE run in memory over held text. The rows the handle writes are told as change
// notes (SQLite's update hook), and a new or closed handle as "everything changed".
#include "engine.h"

#include <sqlite3.h>

namespace data {

namespace detail {

// A statement of the C API that finalises itself (checks of the file, the
// importer and the backup, which are SQLite's own work).
struct Statement {
    sqlite3_stmt* st = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(st); }
};

// Readies a handle for the program's statements: the busy timeout, extended
// result codes and the program's NOCASE collation.
void setUpHandle(sqlite3* db, int busyTimeoutMs);

// Binds one value as its type: text as UTF-8 text, whole numbers, doubles, bytes.
int bindValue(sqlite3_stmt* st, int at, const QVariant& v);

} // namespace detail

class SqliteEngine : public Engine {
public:
    SqliteEngine() = default;
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    // The connection's handle, not owned; null while it is closed.
    void setHandle(sqlite3* db);
    sqlite3* handle() const { return m_db; }
    // Statements that would write are refused by exec() with `text`.
    void setReadOnly(bool readOnly, const QString& text)
    {
        m_readOnly = readOnly;
        m_readOnlyText = text;
    }

    bool isOpen() const override { return m_db != nullptr; }
    std::unique_ptr<Statement> prepare(const QString& sql) override;
    bool exec(const QString& sql) override;
    qint64 lastInsertKey() const override;
    qint64 changes() const override;
    bool begin() override;
    bool commit() override;
    bool rollback() override;
    bool inTransaction() const override;

    QString quoted(const QString& name) const override;
    // The rowid: the table's INTEGER PRIMARY KEY where it has one, and still there
    // in files of older versions that lack the hidden key column.
    QString keyColumn(const QString& table) const override;
    // Text columns are declared COLLATE NOCASE (the program's pinyin collation under
    // that name): the plain forms compare, match and order as the dialect says.
    QString textEquals(const QString& column, const QString& value) const override;
    QString likeNoCase(const QString& column, const QString& pattern) const override;
    QString orderBy(const QString& column, bool descending = false) const override;
    QString orderByText(const QString& column, bool descending = false) const override;
    QString groupKey(const QString& column) const override;
    QString firstByKey(const QString& column, const QString& key) const override;
    QString insertReturningKey(const QString& table) const override;
    SqliteEngine* sqlite() override { return this; }
    ChangeNotes* changeNotes() override { return &m_notes; }
    // A handle of its own on the same file, opened read-only; empty for a database
    // in memory.
    ReaderOpener readerOpener() const override;

    // The failure the handle holds now, kept as lastError(); always false.
    bool failFromHandle();
    // PRAGMA schema_version: changes with every change of a table's definition.
    int schemaVersion() const;
    // SQLite's LIKE (ASCII letters without case, no escape) over NUL-ended text.
    static bool like(const char* pattern, const char* text);
    // Whether the engine's LIKE reads bytes as text; built without it (as Debian's
    // is), bytes never match.
    static bool likeReadsBytes();

private:
    static void rowWritten(void* self, int op, const char* db, const char* table, sqlite3_int64 key);

    sqlite3* m_db = nullptr;
    bool m_ownsHandle = false; // a reader's: closed with the engine
    ChangeNotes m_notes;
    bool m_readOnly = false;
    QString m_readOnlyText;
};

} // namespace data
