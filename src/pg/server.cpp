/*
 * Wraps one libpq connection: Server::exec turns each QVariant into parameter text through
 * parameterText, runs it with PQexecParams, hands any queued notifications to the handler, then
 * keeps either the rows, changed count and command tag or a failure's kind, SQLSTATE and message.
 * Rows shares the PGresult, so its cells stay readable as long as any copy lives. Transaction
 * sends BEGIN when made and ROLLBACK when destroyed uncommitted. As a friend, it reads the
 * Server's last error and command tag directly.
 */
#include "server.h"

#include "data/values.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <libpq-fe.h>
#include <limits>

using namespace Qt::StringLiterals;

namespace pg {
namespace {

// Type numbers of the server's built-in types (pg_type.oid; fixed for every server).
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;

// libpq ends its messages with a newline, hence the trim.
QString libpqText(const PGconn* conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

QString placeText(const QString& host, const QString& database)
{
    return u"数据库服务器：%1，数据库：%2"_s.arg(host, database);
}

} // namespace

// --- Rows -------------------------------------------------------------------

int Rows::count() const
{
    // Rows never filled by a statement hold no result and report zero rows and columns.
    return m_result ? PQntuples(m_result.get()) : 0;
}

int Rows::columns() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

QString Rows::name(int column) const
{
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

bool Rows::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) == 1;
}

QString Rows::text(int row, int column) const
{
    // The length comes from PQgetlength, so text with embedded bytes is taken whole; a Null cell's
    // value is an empty string, giving empty text.
    return QString::fromUtf8(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

const char* Rows::cellText(int row, int column, int* length) const
{
    PGresult* r = m_result.get();
    if (PQgetisnull(r, row, column)) {
        *length = 0;
        return nullptr;
    }
    *length = PQgetlength(r, row, column);
    return PQgetvalue(r, row, column);
}

unsigned Rows::columnType(int column) const
{
    return PQftype(m_result.get(), column);
}

QVariant Rows::value(int row, int column) const
{
    PGresult* r = m_result.get();
    if (PQgetisnull(r, row, column))
        return {};
    const char* cell = PQgetvalue(r, row, column);
    // fromRawData copies nothing: raw points into the result and is only read before this call
    // returns.
    const QByteArray raw = QByteArray::fromRawData(cell, PQgetlength(r, row, column));
    switch (PQftype(r, column)) {
    case kInt2:
    case kInt4:
    case kInt8:
        return raw.toLongLong();
    case kFloat4:
    case kFloat8:
        // Infinity and NaN come spelled out; toDouble() reads "inf" and "nan" only.
        if (raw == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (raw == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        if (raw == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        return raw.toDouble();
    case kBool:
        // Results come in text format, where a boolean is "t" or "f".
        return raw == "t";
    case kBytea: {
        size_t n = 0;
        // In text format bytea arrives escaped (hex as \x…); PQunescapeBytea returns a fresh
        // buffer that must go back through PQfreemem after copying.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(cell), &n);
        if (!bytes)
            return {};
        QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(n));
        PQfreemem(bytes);
        return out;
    }
    default:
        // Numeric, dates, timestamps and every other type arrive as the server's text.
        return QString::fromUtf8(raw);
    }
}

// --- Server -----------------------------------------------------------------

Server::~Server()
{
    close();
}

void Server::close()
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

bool Server::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void Server::fail(ErrorKind kind, const QByteArray& state, const QString& text)
{
    m_kind = kind;
    m_state = state;
    m_error = text;
}

bool Server::open(const QString& conninfo)
{
    // A second open drops the earlier connection and its error first.
    close();
    fail(ErrorKind::None, {}, {});
    // The connection string is expanded in place of dbname; the keywords after it
    // take precedence, so the connection speaks UTF-8 whatever the string says.
    const QByteArray info = conninfo.toUtf8();
    const char* const keys[] = { "dbname", "fallback_application_name", "client_encoding", nullptr };
    const char* const values[] = { info.constData(), "trfp", "UTF8", nullptr };
    // With expand_dbname set to 1, a dbname value holding "host=… user=…" is read as a whole
    // connection string, and the later client_encoding overrides any in it.
    m_conn = PQconnectdbParams(keys, values, 1);
    if (!m_conn) {
        // A null connection from libpq means it could not allocate one; 53200 is the out_of_memory
        // SQLSTATE.
        fail(ErrorKind::Full, "53200", connectMessage(u"out of memory"_s, false));
        return false;
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The server tried, by name, where libpq knows it.
        const QString host = QString::fromUtf8(PQhost(m_conn));
        const QString where = host.isEmpty() ? QString() : placeText(host, QString::fromUtf8(PQdb(m_conn)));
        const bool password = PQconnectionNeedsPassword(m_conn) == 1;
        fail(ErrorKind::Gone, {}, connectMessage(libpqText(m_conn), password, where));
        close();
        return false;
    }
    // Kept in fields so host() and database() still answer after the connection is closed.
    m_host = QString::fromUtf8(PQhost(m_conn));
    m_database = QString::fromUtf8(PQdb(m_conn));
    // Notices ("already exists, skipping") would go to standard error.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    return true;
}

QString Server::host() const
{
    return m_host;
}

QString Server::database() const
{
    return m_database;
}

QString Server::place() const
{
    return placeText(host(), database());
}

std::optional<QByteArray> Server::parameterText(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Bool:
        // The server's boolean input accepts "1" and "0".
        return QByteArray(v.toBool() ? "1" : "0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double.
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        // bytea's hex input form: the bytes 0x01 0xFF become "\x01ff".
        return "\\x" + v.toByteArray().toHex();
    case QMetaType::QDate:
        return data::shortDate(v.toDate()).toUtf8();
    case QMetaType::QDateTime:
        return data::dateTimeText(v.toDateTime()).toUtf8();
    default:
        return v.toString().toUtf8();
    }
}

bool Server::exec(const QString& sql, const QVariantList& params, Rows* rows)
{
    // Reset first, so a failing statement leaves zero changed rows and no command tag behind.
    m_affected = 0;
    m_command.clear();
    if (!m_conn) {
        fail(ErrorKind::Gone, {}, u"数据库没有打开。"_s);
        return false;
    }
    std::vector<std::optional<QByteArray>> texts;
    texts.reserve(params.size());
    std::vector<const char*> pointers;
    pointers.reserve(params.size());
    for (const auto& p : params) {
        texts.push_back(parameterText(p));
        // A null pointer is how PQexecParams receives SQL NULL; texts was reserved so it does not
        // reallocate while pointers are taken.
        pointers.push_back(texts.back() ? texts.back()->constData() : nullptr);
    }
    const QByteArray statement = sql.toUtf8();
    // No parameter types: the server infers each from its use; result format 0 asks for text.
    std::shared_ptr<PGresult> result(PQexecParams(m_conn, statement.constData(), static_cast<int>(pointers.size()),
                                         nullptr, pointers.data(), nullptr, nullptr, 0),
        PQclear);
    // What came with the answer (this statement's own, at its commit, and other
    // seats'), before this statement's outcome is kept.
    deliverNotifications();
    // Checked again because the notification handler runs between the call and this point.
    if (!m_conn) {
        fail(ErrorKind::Gone, "08006", lostMessage(QString(), place()));
        return false;
    }
    // A null result from libpq is treated like a fatal error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        // A failure without a SQLSTATE comes from the client side, not the server, so it is
        // reported as a lost connection under 08006.
        if (PQstatus(m_conn) == CONNECTION_BAD || !state) {
            fail(ErrorKind::Gone, "08006", lostMessage(libpqText(m_conn), place()));
            return false;
        }
        const char* primary = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
        const QByteArray code(state);
        fail(errorKind(code), code, serverMessage(code, QString::fromUtf8(primary), place()));
        return false;
    }
    // PQcmdTuples gives the count from the tag, e.g. "3" from "INSERT 0 3", and an empty string
    // (read as 0) for commands without one.
    m_affected = QByteArray(PQcmdTuples(result.get())).toLongLong();
    m_command = PQcmdStatus(result.get());
    fail(ErrorKind::None, {}, {});
    if (rows)
        rows->m_result = std::move(result);
    return true;
}

void Server::deliverNotifications()
{
    // Drains every queued notification; each is copied into a Notification before its libpq memory
    // is freed.
    while (m_conn) {
        PGnotify* n = PQnotifies(m_conn);
        if (!n)
            break;
        const Notification note { QByteArray(n->relname), QByteArray(n->extra), n->be_pid };
        PQfreemem(n);
        if (m_onNotification)
            m_onNotification(note);
    }
}

bool Server::readNotifications()
{
    // PQconsumeInput returns 0 when reading the socket failed.
    if (!m_conn || PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) != CONNECTION_OK)
        return false;
    deliverNotifications();
    return true;
}

int Server::socket() const
{
    return m_conn ? PQsocket(m_conn) : -1;
}

int Server::processId() const
{
    return m_conn ? PQbackendPID(m_conn) : 0;
}

// --- Transaction ------------------------------------------------------------

Transaction::Transaction(Server& server)
    : m_server(server)
{
    // When BEGIN fails the transaction stays inactive, so commit() returns false and the
    // destructor sends nothing.
    m_active = m_server.exec(u"BEGIN"_s);
}

Transaction::~Transaction()
{
    if (m_active && m_server.isOpen()) {
        // The failure that ended the transaction stays for the caller to read.
        const QString error = m_server.m_error;
        const ErrorKind kind = m_server.m_kind;
        const QByteArray state = m_server.m_state;
        m_server.exec(u"ROLLBACK"_s);
        m_server.fail(kind, state, error);
    }
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before COMMIT is sent, so a failed COMMIT is not followed by a ROLLBACK from the
    // destructor.
    m_active = false;
    if (!m_server.exec(u"COMMIT"_s))
        return false;
    // A transaction that a failed statement aborted answers COMMIT with ROLLBACK.
    if (m_server.m_command == "ROLLBACK") {
        // 25P02 is the SQLSTATE for statements in a failed transaction.
        m_server.fail(
            ErrorKind::Other, "25P02", serverMessage("25P02", u"the transaction was rolled back"_s, m_server.place()));
        return false;
    }
    return true;
}

} // namespace pg
