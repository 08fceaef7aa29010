#include "pgengine.h"

#include "data/connection.h"
#include "data/schema.h"
#include "serverschema.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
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

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9');
}

// Type numbers of the server's built-in types read in place (pg_type.oid).
constexpr unsigned kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat8 = 701, kVarchar = 1043;

// Rows come whole from the server; the statement walks them. Bytes and the few
// values converted of the current row are held here while the caller reads them.
class PgStatement final : public data::Statement {
public:
    PgStatement(PgEngine& engine, QString sql, QStringList names, QString insertKey)
        : m_engine(engine)
        , m_sql(std::move(sql))
        , m_names(std::move(names))
        , m_insertKey(std::move(insertKey))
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
    bool writes() const override
    {
        static const QRegularExpression reads(
            uR"(^\s*(select|with|show|values)\b)"_s, QRegularExpression::CaseInsensitiveOption);
        return !reads.match(m_sql).hasMatch();
    }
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
        if (!m_insertKey.isEmpty()) {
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
    QString m_insertKey;
    QVariantList m_values;
    Rows m_rows;
    int m_row = -1;
    bool m_ran = false;
    bool m_failed = false;
    mutable std::vector<QByteArray> m_held;
};

// Whether `name` is a text column of the program's tables (and no other kind of
// column in any of them).
bool isTextColumn(const QString& name)
{
    static const QSet<QString> text = [] {
        QSet<QString> yes, no;
        for (const auto& t : data::tables())
            for (const auto& c : t.columns)
                (c.type == data::ColType::Text ? yes : no).insert(c.name.toLower());
        return yes - no;
    }();
    return text.contains(name.toLower());
}

// The length of the equality or inequality operator at `i` (=, <>, !=), or 0.
qsizetype comparisonAt(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == u'=')
        return (i > 0 && QStringView(u"<>!=").contains(sql[i - 1])) || next == u'=' ? 0 : 1;
    return (c == u'<' && next == u'>') || (c == u'!' && next == u'=') ? 2 : 0;
}

// Whether one parameter or literal stands at `i` (after blanks), on its own.
bool valueFollows(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    while (i < n && sql[i].isSpace())
        ++i;
    if (i >= n)
        return false;
    if (sql[i] == u'?') {
        ++i;
    } else if (sql[i] == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
        for (++i; i < n && isNamePart(sql[i]);)
            ++i;
    } else if (sql[i] == u'\'') {
        for (++i; i < n && (sql[i] != u'\'' || (i + 1 < n && sql[i + 1] == u'\''));)
            i += sql[i] == u'\'' ? 2 : 1;
        if (i++ >= n)
            return false;
    } else {
        return false;
    }
    while (i < n && sql[i].isSpace())
        ++i;
    return i == n || sql[i] == u')' || sql[i] == u',' || sql[i] == u';' || isNameStart(sql[i]);
}

// When `out` ends in a text column of the program's tables (with or without its
// table, in parentheses or not), wraps it in lower(… COLLATE "C"): ASCII letters
// lowered, nothing else. True when it did.
bool foldTextColumn(QString& out)
{
    static const QRegularExpression column(
        uR"((?:^|(?<=[\s(,]))((?:[^\s."(),=<>!']+\.)?("?)([^\s."(),=<>!']+)\2)([\s)]*)$)"_s);
    const auto m = column.match(out);
    if (!m.hasMatch() || !isTextColumn(m.captured(3)))
        return false;
    out = out.left(m.capturedStart(1)) + u"lower("_s + m.captured(1) + u" COLLATE \"C\")"_s + m.captured(4);
    return true;
}

// An ORDER BY term from `start` to the end of `out` that is a text column, with
// or without its table and direction, ordered by its text with ASCII letters
// lowered ("C" lowers nothing else) under the pinyin collation.
void foldTextTerm(QString& out, qsizetype start)
{
    static const QRegularExpression term(uR"(^(\s*)((?:[^\s."()]+\.)?("?)([^\s."()]+)\3)(\s+(?:asc|desc))?$)"_s,
        QRegularExpression::CaseInsensitiveOption);
    const auto m = term.match(QStringView(out).mid(start));
    if (!m.hasMatch() || !isTextColumn(m.captured(4)))
        return;
    out = out.left(start) + m.captured(1) + u"lower("_s + m.captured(2) + u" COLLATE \"C\") COLLATE pinyin"_s
        + m.captured(5);
}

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

