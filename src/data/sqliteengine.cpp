/*
 * Implements the engine seam over a SQLite handle. prepare() wraps each compiled statement in
 * SqliteStatement, which binds through detail::bindValue and hands result cells out without
 * copying them. exec() runs text one statement at a time and refuses writes when read-only. Every
 * SQLite failure passes through failFromHandle() into lastError(). The update hook installed by
 * setHandle() turns each written row into a change note. readerOpener() builds a second engine of
 * its own on the same file, read-only.
 */
#include "sqliteengine.h"

#include "enginemessages.h"
#include "sqlhelpers.h"
#include "values.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace data {

namespace detail {

// Null and invalid variants bind SQL NULL; Bool binds 0 or 1 and every integer type binds as a
// 64-bit integer.
int bindValue(sqlite3_stmt* st, int at, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return sqlite3_bind_null(st, at);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(st, at, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, at, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, needed because b is a local that
        // dies on return.
        return sqlite3_bind_blob64(st, at, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    // Dates and date-times become the text forms DateTime columns hold; every other type, strings
    // included, binds as its toString() text.
    QString text;
    if (v.typeId() == QMetaType::QDate)
        text = shortDate(v.toDate());
    else if (v.typeId() == QMetaType::QDateTime)
        text = dateTimeText(v.toDateTime());
    else
        text = v.toString();
    const QByteArray t = text.toUtf8();
    // The size given is the UTF-8 byte count, not the character count.
    return sqlite3_bind_text(st, at, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

} // namespace detail

namespace {

// Owns one compiled statement and finalises it when destroyed. It keeps a reference to its engine
// for error reporting, so it must not outlive that engine.
class SqliteStatement final : public Statement {
public:
    SqliteStatement(SqliteEngine& engine, sqlite3_stmt* st)
        : m_engine(engine)
        , m_st(st)
    {
    }
    ~SqliteStatement() override { sqlite3_finalize(m_st); }

    int parameterCount() const override { return sqlite3_bind_parameter_count(m_st); }
    int parameterIndex(const QString& name) const override
    {
        // Names are looked up with the colon prefix: "key" is found as ":key".
        const QByteArray n = (u':' + name).toUtf8();
        return sqlite3_bind_parameter_index(m_st, n.constData());
    }
    bool bind(int position, const QVariant& value) override
    {
        // failFromHandle() always returns false, so this is true only on SQLITE_OK, and records
        // the error otherwise.
        return detail::bindValue(m_st, position, value) == SQLITE_OK || m_engine.failFromHandle();
    }
    Step step() override
    {
        switch (sqlite3_step(m_st)) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default:
            m_engine.failFromHandle();
            return Step::Failed;
        }
    }
    bool reset() override { return sqlite3_reset(m_st) == SQLITE_OK || m_engine.failFromHandle(); }
    bool writes() const override { return !sqlite3_stmt_readonly(m_st); }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(m_st, column)); }
    void cells(int from, int to, Cell* out) const override
    {
        // One call into the statement per cell, the value then read through the
        // value interface: the same reading as the column calls, without entering
        // the connection and finding the column again for its type, text and size.
        for (int c = from; c < to; ++c, ++out) {
            // The pointers stored in Cell stay valid only until the next step, reset or finalise
            // of this statement.
            sqlite3_value* v = sqlite3_column_value(m_st, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                out->type = Cell::Integer;
                out->i = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                out->type = Cell::Real;
                out->d = sqlite3_value_double(v);
                break;
            case SQLITE_TEXT:
                out->type = Cell::Text;
                out->data = reinterpret_cast<const char*>(sqlite3_value_text(v)); // before its size
                out->size = sqlite3_value_bytes(v);
                break;
            case SQLITE_BLOB:
                out->type = Cell::Bytes;
                out->data = static_cast<const char*>(sqlite3_value_blob(v));
                out->size = sqlite3_value_bytes(v);
                break;
            default:
                // SQLITE_NULL lands here.
                out->type = Cell::Null;
            }
        }
    }

private:
    SqliteEngine& m_engine;
    sqlite3_stmt* m_st;
};

const QString kNotOpen = u"数据库没有打开。"_s;

} // namespace

bool SqliteEngine::failFromHandle()
{
    // Without a handle there is no error to read, so the kind falls back to SQLITE_NOMEM.
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
    return fail(engineErrorKind(code), engineMessage(m_db));
}

std::unique_ptr<Statement> SqliteEngine::prepare(const QString& sql)
{
    // Cleared first, so lastError() afterwards reflects only this call.
    clearError();
    if (!m_db) {
        fail(ErrorKind::Gone, kNotOpen);
        return nullptr;
    }
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    // On failure st may still be set, so it is finalised before the error is read.
    if (sqlite3_prepare_v2(m_db, s.constData(), static_cast<int>(s.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        failFromHandle();
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(*this, st);
}

// Statement by statement, so that each can be checked before it runs: on a
// read-only database a statement that would write is refused, not tried.
bool SqliteEngine::exec(const QString& sql)
{
    clearError();
    if (!m_db)
        return fail(ErrorKind::Gone, kNotOpen);
    const QByteArray s = sql.toUtf8();
    const char* at = s.constData();
    const char* const end = at + s.size();
    // tail points just past the statement compiled, so the loop walks the text: "A; B" runs A,
    // then compiles " B".
    while (at < end) {
        detail::Statement st;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, at, static_cast<int>(end - at), &st.st, &tail) != SQLITE_OK)
            return failFromHandle();
        at = tail ? tail : end;
        if (!st.st)
            continue; // only blanks or a comment
        // SQLite counts BEGIN, COMMIT and ROLLBACK as read-only, so transactions still work on a
        // read-only engine.
        if (m_readOnly && !sqlite3_stmt_readonly(st.st))
            return fail(ErrorKind::ReadOnly, m_readOnlyText);
        int rc;
        // Any rows a statement returns are stepped through and dropped.
        while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) { }
        // Statements before the failing one have already run; nothing here undoes them.
        if (rc != SQLITE_DONE)
            return failFromHandle();
    }
    return true;
}

qint64 SqliteEngine::lastInsertKey() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

qint64 SqliteEngine::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool SqliteEngine::begin()
{
    // Going through exec() gives the same error recording and read-only check as any other
    // statement.
    return exec(u"BEGIN"_s);
}

bool SqliteEngine::commit()
{
    return exec(u"COMMIT"_s);
}

bool SqliteEngine::rollback()
{
    return exec(u"ROLLBACK"_s);
}

bool SqliteEngine::inTransaction() const
{
    // Autocommit off means a transaction is open.
    return m_db && !sqlite3_get_autocommit(m_db);
}

QString SqliteEngine::quoted(const QString& name) const
{
    return detail::quoted(name);
}

QString SqliteEngine::keyColumn(const QString&) const
{
    return u"rowid"_s;
}

QString SqliteEngine::textEquals(const QString& column, const QString& value) const
{
    // No COLLATE here: the column's declared collation decides the comparison.
    return column + u" = "_s + value;
}

QString SqliteEngine::likeNoCase(const QString& column, const QString& pattern) const
{
    return column + u" like "_s + pattern; // folds ASCII letters, no escape
}

QString SqliteEngine::orderBy(const QString& column, bool descending) const
{
    return descending ? column + u" DESC"_s : column; // Null is the smallest value
}

QString SqliteEngine::orderByText(const QString& column, bool descending) const
{
    return orderBy(column, descending);
}

QString SqliteEngine::groupKey(const QString& column) const
{
    return column;
}

QString SqliteEngine::firstByKey(const QString& column, const QString&) const
{
    return column;
}

QString SqliteEngine::insertReturningKey(const QString&) const
{
    return {}; // sqlite3_last_insert_rowid
}

SqliteEngine::~SqliteEngine()
{
    // Only a reader's own handle is closed here; a connection's handle is left to the connection.
    if (m_ownsHandle)
        sqlite3_close_v2(m_db);
}

ReaderOpener SqliteEngine::readerOpener() const
{
    // A database in memory or a temporary one has an empty file name, and then there is no opener.
    const char* name = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    if (!name || !*name)
        return {};
    // The path is copied into the lambda, so the opener can outlive this engine.
    const QByteArray path(name);
    return [path](QString* error) -> std::unique_ptr<Engine> {
        sqlite3* db = nullptr;
        const QString file = QString::fromUtf8(path);
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            if (error)
                *error = engineMessage(db, u"数据库文件："_s + QDir::toNativeSeparators(file));
            // sqlite3_open_v2 can leave a handle even on failure, so it is closed after its
            // message is read.
            sqlite3_close_v2(db);
            return nullptr;
        }
        // Waiting for a writer's commit holds up only the reader's own thread.
        detail::setUpHandle(db, 10000);
        auto engine = std::make_unique<SqliteEngine>();
        engine->m_db = db; // no update hook: it writes nothing
        engine->m_ownsHandle = true;
        // A write through this engine is refused with a message naming the file.
        engine->setReadOnly(true, readOnlyMessage(file));
        return engine;
    };
}

