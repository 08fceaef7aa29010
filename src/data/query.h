#pragma once
// The dataset ("query") every window works through: statement lines with named
// parameters, the whole result held in memory, a current row, and editing states
// whose pending changes are written back to the one table of the statement's
// `from` clause, by that table's row key. Where the engine's tables carry a row
// version (several seats), each row is read with its version and a save writes
// only over the version it read: a row another seat changed meanwhile is refused
// (ErrorKind::Conflict) and keeps the typed values.
#include "engine.h"
#include "params.h"

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

namespace data {

class Connection;
struct TableDef;
class Statement;
namespace packed {
struct RowSet;
}
struct ColumnDef;

class Query : public QObject {
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    // --- statement ---------------------------------------------------------
    // Replacing the lines closes the query (pending changes are dropped).
    void setSql(const QStringList& lines);
    void clearSql();
    void addLine(const QString& line);
    QStringList lines() const { return m_lines; }
    QString statementText() const; // every line followed by CR LF
    QStringList paramNames() const { return m_parsed.params; }

    // Values always reach the engine bound, never spliced into the text.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;

    // Detail query: parameters named like a column of the master take that column's
    // value from the master's current row; the query runs again when the master
    // moves; appended rows get the master's value in the column of that name.
    void setMaster(Query* master);
    Query* master() const { return m_master; }

    // --- open / close --------------------------------------------------------
    bool open(); // runs the statement and holds the whole result
    // Rows the caller holds already, in place of running the statement (which stays
    // in force: reopen() runs it): the rows of `set` at the positions `picked`, in
    // that order, read in place and shared, not copied. They hold only the set's
    // leading cells, the rest reading as Null, until one becomes the current row:
    // then it is read whole from the table by its key.
    bool openWith(std::shared_ptr<const packed::RowSet> set, QVector<int> picked);
    void close(); // drops the result and pending changes
    bool reopen(); // close, then open with the current lines and parameters
    bool isOpen() const { return m_state != Inactive; }
    bool execute(); // a statement that returns no rows
    int rowsAffected() const { return m_affected; }
    qint64 lastInsertKey() const { return m_insertKey; } // row key of the last row execute() added

    // --- rows -----------------------------------------------------------------
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int currentRow() const { return m_current; }
    // Moving stores pending changes first (post); false, and no move, when storing
    // fails.
    bool moveTo(int row);
    bool first();
    bool next(); // sets eof() at the last row
    bool prior(); // sets bof() at the first row
    bool last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // First row whose column equals value (text compared as is); moves there.
    bool locate(const QString& column, const QVariant& value);

    QStringList columns() const { return m_columns; }
    int columnIndex(const QString& name) const; // case-insensitive, -1 if absent
    bool hasColumn(const QString& name) const { return columnIndex(name) >= 0; }

    // Current row, pending changes included. Null for an unknown column.
    QVariant value(const QString& column) const;
    // Any row as stored (the pending changes count for the current row).
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const { return value(row, columnIndex(column)); }
    qint64 rowKey() const; // the table's row key of the current row, 0 for a new row
    // The version the current row was read with; 0 for a new row or where the table
    // carries none (a file: one seat).
    qint64 rowVersion() const;
    // Several columns of one row, as value(row, column) gives each, read in one pass
    // over the row (for totals over many rows). `columns` ascending; `out` gets one
    // value per column.
    void values(int row, const QVector<int>& columns, QVector<QVariant>& out) const;
    // The same without copying: numbers (money already in its unit) and views of the
    // stored UTF-8 text, valid until the result changes. False for a row with pending
    // changes, whose values only value() gives.
    struct CellView {
        enum Kind : char { Null, Number, Text, Bytes } kind = Null;
        double number = 0;
        QByteArrayView bytes;
    };
    bool cellViews(int row, const QVector<int>& columns, QVector<CellView>& out) const;

    // --- editing --------------------------------------------------------------
    State state() const { return m_state; }
    bool isEditing() const { return m_state == Edit || m_state == Insert; }
    bool isModified() const { return !m_pending.isEmpty(); }
    // The column has a pending value in the current row.
    bool isPending(const QString& column) const { return m_pending.contains(columnIndex(column)); }
    bool isBlankNewRow() const;
    // Rows are being replaced, added or removed: from before aboutToReset /
    // aboutToInsertRow / aboutToRemoveRow until the change is announced done. A view
    // that moves its current row meanwhile does so on its own, not for the user.
    bool isChangingRows() const { return m_changingRows > 0; }
    bool isWritable() const { return m_table != nullptr || !m_tableName.isEmpty(); }
    QString tableName() const { return m_tableName; }

