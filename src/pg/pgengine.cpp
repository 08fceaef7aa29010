#include "pgengine.h"

#include "data/connection.h"
#include "data/schema.h"
#include "data/sqllexer.h"
#include "serverschema.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace pg {
namespace {

data::ErrorKind kindOf(ErrorKind k)
{
    switch (k) {
    case ErrorKind::None:
        return data::ErrorKind::None;
    case ErrorKind::Locked:
        return data::ErrorKind::Locked;
    case ErrorKind::Conflict:
        return data::ErrorKind::Conflict;
    case ErrorKind::ReadOnly:
        return data::ErrorKind::ReadOnly;
    case ErrorKind::Full:
        return data::ErrorKind::Full;
    case ErrorKind::Gone:
        return data::ErrorKind::Gone;
    case ErrorKind::Rejected:
    case ErrorKind::Other:
        break;
    }
    return data::ErrorKind::Other;
}

// Whether running the statement may change the database: all but those that only
// read, told by their first word (select, with, show, values).
bool writesRows(const QString& sql)
{
    const auto top = data::sql::significant(sql);
    if (top.isEmpty())
        return false;
    const data::sql::Token& first = top.first().token;
    for (const auto word : { u"select", u"with", u"show", u"values" })
        if (first.is(sql, word))
            return false;
    return true;
}

// Type numbers of the server's built-in types read in place (pg_type.oid).
constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat8 = 701, kVarchar = 1043;

// Rows come whole from the server; the statement walks them. Bytes and the few
// values converted of the current row are held here while the caller reads them.
class PgStatement final : public data::Statement {
public:
    PgStatement(PgEngine& engine, QString sql, QStringList names, bool insertKey)
        : m_engine(engine)
        , m_sql(std::move(sql))
        , m_names(std::move(names))
        , m_insertKey(insertKey)
        , m_writes(writesRows(m_sql))
        , m_values(m_names.size())
    {
    }

    int parameterCount() const override { return static_cast<int>(m_names.size()); }
    int parameterIndex(const QString& name) const override
    {
        for (int i = 0; i < m_names.size(); ++i)
            if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    }
    bool bind(int position, const QVariant& value) override
    {
        if (position < 1 || position > m_values.size())
            return false;
        m_values[position - 1] = value;
        return true;
    }
    Step step() override
    {
        if (!run())
            return Step::Failed;
        return ++m_row < m_rows.count() ? Step::Row : Step::Done;
    }
    bool reset() override
    {
        m_ran = m_failed = false;
        m_row = -1;
        m_rows = {};
        return true;
    }
    bool writes() const override { return m_writes; }
    int columnCount() const override { return const_cast<PgStatement*>(this)->run() ? m_rows.columns() : 0; }
    QString columnName(int column) const override { return m_rows.name(column); }
    // Text and whole numbers are read where the server's answer holds them; other
    // values (bytes, doubles the server spells out, booleans) through Rows::value.
    void cells(int from, int to, data::Cell* out) const override
    {
        for (int c = from; c < to; ++c, ++out) {
            *out = {};
            int length = 0;
            const char* text = m_rows.cellText(m_row, c, &length);
            if (!text)
                continue;
            switch (m_rows.columnType(c)) {
            case kText:
            case kVarchar:
                out->type = data::Cell::Text;
                out->data = text; // NUL-ended, as SQLite's text is
                out->size = length;
                continue;
            case kInt2:
            case kInt4:
            case kInt8:
                out->type = data::Cell::Integer;
                out->i = std::strtoll(text, nullptr, 10);
                continue;
            case kFloat8: {
                bool ok = false;
                out->d = QByteArray::fromRawData(text, length).toDouble(&ok);
                if (ok) {
                    out->type = data::Cell::Real;
                    continue;
                }
                break; // Infinity, NaN
            }
            default:
                break;
            }
            converted(c, out);
        }
    }

private:
    // The cell through Rows::value, its text or bytes held here.
    void converted(int c, data::Cell* out) const
    {
        m_held.resize(std::max<size_t>(m_held.size(), static_cast<size_t>(c) + 1));
        const QVariant v = m_rows.value(m_row, c);
        switch (v.typeId()) {
        case QMetaType::LongLong:
            out->type = data::Cell::Integer;
            out->i = v.toLongLong();
            break;
        case QMetaType::Bool:
            out->type = data::Cell::Integer;
            out->i = v.toBool() ? 1 : 0;
            break;
        case QMetaType::Double:
            out->type = data::Cell::Real;
            out->d = v.toDouble();
            break;
        case QMetaType::QByteArray:
        case QMetaType::QString: {
            const bool bytes = v.typeId() == QMetaType::QByteArray;
            QByteArray& held = m_held[static_cast<size_t>(c)];
            held = bytes ? v.toByteArray() : v.toString().toUtf8();
            out->type = bytes ? data::Cell::Bytes : data::Cell::Text;
            out->data = held.constData(); // NUL-ended, as SQLite's text is
            out->size = held.size();
            break;
        }
        default:
            break;
        }
    }