void SqliteEngine::setHandle(sqlite3* db)
{
    // Setting the same handle again sends no note.
    if (db == m_db)
        return;
    m_db = db;
    // The hook passes this engine as its context, so the engine must stay at this address while
    // the handle holds the hook.
    if (m_db)
        sqlite3_update_hook(m_db, &SqliteEngine::rowWritten, this);
    // Another file, or none: what was read from the last one says nothing.
    RowChanges all;
    all.whole = true;
    m_notes.tell(all);
}

// SQLite's update hook: every row the handle inserts, updates or deletes, by rowid
// (which is the key of the program's tables).
void SqliteEngine::rowWritten(void* self, int, const char*, const char* table, sqlite3_int64 key)
{
    // The span points at a local, so it is valid only for the length of the tell() call.
    const qint64 k = key;
    RowChanges note;
    note.table = QByteArrayView(table);
    note.keys = std::span<const qint64>(&k, 1);
    static_cast<SqliteEngine*>(self)->m_notes.tell(note);
}

int SqliteEngine::schemaVersion() const
{
    detail::Statement st;
    if (!m_db || sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &st.st, nullptr) != SQLITE_OK
        || sqlite3_step(st.st) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int(st.st, 0);
}

bool SqliteEngine::like(const char* pattern, const char* text)
{
    // sqlite3_strlike returns 0 on a match; escape character 0 means no escape.
    return sqlite3_strlike(pattern, text, 0) == 0;
}

bool SqliteEngine::likeReadsBytes()
{
    // Kept in a static and read once, since the build option cannot change while the program runs.
    static const bool reads = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") == 0;
    return reads;
}

} // namespace data