QString PgEngine::translate(const QString& sql, QStringList* names)
{
    names->clear();
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    // After LIKE: its pattern, when it is one parameter or literal, is matched as
    // SQLite's LIKE matches it: ASCII letters without case and no escape character
    // (the server's ILIKE would fold every letter its collation knows, Ａ and ａ,
    // and read a backslash as an escape).
    bool pattern = false;
    const auto patternEnds = [&](qsizetype next) {
        if (!pattern)
            return;
        pattern = false;
        while (next < n && sql[next].isSpace())
            ++next;
        const bool ownEscape = QStringView(sql).mid(next, 6).compare(u"escape"_s, Qt::CaseInsensitive) == 0
            && (next + 6 == n || !isNamePart(sql[next + 6]));
        const bool alone = next == n || sql[next] == u')' || sql[next] == u';' || sql[next] == u','
            || (isNameStart(sql[next]) && !ownEscape);
        if (alone)
            out += u" COLLATE \"C\" ESCAPE ''"_s;
    };
    // In ORDER BY, terms sort as on the file: Nulls first going up and last going
    // down (the server puts them last going up), unless the term says where; and a
    // text column of the program's tables without regard to the case of ASCII
    // letters, Chinese by pinyin, as the file's NOCASE collation does (the server's
    // pinyin collation alone puts "bmw" before "BMW" where the file sees a tie and
    // goes on to the next term). Not in a DISTINCT or compound select, where the
    // server orders only by what the select lists.
    int depth = 0;
    int orderDepth = -1; // the depth of the ORDER BY whose terms are read, or none
    qsizetype termStart = 0; // where the term begins in `out`
    QString previousWord;
    QString lastWord; // of the term, lower case; empty when something else came after it
    bool termHasNulls = false;
    bool termHasContent = false;
    bool onlyListed = false; // DISTINCT or a compound select seen
    // A text column of the program's tables compared (=, <>) with one value is
    // compared as on the file: ASCII letters without case, everything else exactly.
    int setDepth = -1; // the depth of the SET list of an UPDATE (where = assigns), or none
    bool foldOperand = false; // the next value is the other side of such a comparison
    const auto termEnds = [&] {
        if (orderDepth >= 0 && termHasContent) {
            qsizetype blanks = 0;
            while (blanks < out.size() && out[out.size() - 1 - blanks].isSpace())
                ++blanks;
            const QString tail = out.right(blanks);
            out.chop(blanks);
            if (!onlyListed)
                foldTextTerm(out, termStart);
            if (!termHasNulls)
                out += lastWord == u"desc"_s ? u" NULLS LAST"_s : u" NULLS FIRST"_s;
            out += tail;
        }
        lastWord.clear();
        termHasNulls = termHasContent = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // a literal or a quoted name, as it is
            qsizetype j = i + 1;
            while (j < n && (sql[j] != c || (j + 1 < n && sql[j + 1] == c)))
                j += sql[j] == c ? 2 : 1; // a doubled quote stands for one
            const bool fold = std::exchange(foldOperand, false);
            if (fold)
                out += u"lower("_s;
            out += QStringView(sql).mid(i, j - i + 1);
            if (fold)
                out += u" COLLATE \"C\")"_s;
            i = j;
            if (c == u'\'')
                patternEnds(i + 1);
            pattern = false;
            termHasContent = true;
            lastWord.clear();
        } else if (c == u'?') {
            names->append(QString());
            const bool fold = std::exchange(foldOperand, false);
            out += fold ? u"lower($%1 COLLATE \"C\")"_s.arg(names->size()) : u'$' + QString::number(names->size());
            patternEnds(i + 1);
            termHasContent = true;
            lastWord.clear();
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1]) && (i == 0 || sql[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype at = names->indexOf(name, 0);
            if (at < 0) {
                names->append(name);
                at = names->size() - 1;
            }
            const bool fold = std::exchange(foldOperand, false);
            out += fold ? u"lower($%1 COLLATE \"C\")"_s.arg(at + 1) : u'$' + QString::number(at + 1);
            i = j - 1;
            patternEnds(j);
            termHasContent = true;
            lastWord.clear();
        } else if (isNameStart(c) && (i == 0 || !isNamePart(sql[i - 1]))) {
            qsizetype j = i;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            const QString lower = word.toString().toLower();
            static const QStringList clauseAfterOrder { u"limit"_s, u"offset"_s, u"fetch"_s, u"for"_s, u"union"_s,
                u"except"_s, u"intersect"_s, u"window"_s };
            if (lower == u"by"_s && previousWord == u"order"_s && orderDepth < 0) {
                // (one inside a term of another, a window's, is part of that term)
                orderDepth = depth;
                termStart = out.size() + word.size();
                lastWord.clear();
                termHasNulls = termHasContent = false;
            } else if (orderDepth == depth && clauseAfterOrder.contains(lower)) {
                termEnds();
                orderDepth = -1;
            } else {
                termHasContent = true;
                termHasNulls = termHasNulls || lower == u"nulls"_s;
                lastWord = lower;
            }
            if (lower == u"set"_s)
                setDepth = depth;
            else if (depth == setDepth && (lower == u"where"_s || lower == u"from"_s || lower == u"returning"_s))
                setDepth = -1;
            previousWord = lower;
            static const QStringList listedOnly { u"distinct"_s, u"union"_s, u"intersect"_s, u"except"_s };
            onlyListed = onlyListed || listedOnly.contains(lower);
            pattern = lower == u"like"_s;
            out += pattern ? u"ILIKE"_s : word;
            i = j - 1;
        } else if (const qsizetype length = comparisonAt(sql, i); length > 0) {
            if (depth != setDepth && valueFollows(sql, i + length))
                foldOperand = foldTextColumn(out);
            out += QStringView(sql).mid(i, length);
            i += length - 1;
            pattern = false;
            previousWord.clear();
            termHasContent = true;
            lastWord.clear();
        } else {
            if (!c.isSpace()) {
                pattern = false; // a pattern made by an expression: left as written
                previousWord.clear();
            }
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                if (depth == orderDepth) {
                    termEnds();
                    orderDepth = -1;
                }
                --depth;
            } else if ((c == u',' || c == u';') && depth == orderDepth) {
                termEnds();
                if (c == u';')
                    orderDepth = -1;
            }
            if (!c.isSpace() && !(c == u',' && depth == orderDepth)) {
                termHasContent = true;
                lastWord.clear();
            }
            out += c;
            if (c == u',' && depth == orderDepth)
                termStart = out.size();
        }
    }
    termEnds();
    return out;
}