    // Runs the statement once, at the first step or the first look at its columns.
    bool run()
    {
        if (m_ran)
            return !m_failed;
        m_ran = true;
        Server& s = m_engine.server();
        if (!m_engine.reconnect()) {
            m_failed = true;
            return false; // told by reconnect()
        }
        m_failed = !s.exec(m_sql, m_values, &m_rows);
        if (m_failed)
            return m_engine.failFromServer();
        qint64 key = m_engine.lastInsertKey();
        if (m_insertKey) {
            // The key the INSERT returned is no row of the caller's.
            if (m_rows.count() > 0)
                key = m_rows.value(0, 0).toLongLong();
            m_rows = {};
        }
        m_engine.ran(s.rowsAffected(), key);
        return true;
    }

    PgEngine& m_engine;
    QString m_sql;
    QStringList m_names;
    bool m_insertKey; // an INSERT returning its key
    bool m_writes;
    QVariantList m_values;
    Rows m_rows;
    int m_row = -1;
    bool m_ran = false;
    bool m_failed = false;
    mutable std::vector<QByteArray> m_held;
};

} // namespace

namespace {

bool socketHoldsInput(int socket)
{
    pollfd p { socket, POLLIN, 0 };
    return socket >= 0 && ::poll(&p, 1, 0) > 0;
}

} // namespace

PgEngine::PgEngine()
{
    m_server.setNotificationHandler([this](const Notification& n) { heard(n); });
}

PgEngine::~PgEngine()
{
    m_socketWatch.reset();
    m_server.setNotificationHandler({});
}

bool PgEngine::open(const QString& conninfo)
{
    clearError();
    m_socketWatch.reset(); // its socket goes with the connection
    m_listening = false;
    m_inTransaction = false;
    if (!m_server.open(conninfo))
        return failFromServer();
    m_conninfo = conninfo;
    // Without it the seat still works, reading everything again where it needs
    // the rows to be current.
    m_listening = m_server.exec(u"LISTEN "_s + changeChannel());
    if (m_listening && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        m_socketWatch = std::make_unique<QSocketNotifier>(m_server.socket(), QSocketNotifier::Read);
        QObject::connect(m_socketWatch.get(), &QSocketNotifier::activated, [this] { readChanges(); });
    }
    data::RowChanges all;
    all.whole = true;
    all.otherSeat = true;
    m_notes.tell(all);
    return true;
}

data::ReaderOpener PgEngine::readerOpener() const
{
    if (m_conninfo.isEmpty())
        return {};
    const QString conninfo = m_conninfo;
    return [conninfo](QString* error) -> std::unique_ptr<data::Engine> {
        auto reader = std::make_unique<PgEngine>();
        Server& server = reader->m_server;
        if (!server.open(conninfo) || !server.exec(u"SET application_name = 'trfp-reader'"_s)
            || !server.exec(u"SET default_transaction_read_only = on"_s)) {
            reader->failFromServer();
            if (error)
                *error = reader->lastError();
            return nullptr;
        }
        return reader; // lasts one reading: a lost connection is not made again
    };
}

