#pragma once
// The PostgreSQL engine behind the data layer's seam (data/engine.h), over one
// pg::Server connection. Statements come with :name or ? parameters and reach the
// server with $1, $2 …, otherwise as written: what reads differently on the two
// engines (text compared, matched, ordered, grouped; the key of an INSERT) is
// composed from the dialect. An INSERT … RETURNING its key (insertReturningKey)
// hands that key to lastInsertKey() and no rows to the caller.
//
// The connection listens to the change notes the program's tables send (see
// serverschema.h): its own writes are told after each statement (at the commit of
// a transaction), the other seats' as they arrive while the event loop runs.
#include "data/engine.h"
#include "server.h"

#include <QSocketNotifier>

namespace data {
class Connection;
class DatabaseOps;
struct DatabasePlace;
} // namespace data

namespace pg {

class PgEngine : public data::Engine {
public:
    PgEngine();
    ~PgEngine() override;

    // False with lastError() when the server cannot be reached. Opened again (after
    // a lost connection), it tells "everything changed": what happened meanwhile
    // was not heard.
    bool open(const QString& conninfo);
    // Ends the connection for the program: statements fail ("数据库没有打开。")
    // until it is opened again.
    void close();
    Server& server() { return m_server; }
    // A connection the server dropped (a restart, the network) is made again here,
    // before the next statement runs, unless it was lost inside a transaction of the
    // program's (whose earlier statements went with it: that transaction fails to
    // its end). False with lastError() when the server cannot be reached.
    bool reconnect();

    // Open from the first open on: a connection lost meanwhile is made again by
    // the next statement.
    bool isOpen() const override { return m_server.isOpen() || !m_conninfo.isEmpty(); }
    std::unique_ptr<data::Statement> prepare(const QString& sql) override;
    bool exec(const QString& sql) override;
    qint64 lastInsertKey() const override { return m_insertKey; }
    qint64 changes() const override { return m_changes; }
    bool begin() override;
    bool commit() override;
    bool rollback() override;
    bool inTransaction() const override;

    QString quoted(const QString& name) const override;
    QString keyColumn(const QString& table) const override;
    QString textEquals(const QString& column, const QString& value) const override;
    QString likeNoCase(const QString& column, const QString& pattern) const override;
    QString orderBy(const QString& column, bool descending = false) const override;
    QString orderByText(const QString& column, bool descending = false) const override;
    QString groupKey(const QString& column) const override;
    QString firstByKey(const QString& column, const QString& key) const override;
    QString insertReturningKey(const QString& table) const override;
    bool hasRowVersion(const QString& table) const override;
    // Null when the server refused to let the connection listen.
    data::ChangeNotes* changeNotes() override { return m_listening ? &m_notes : nullptr; }
    // A connection of its own to the same database, read-only, not listening, and
    // under another application name so that it does not count as a seat.
    data::ReaderOpener readerOpener() const override;
    // Reads the notes that arrived, without waiting (the event loop does it too).
    void readChanges();

    // A note's text: the table's name, a colon, and the keys separated by commas,
    // or * for any row of the table.
    static bool parseNote(const QByteArray& payload, QByteArray* table, QVector<qint64>* keys, bool* whole);

    // The statement as the server reads it: :name and ? become $1, $2 … (one number
    // per name; none inside literals, quoted names or comments, nor a :: cast);
    // `names` gets the name of each number (empty for a ?). Nothing else changes:
    // what differs between the engines is written with the dialect.
    static QString numbered(const QString& sql, QStringList* names);

    // Kept from the server's failure (called by the statements).
    bool failFromServer();
    void ran(qint64 changes, qint64 insertKey)
    {
        m_changes = changes;
        m_insertKey = insertKey;
    }

private:
    void heard(const Notification& n);

    Server m_server;
    QString m_conninfo; // of the connection made, to make it again
    bool m_inTransaction = false; // begun by begin(), not yet committed or rolled back
    qint64 m_changes = 0;
    qint64 m_insertKey = 0;
    data::ChangeNotes m_notes;
    bool m_listening = false;
    std::unique_ptr<QSocketNotifier> m_socketWatch; // before the connection closes

    // Backup, restore, the other seats and the status bar's name (serverbackup.cpp).
public:
    data::DatabaseOps* databaseOps() override;

private:
    // Made at the first call; a shared pointer so that this header needs only its name.
    std::shared_ptr<data::DatabaseOps> m_ops;
};

// The status bar's name of the server: its host ("本机" through the local socket)
// and database; the connection string, and so any password, is never shown.
data::DatabasePlace placeOf(const Server& server);

} // namespace pg
