#pragma once
// The seam between the data layer and the database engine. The dataset, the
// stores and the statements of the lists and reports speak only to these two
// classes: an Engine prepares statements, runs transactions and tells the
// dialect apart; a Statement binds values, steps through rows and hands out
// cells. Failures carry a kind and the Chinese text of enginemessages.h.
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>

namespace data {

class SqliteEngine;
class DatabaseOps;

// The column of a row's version on engines whose tables carry one (the server): one
// more at every change of the row, so a save can tell whether another seat changed
// the row since it was read. Never shown: results leave it out of their columns.
inline QStringView rowVersionName()
{
    return u"_rowversion";
}

// What the program can do about a failure.
enum class ErrorKind {
    None,
    Locked, // someone else holds the data: wait and try again
    Conflict, // someone else changed the same rows meanwhile: reload, then try again
    ReadOnly, // the database may only be read
    Full, // disk or memory used up
    Gone, // no database (never opened, lost, file or folder missing)
    Other,
};

// One cell of the current row as the engine holds it; text and bytes point into
// the engine's memory and stay valid until the statement steps or is reset.
struct Cell {
    enum Type : char { Null, Integer, Real, Text, Bytes } type = Null;
    qint64 i = 0;
    double d = 0;
    const char* data = nullptr; // Text: UTF-8; Bytes: the bytes
    qsizetype size = 0;
};

// Rows the engine saw change: the keys (as keyColumn() names the rows) of one
// table, or any row of the table, or of every table when `table` is empty.
struct RowChanges {
    QByteArrayView table; // UTF-8, letter case as the engine has it
    std::span<const qint64> keys;
    bool whole = false; // any row may have changed: read everything again
    bool otherSeat = false; // written by another seat, not through this connection

    // Whether the note may concern `name` (letter case ignored).
    bool concerns(QByteArrayView name) const;
};

// Where an engine tells what changed. Listeners are told at once, possibly in the
// middle of a statement of their own connection: they only take note and run no
// statement while being told; the work follows (a timer, the next read).
class ChangeNotes : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void tell(const RowChanges& changes) { emit rowsChanged(changes); }

signals:
    void rowsChanged(const data::RowChanges& changes);
};

// A cell read as a whole number: text as its digits, a double cut, Null as 0.
qint64 integerOf(const Cell& c);

class Engine;

// Opens a second connection to the same data, for reading on another thread: it
// sees what is committed, refuses to write and tells no change notes. It belongs
// to the thread that opened it (one thread at a time). Null with `error` (Chinese)
// when it cannot be opened.
using ReaderOpener = std::function<std::unique_ptr<Engine>(QString* error)>;

class Statement {
public:
    virtual ~Statement() = default;

    // Parameters are numbered from 1, as they stand in the statement.
    virtual int parameterCount() const = 0;
    // The position of `:name` (name without the colon), 0 when absent.
    virtual int parameterIndex(const QString& name) const = 0;
    // Binds a value as its type: text as UTF-8 text, whole numbers, doubles, bytes;
    // dates as the program's date text. False with the engine's lastError().
    virtual bool bind(int position, const QVariant& value) = 0;
    bool bind(const QString& name, const QVariant& value);

    enum class Step { Row, Done, Failed };
    virtual Step step() = 0;
    // Back to before the first row, bindings kept.
    virtual bool reset() = 0;
    // Whether running it may change the database (a read-only database refuses it
    // before it runs).
    virtual bool writes() const = 0;

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // Columns [from, to) of the current row into out[0 .. to - from): one call per
    // row, for results of many rows and columns.
    virtual void cells(int from, int to, Cell* out) const = 0;

    Cell cell(int column) const;
    Cell::Type type(int column) const { return cell(column).type; }
    qint64 integer(int column) const;
    QVariant value(int column) const; // Null, qint64, double, QString or QByteArray
};

class Engine {
public:
    virtual ~Engine() = default;

