#pragma once
// The PostgreSQL engine behind the data layer's seam (data/engine.h), over one
// pg::Server connection. Statements are written as for SQLite, with :name or ?
// parameters; they reach the server with $1, $2 …, and text is matched, compared
// and ordered as on the file (ASCII letters without case). An INSERT into one of the
// program's tables returns the key it made, read by lastInsertKey().
//
// The connection listens to the change notes the program's tables send (see
// serverschema.h): its own writes are told after each statement (at the commit of
// a transaction), the other seats' as they arrive while the event loop runs.
#include "data/engine.h"
#include "server.h"

#include <QSocketNotifier>

namespace data {
class Connection;
}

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
    QString likeNoCase() const override;
    bool hasRowVersion(const QString& table) const override;
    // Null when the server refused to let the connection listen.
    data::ChangeNotes* changeNotes() override { return m_listening ? &m_notes : nullptr; }
    // Reads the notes that arrived, without waiting (the event loop does it too).
    void readChanges();

    // A note's text: the table's name, a colon, and the keys separated by commas,
    // or * for any row of the table.
    static bool parseNote(const QByteArray& payload, QByteArray* table, QVector<qint64>* keys, bool* whole);

    // The statement as the server reads it: parameters numbered; LIKE, = and <> of
    // text and ORDER BY as the file runs them (docs/engine-seam.md); `names` gets the
    // name of each numbered parameter (empty for a ?).
    static QString translate(const QString& sql, QStringList* names);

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
};

// The server the connection speaks to; null on the file.
Server* serverOf(data::Connection& connection);

} // namespace pg