void PgEngine::close()
{
    m_socketWatch.reset();
    m_listening = false;
    m_inTransaction = false;
    m_conninfo.clear();
    m_server.close();
}

bool PgEngine::reconnect()
{
    // A server that went away is seen here, not by the statement that would fail on
    // it: what its socket holds is read without waiting (its last words, then the
    // end of the connection).
    if (!m_inTransaction)
        for (int read = 0; read < 4 && m_server.isOpen() && socketHoldsInput(m_server.socket()); ++read)
            m_server.readNotifications();
    if (m_server.isOpen())
        return true;
    if (m_conninfo.isEmpty())
        return fail(data::ErrorKind::Gone, u"数据库没有打开。"_s);
    if (m_inTransaction)
        return fail(data::ErrorKind::Gone, lostMessage(QString(), m_server.place()));
    return open(m_conninfo);
}

void PgEngine::readChanges()
{
    if (!m_server.readNotifications() && m_socketWatch)
        m_socketWatch->setEnabled(false); // lost: the next statement tells the user
}

bool PgEngine::parseNote(const QByteArray& payload, QByteArray* table, QVector<qint64>* keys, bool* whole)
{
    keys->clear();
    const qsizetype colon = payload.indexOf(':');
    if (colon <= 0)
        return false;
    *table = payload.left(colon);
    const QByteArray rest = payload.sliced(colon + 1);
    *whole = rest == "*";
    if (*whole)
        return true;
    for (const QByteArray& k : rest.split(',')) {
        bool ok = false;
        keys->append(k.toLongLong(&ok));
        if (!ok)
            return false;
    }
    return !keys->isEmpty();
}

// A note of the program's tables; one it cannot read stands for every row.
void PgEngine::heard(const Notification& n)
{
    if (n.channel != changeChannel().toUtf8())
        return;
    QByteArray table;
    QVector<qint64> keys;
    bool whole = false;
    data::RowChanges note;
    if (parseNote(n.payload, &table, &keys, &whole)) {
        note.table = table;
        note.keys = std::span<const qint64>(keys.constData(), static_cast<size_t>(keys.size()));
        note.whole = whole;
    } else {
        note.whole = true;
    }
    note.otherSeat = n.sender != m_server.processId();
    m_notes.tell(note);
}

bool PgEngine::failFromServer()
{
    return fail(kindOf(m_server.lastErrorKind()), m_server.lastError());
}

QString PgEngine::numbered(const QString& sql, QStringList* names)
{
    names->clear();
    QString out;
    out.reserve(sql.size() + 8);
    for (const data::sql::Token& t : data::sql::tokens(sql)) {
        if (t.kind == data::sql::Token::Positional) {
            names->append(QString());
            out += u'$' + QString::number(names->size());
        } else if (t.kind == data::sql::Token::Named) {
            const QString name = t.name(sql).toString();
            qsizetype at = names->indexOf(name);
            if (at < 0) {
                names->append(name);
                at = names->size() - 1;
            }
            out += u'$' + QString::number(at + 1);
        } else {
            out += t.text(sql);
        }
    }
    return out;
}

namespace {

// Whether the statement is an INSERT that returns what it made (insertReturningKey):
// its first row's first cell is the key, and no row of the caller's.
bool returnsInsertKey(const QString& sql)
{
    const auto top = data::sql::significant(sql);
    if (top.isEmpty() || !top.first().token.is(sql, u"insert"))
        return false;
    for (const auto& s : top)
        if (s.depth == 0 && s.token.is(sql, u"returning"))
            return true;
    return false;
}

} // namespace

std::unique_ptr<data::Statement> PgEngine::prepare(const QString& sql)
{
    clearError();
    if (!reconnect())
        return nullptr;
    QStringList names;
    QString text = numbered(sql, &names);
    const bool insertKey = returnsInsertKey(text);
    return std::make_unique<PgStatement>(*this, text, names, insertKey);
}