    virtual bool isOpen() const = 0;
    // Null with lastError() when the statement does not compile.
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
    // Runs statements that return no rows, one after another.
    virtual bool exec(const QString& sql) = 0;
    // Key of the row the last insert made; rows the last statement changed.
    virtual qint64 lastInsertKey() const = 0;
    virtual qint64 changes() const = 0;

    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The last failure, in Chinese for the user, and its kind.
    QString lastError() const { return m_error; }
    ErrorKind lastErrorKind() const { return m_kind; }

    // --- dialect -------------------------------------------------------------
    // A table or column name as the engine reads it, quoted.
    virtual QString quoted(const QString& name) const = 0;
    // The expression that names one row of `table` for reading it again, writing
    // it or deleting it.
    virtual QString keyColumn(const QString& table) const = 0;
    // The fragments of the statements that read differently on each engine, so that
    // a statement written once gives the same rows in the same order on both: text
    // compared, matched, ordered and grouped as the file's NOCASE columns do (ASCII
    // letters without case, everything else exactly, Chinese ordered by pinyin),
    // Null the smallest value. `column` and `value` are SQL text as written (a
    // column, perhaps with its table; a parameter or a literal); nothing here runs.
    //
    // `column = value`, letters of ASCII without case.
    virtual QString textEquals(const QString& column, const QString& value) const = 0;
    // `column LIKE pattern` as the file matches it: ASCII letters without case,
    // no escape character (a backslash is a plain letter).
    virtual QString likeNoCase(const QString& column, const QString& pattern) const = 0;
    // An ORDER BY term: Null first going up, last going down.
    virtual QString orderBy(const QString& column, bool descending = false) const = 0;
    // An ORDER BY term of a text column: ASCII letters without case, then pinyin;
    // texts that differ only in the case of ASCII letters tie (the next term decides).
    virtual QString orderByText(const QString& column, bool descending = false) const = 0;
    // What to GROUP BY so that texts equal but for the case of ASCII letters are one
    // group. Distinct values are read as such a group too (no DISTINCT: see firstByKey).
    virtual QString groupKey(const QString& column) const = 0;
    // The text a group shows: that of its row of the smallest `key`. On the file this
    // is the bare column, which SQLite takes from the row of the statement's one
    // min() aggregate: the statement holds exactly one, min(key).
    virtual QString firstByKey(const QString& column, const QString& key) const = 0;
    // What an INSERT into `table` ends with (before a closing semicolon) so that
    // lastInsertKey() answers the key it made; empty where the engine knows it anyway.
    virtual QString insertReturningKey(const QString& table) const = 0;
    // Whether the rows of `table` carry a version (rowVersionName()) that every
    // write moves: several seats write the same rows.
    virtual bool hasRowVersion(const QString& table) const
    {
        Q_UNUSED(table);
        return false;
    }

    // --- capabilities --------------------------------------------------------
    // The SQLite engine itself, for what only it does (its schema counter, the
    // online backup); null for others.
    virtual SqliteEngine* sqlite() { return nullptr; }
    // Change notes: every row this connection writes, and on a server every row the
    // other seats write. Null while the engine cannot tell (then only reading
    // everything again is sure to be current).
    virtual ChangeNotes* changeNotes() { return nullptr; }
    // Backup, restore, the seats and the name for the status bar (databaseops.h) of
    // an engine that holds its data elsewhere than the connection's file; null for the
    // file's engine, whose file the connection copies itself.
    virtual DatabaseOps* databaseOps() { return nullptr; }
    // How to open a reader of the same data (ReaderOpener above); it holds what it
    // needs by value, so it may be called on any thread. Empty when the engine has
    // no second way in (a database in memory, not open).
    virtual ReaderOpener readerOpener() const { return {}; }

protected:
    bool fail(ErrorKind kind, const QString& text)
    {
        m_kind = kind;
        m_error = text;
        return false;
    }
    void clearError()
    {
        m_kind = ErrorKind::None;
        m_error.clear();
    }

    QString m_error;
    ErrorKind m_kind = ErrorKind::None;
};

} // namespace data