    bool append(); // a new row at the end; it becomes the current row
    bool edit(); // with no rows: append instead; editing or new: nothing
    // Changes one value of the current row, starting an edit when browsing.
    bool setValue(const QString& column, const QVariant& value);
    // The same for a value the program puts in by itself (a status, the brand
    // chosen in the list, a result worked out of other values): it is no input, so
    // a new row holding only such values still counts as blank. A later setValue
    // of the column makes it input.
    bool setOwnValue(const QString& column, const QVariant& value);
    // Writes the new or changed row now; the row is then read back. A new row that
    // nothing was put into (every value Null or blank text, apart from what append
    // took from the master and what setOwnValue put in) is dropped instead of
    // stored as an empty record.
    bool post();
    bool save(); // post if anything is pending, then read the current row again
    // Drops pending changes; a new row disappears. Where rows carry a version the row
    // is read again, so that it shows what is stored now, not what was read before.
    void cancel();
    // Reads the current row again from the database, dropping its pending changes
    // (after a refused save: the other seat's values). A new row has nothing stored
    // to read and stays as it is. False with lastError() when the row cannot be read
    // (gone from the table, or the engine failed); pending changes then stay.
    bool refreshRow();
    // Deletes the current row (a new row is only discarded). A row that is no longer
    // in the table (another seat deleted it) is simply gone: no failure.
    bool remove();

    // Checks and converts a pending value for its column as it will be stored.
    // Empty error text = fine.
    static QVariant toStored(const ColumnDef& col, const QVariant& v, QString* error);

    // Chinese text for the user: engine failures in engineMessage()'s words; on a
    // read-only connection every write (post, remove, a writing execute) is refused
    // before it is tried, with the connection's readOnlyText().
    QString lastError() const { return m_error; }
    // What can be done about the last failure: Conflict for a row another seat
    // changed since it was read (reload it, then try again).
    ErrorKind lastErrorKind() const { return m_errorKind; }
    Connection* connection() const { return m_connection; }

signals:
    void aboutToReset(); // rows are about to be replaced or dropped
    void reset(); // after open or close
    void currentChanged(int row); // the current row moved (or after reset)
    void fieldChanged(const QString& column); // a value of the current row changed by setValue
    void rowRefreshed(int row); // a row was read back after post/save, or its edits dropped
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void stateChanged(data::Query::State state);
    void error(const QString& text); // every failed operation, with lastError()

private:
    // A value into the row being edited; `own`: the program put it there, no input.
    bool put(const QString& column, const QVariant& value, bool own);
    struct RowsChanging {
        explicit RowsChanging(int& n)
            : count(n)
        {
            ++count;
        }
        ~RowsChanging() { --count; }
        int& count;
    };

    bool fail(const QString& text, ErrorKind kind = ErrorKind::Other);
    void clearError()
    {
        m_error.clear();
        m_errorKind = ErrorKind::None;
    }
    bool isVersioned() const { return !m_versionColumn.isEmpty(); }
    bool failFrom(const Engine& engine); // the engine's last failure, with its kind
    // Null after fail() when the statement does not compile or a value does not bind.
    std::unique_ptr<Statement> prepareAndBind(const QString& sql, const QStringList& params);
    QVariant paramValue(const QString& name) const;
    void analyse();
    bool readBack(int row, qint64 key);
    // Whether a row of that key is in the table; nothing when the engine failed.
    std::optional<bool> rowExists(qint64 key);
    struct OwnRow {
        QByteArray cells; // every column
        qint64 key = 0; // 0 for a new row
        qint64 version = 0; // as read, where the table carries one
    };
    void hold(
        const QStringList& columns, std::shared_ptr<const packed::RowSet> set, QVector<int> rows, QVector<OwnRow> own);
    void makeWhole(int row);
    const char* rowCells(int row, int* cells) const; // the row's first cell and how many it holds
    qint64 keyOf(int row) const;
    void setState(State s);
    void setCurrent(int row);
    void dropCurrentRow();
    bool leaveEditing(); // before a move: store the row (post)
    void masterMoved();
    const ColumnDef* columnDef(int col) const;
    QVariant rawValue(int row, int column) const; // as stored, without pending changes

    Connection* m_connection;
    QStringList m_lines;
    ParsedStatement m_parsed;
    QString m_execSql; // the statement sent to the engine (row key added when writable)
    QString m_keyColumn; // how the engine names a row of the table
    bool m_addsKey = false;
    // How the engine names the version column; empty where rows carry none. Rows
    // are read with their version and written over it.
    QString m_versionColumn;
    QString m_tableName;
    const TableDef* m_table = nullptr;
    QHash<QString, QVariant> m_params; // lower-case name -> value
    QPointer<Query> m_master;
    QVector<QVariant> m_masterValues; // master values used by the last open
    int m_masterRow = -1;

    QStringList m_columns;
    QVector<int> m_defIndex; // per result column: index into m_table->columns or -1
    // Per row: a row of m_set (its index there), holding only the set's cells, or
    // one read here with every column (~ its index in m_own).
    QVector<int> m_rows;
    std::shared_ptr<const packed::RowSet> m_set;
    QVector<OwnRow> m_own; // a row that leaves the result leaves an empty entry
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = Inactive;
    QHash<int, QVariant> m_pending; // column index -> value, current row only
    QSet<int> m_given; // pending columns of a new row filled from the master or by the program
    QString m_error;
    ErrorKind m_errorKind = ErrorKind::None;
    int m_affected = 0;
    qint64 m_insertKey = 0;
    int m_changingRows = 0;
    bool m_removing = false; // a row is leaving the result: no moves meanwhile
};

} // namespace data