bool PgEngine::exec(const QString& sql)
{
    clearError();
    if (!reconnect())
        return false;
    if (!m_server.exec(sql))
        return failFromServer();
    m_changes = m_server.rowsAffected();
    return true;
}

bool PgEngine::begin()
{
    // The server would only warn and carry on in the open transaction, and the
    // second guard's rollback would then undo the first one's work: refused, as
    // the file engine refuses it.
    if (inTransaction())
        return fail(data::ErrorKind::Other,
            serverMessage("25001", u"there is already a transaction in progress"_s, m_server.place()));
    m_inTransaction = exec(u"BEGIN"_s);
    return m_inTransaction;
}

bool PgEngine::commit()
{
    // A failed statement aborted the transaction: the server would answer COMMIT
    // with a rollback and no failure.
    if (inTransaction() && PQtransactionStatus(m_server.handle()) == PQTRANS_INERROR) {
        exec(u"ROLLBACK"_s);
        m_inTransaction = false;
        return fail(
            data::ErrorKind::Other, serverMessage("25P02", u"the transaction was rolled back"_s, m_server.place()));
    }
    const bool ok = exec(u"COMMIT"_s);
    m_inTransaction = false;
    return ok;
}

bool PgEngine::rollback()
{
    const bool ok = exec(u"ROLLBACK"_s);
    m_inTransaction = false;
    return ok;
}

bool PgEngine::inTransaction() const
{
    // A connection lost in a transaction: it lasts for the program until it ends it.
    if (!m_server.isOpen())
        return m_inTransaction;
    return PQtransactionStatus(m_server.handle()) != PQTRANS_IDLE;
}

QString PgEngine::quoted(const QString& name) const
{
    return pg::quoted(name);
}

QString PgEngine::keyColumn(const QString& table) const
{
    const data::TableDef* t = data::findTable(table);
    return t ? pg::quoted(pg::keyColumn(*t)) : u"ctid"_s;
}

bool PgEngine::hasRowVersion(const QString& table) const
{
    return data::findTable(table) != nullptr; // every table of the program's layout
}

// Text columns on the server carry the pinyin collation: ordered by pinyin, but
// equal only where the bytes are. lower() under the "C" collation lowers ASCII
// letters and nothing else, which is what the file's NOCASE folds.
QString PgEngine::textEquals(const QString& column, const QString& value) const
{
    return u"lower(%1 COLLATE \"C\") = lower(%2 COLLATE \"C\")"_s.arg(column, value);
}

// ILIKE under "C" folds only ASCII letters (not Ａ/ａ, Ä/ä), as sqlite3_strlike does;
// an empty ESCAPE makes the backslash a plain letter.
QString PgEngine::likeNoCase(const QString& column, const QString& pattern) const
{
    return u"%1 ILIKE %2 COLLATE \"C\" ESCAPE ''"_s.arg(column, pattern);
}

QString PgEngine::orderBy(const QString& column, bool descending) const
{
    return column + (descending ? u" DESC NULLS LAST"_s : u" NULLS FIRST"_s);
}

// The pinyin collation alone puts "bmw" before "BMW" where the file sees a tie.
QString PgEngine::orderByText(const QString& column, bool descending) const
{
    return orderBy(u"lower(%1 COLLATE \"C\") COLLATE pinyin"_s.arg(column), descending);
}

QString PgEngine::groupKey(const QString& column) const
{
    return u"lower(%1 COLLATE \"C\")"_s.arg(column);
}

QString PgEngine::firstByKey(const QString& column, const QString& key) const
{
    return u"(array_agg(%1 ORDER BY %2))[1]"_s.arg(column, key);
}

QString PgEngine::insertReturningKey(const QString& table) const
{
    const data::TableDef* t = data::findTable(table);
    return t ? u"RETURNING "_s + pg::quoted(pg::keyColumn(*t)) : QString();
}

} // namespace pg