std::unique_ptr<data::Statement> PgEngine::prepare(const QString& sql)
{
    clearError();
    if (!reconnect())
        return nullptr;
    QStringList names;
    QString text = translate(sql, &names);
    // An INSERT into one of the program's tables hands back the key it made.
    static const QRegularExpression insertRe(
        uR"re(^\s*insert\s+into\s+(?:"([^"]+)"|([^\s"(]+)))re"_s, QRegularExpression::CaseInsensitiveOption);
    QString key;
    if (const auto m = insertRe.match(text); m.hasMatch() && !text.contains(u"returning"_s, Qt::CaseInsensitive))
        if (const data::TableDef* t = data::findTable(m.captured(1) + m.captured(2))) {
            key = pg::keyColumn(*t);
            text += u" RETURNING "_s + pg::quoted(key);
        }
    return std::make_unique<PgStatement>(*this, text, names, key);
}

bool PgEngine::exec(const QString& sql)
{
    clearError();
    if (!reconnect())
        return false;
    QStringList names;
    if (!m_server.exec(translate(sql, &names)))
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

QString PgEngine::likeNoCase() const
{
    return u"ILIKE"_s;
}

Server* serverOf(data::Connection& connection)
{
    auto* engine = dynamic_cast<PgEngine*>(&connection.engine());
    return engine ? &engine->server() : nullptr;
}

} // namespace pg
