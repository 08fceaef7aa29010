#include "pgengine.h"

#include "data/schema.h"
#include "serverlike.h"
#include "serverschema.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <libpq-fe.h>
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

// Rows come whole from the server; the statement walks them. Text and bytes of
// the current row are held here while the caller reads them.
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
    void cells(int from, int to, data::Cell* out) const override
    {
        m_held.resize(std::max<size_t>(m_held.size(), static_cast<size_t>(to)));
        for (int c = from; c < to; ++c, ++out) {
            *out = {};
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
    }

private:
    // Runs the statement once, at the first step or the first look at its columns.
    bool run()
    {
        if (m_ran)
            return !m_failed;
        m_ran = true;
        Server& s = m_engine.server();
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
    if (!m_server.open(conninfo))
        return failFromServer();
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
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') { // a literal or a quoted name, as it is
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                ++j;
            out += QStringView(sql).mid(i, j - i + 1);
            i = j;
        } else if (c == u'?') {
            names->append(QString());
            out += u'$' + QString::number(names->size());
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
            out += u'$' + QString::number(at + 1);
            i = j - 1;
        } else if (isNameStart(c) && (i == 0 || !isNamePart(sql[i - 1]))) {
            qsizetype j = i;
            while (j < n && isNamePart(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            if (word.compare(u"like"_s, Qt::CaseInsensitive) == 0)
                out += u"ILIKE"_s;
            else
                out += word;
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::unique_ptr<data::Statement> PgEngine::prepare(const QString& sql)
{
    clearError();
    if (!isOpen()) {
        fail(data::ErrorKind::Gone, u"数据库没有打开。"_s);
        return nullptr;
    }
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
    QStringList names;
    if (!m_server.exec(translate(sql, &names)))
        return failFromServer();
    m_changes = m_server.rowsAffected();
    return true;
}

bool PgEngine::begin()
{
    return exec(u"BEGIN"_s);
}

bool PgEngine::commit()
{
    // A failed statement aborted the transaction: the server would answer COMMIT
    // with a rollback and no failure.
    if (inTransaction() && PQtransactionStatus(m_server.handle()) == PQTRANS_INERROR) {
        exec(u"ROLLBACK"_s);
        return fail(
            data::ErrorKind::Other, serverMessage("25P02", u"the transaction was rolled back"_s, m_server.place()));
    }
    return exec(u"COMMIT"_s);
}

bool PgEngine::rollback()
{
    return exec(u"ROLLBACK"_s);
}

bool PgEngine::inTransaction() const
{
    return m_server.handle() && PQtransactionStatus(m_server.handle()) != PQTRANS_IDLE;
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

std::shared_ptr<const data::LikeMatcher> PgEngine::likeMatcher() const
{
    return ServerLike::instance();
}

} // namespace pg
