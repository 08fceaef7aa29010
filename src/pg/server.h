#pragma once
// One connection to a PostgreSQL server through libpq. Every value reaches the
// server as a bound parameter ($1, $2 …), never spliced into the statement; values
// travel as text, bytes as bytea's hex text. Failures leave Chinese text for the
// user in lastError() and their kind in lastErrorKind().
#include "servermessages.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace pg {

// The rows a statement returned, held whole.
class Rows {
public:
    int count() const;
    int columns() const;
    QString name(int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const; // empty for Null
    // The cell as the value it is: whole numbers as qint64, double precision as
    // double, bytea as QByteArray, boolean as bool, anything else as text; Null as
    // a null QVariant.
    QVariant value(int row, int column) const;
    // The cell as the server sent it, read in place: its text (NUL-ended, valid while
    // the rows are held) and its length in bytes; null for Null.
    const char* cellText(int row, int column, int* length) const;
    // The server's type number of a column (pg_type.oid).
    unsigned columnType(int column) const;

private:
    friend class Server;
    std::shared_ptr<pg_result> m_result;
};

// A notification of a channel the connection listens to (LISTEN, pg_notify).
struct Notification {
    QByteArray channel;
    QByteArray payload;
    int sender = 0; // the server process of the connection that sent it
};

class Server {
public:
    Server() = default;
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // `conninfo` is a libpq connection string; empty means libpq's environment
    // variables (PGHOST, PGDATABASE …) and its password file. The connection always
    // speaks UTF-8.
    bool open(const QString& conninfo);
    void close();
    bool isOpen() const;
    pg_conn* handle() const { return m_conn; }

    // Host (or socket folder) and database name, for messages and the status bar;
    // those of the last connection made once it is lost or closed.
    QString host() const;
    QString database() const;
    QString place() const; // "数据库服务器：… 数据库：…"

    // Runs one statement with its values bound to $1, $2 …; its rows go to `rows`
    // when given. False with lastError() on failure.
    bool exec(const QString& sql, const QVariantList& params = {}, Rows* rows = nullptr);
    // Rows the last statement changed.
    qint64 rowsAffected() const { return m_affected; }

    // Notifications of the channels listened to go to `handler` as they are read:
    // after every statement, and by readNotifications(). The handler only takes
    // note: it runs no statement.
    void setNotificationHandler(std::function<void(const Notification&)> handler)
    {
        m_onNotification = std::move(handler);
    }
    // Reads what the server sent meanwhile, without waiting (when the socket can be
    // read). False when the connection is lost.
    bool readNotifications();
    // The connection's socket (to watch for notifications), -1 when closed.
    int socket() const;
    // The server process serving this connection, 0 when closed.
    int processId() const;

    QString lastError() const { return m_error; }
    ErrorKind lastErrorKind() const { return m_kind; }
    QByteArray lastSqlState() const { return m_state; }

    // A value as the text the server reads for it; nothing for Null.
    static std::optional<QByteArray> parameterText(const QVariant& v);

private:
    friend class Transaction;
    void fail(ErrorKind kind, const QByteArray& state, const QString& text);
    void deliverNotifications();

    pg_conn* m_conn = nullptr;
    QString m_host; // of the last connection made
    QString m_database;
    QByteArray m_command; // the server's tag of the last statement ("COMMIT", "ROLLBACK" …)
    QString m_error;
    ErrorKind m_kind = ErrorKind::None;
    QByteArray m_state;
    qint64 m_affected = 0;
    std::function<void(const Notification&)> m_onNotification;
};

// A transaction that rolls back unless it was committed.
class Transaction {
public:
    explicit Transaction(Server& server);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit();

private:
    Server& m_server;
    bool m_active = false;
};

} // namespace pg
