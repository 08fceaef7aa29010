/*
 * Builds a fresh SQLite program file beside a target and then puts it in the target's place;
 * copyProgramRows copies another program file's rows through it. ProgramFileWriter makes a
 * temporary folder next to the target and creates every schema table inside one open transaction.
 * It then takes rows table by table through startTable() and insert(). finish() commits, checks
 * integrity and each table's row count against what it was given, and replaces the target. Any
 * failure drops the handle and, with it, the temporary folder.
 */
#include "programfilewriter.h"
#include "enginemessages.h"
#include "filesafety.h"
#include "sqlhelpers.h"
#include "sqliteengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace data {

// Everything one write owns. Destroying it finalizes the statement and closes the database, and
// then the QTemporaryDir member goes, removing the folder and the file in it.
struct ProgramFileWriter::Handle {
    std::unique_ptr<QTemporaryDir> folder;
    QString file;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    const TableDef* table = nullptr;
    QHash<QString, qint64> rows; // by table name, of the tables before `table`
    qint64 tableRows = 0; // of `table`

    // Adds the current table's count to `rows` before another table starts, so rowsOf() and
    // finish() see totals per table; a table started twice adds up.
    void tableDone()
    {
        if (table)
            rows[table->name] += tableRows;
        table = nullptr;
        tableRows = 0;
    }
    // True from create()'s BEGIN until finish() commits; startTable, keepKeysPast, addLayoutRows
    // and finish refuse to run without it.
    bool inTransaction = false;

    // SQLite accepts null handles in both calls, so this can run more than once.
    void closeHandle()
    {
        sqlite3_finalize(insert);
        insert = nullptr;
        sqlite3_close_v2(db);
        db = nullptr;
    }
    ~Handle() { closeHandle(); }
};

ProgramFileWriter::ProgramFileWriter(const QString& target, const QString& tempPrefix, const QString& where)
    : m_target(QFileInfo(target).absoluteFilePath())
    , m_tempPrefix(tempPrefix)
    , m_where(where)
{
}

ProgramFileWriter::~ProgramFileWriter()
{
    discard();
}

// The handle closed, then the temporary folder goes with the file and anything
// SQLite left beside it.
void ProgramFileWriter::discard()
{
    // Dropping the handle is the whole discard.
    m_h.reset();
}

// Every failure drops the handle, so after a false return the writer must start again with
// create().
bool ProgramFileWriter::fail(const QString& text)
{
    m_error = text;
    discard();
    return false;
}

bool ProgramFileWriter::failFromEngine()
{
    // The engine's own text is read before fail() destroys the handle it comes from.
    m_engineText = m_h && m_h->db ? QString::fromUtf8(sqlite3_errmsg(m_h->db)) : QString();
    return fail(engineMessage(m_h ? m_h->db : nullptr, m_where));
}

bool ProgramFileWriter::create()
{
    // create() starts over, removing any earlier temporary file and clearing the error state.
    discard();
    m_error.clear();
    m_engineText.clear();
    m_refused = false;
    m_h = std::make_unique<Handle>();
    const QString folder = QFileInfo(m_target).absolutePath();
    // QTemporaryDir replaces XXXXXX with a unique suffix, inside the target's own folder.
    m_h->folder = std::make_unique<QTemporaryDir>(folder + u'/' + m_tempPrefix + u"-XXXXXX"_s);
    if (!m_h->folder->isValid())
        return fail(
            u"无法在文件夹“%1”中写入（%2）。"_s.arg(QDir::toNativeSeparators(folder), m_h->folder->errorString()));
    m_h->file = m_h->folder->filePath(QFileInfo(m_target).fileName());
    const QByteArray p = QFile::encodeName(m_h->file);
    if (sqlite3_open_v2(
            p.constData(), &m_h->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return failFromEngine();
    // Extended result codes let step() tell a constraint refusal by the code's low byte.
    sqlite3_extended_result_codes(m_h->db, 1);
    // The file is thrown away on any failure and forced to the disk whole before it
    // takes the target's place: it needs no journal and no syncing meanwhile.
    QStringList sql { u"PRAGMA journal_mode = OFF"_s, u"PRAGMA synchronous = OFF"_s, u"BEGIN"_s };
    // Every table with its index statements, then the schema version in user_version, all run
    // inside the BEGIN.
    for (const TableDef& t : tables())
        sql << createTableSql(t) << t.indexes;
    sql << u"PRAGMA user_version = %1"_s.arg(kSchemaVersion);
    for (const QString& s : sql)
        if (sqlite3_exec(m_h->db, s.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return failFromEngine();
    m_h->inTransaction = true;
    return true;
}

bool ProgramFileWriter::startTable(const TableDef& table)
{
    if (!m_h || !m_h->inTransaction)
        return fail(u"新的数据库文件没有建立。"_s);
    // The previous table's insert statement is finalized before the next one is prepared.
    sqlite3_finalize(m_h->insert);
    m_h->insert = nullptr;
    QStringList names, marks;
    for (const ColumnDef& c : table.columns) {
        names << detail::quoted(c.name);
        marks << u"?"_s;
    }
    // Table and column names come from the schema, never from the rows' source.
    const QByteArray sql = (u"INSERT INTO "_s + detail::quoted(table.name) + u" ("_s + names.join(u", "_s)
        + u") VALUES ("_s + marks.join(u", "_s) + u')')
                               .toUtf8();
    if (sqlite3_prepare_v2(m_h->db, sql.constData(), -1, &m_h->insert, nullptr) != SQLITE_OK)
        return failFromEngine();
    // The count moves only after the prepare succeeds.
    m_h->tableDone();
    m_h->table = &table;
    return true;
}

bool ProgramFileWriter::insert(std::span<const QVariant> row)
{
    if (!m_h || !m_h->insert)
        return fail(u"新的数据库文件没有建立。"_s);
    sqlite3_stmt* st = m_h->insert;
    const int columns = int(m_h->table->columns.size());
    // Short rows are padded with Null and extra values are ignored: a 3-value row in a 5-column
    // table binds Null to parameters 4 and 5.
    for (int i = 0; i < columns; ++i)
        if (detail::bindValue(st, i + 1, i < int(row.size()) ? row[size_t(i)] : QVariant()) != SQLITE_OK)
            return failFromEngine();
    return step();
}

bool ProgramFileWriter::insert(std::span<const Cell> row)
{
    if (!m_h || !m_h->insert)
        return fail(u"新的数据库文件没有建立。"_s);
    sqlite3_stmt* st = m_h->insert;
    const int columns = int(m_h->table->columns.size());
    for (int i = 0; i < columns; ++i) {
        const Cell c = i < int(row.size()) ? row[size_t(i)] : Cell();
        // A null pointer would bind Null: empty text and empty bytes point at "".
        const char* data = c.data ? c.data : "";
        int rc = SQLITE_OK;
        switch (c.type) {
        case Cell::Null:
            rc = sqlite3_bind_null(st, i + 1);
            break;
        case Cell::Integer:
            rc = sqlite3_bind_int64(st, i + 1, c.i);
            break;
        case Cell::Real:
            rc = sqlite3_bind_double(st, i + 1, c.d);
            break;
        case Cell::Text:
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the cell's data need not outlive
            // the call.
            rc = sqlite3_bind_text64(st, i + 1, data, sqlite3_uint64(c.size), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case Cell::Bytes:
            rc = sqlite3_bind_blob64(st, i + 1, data, sqlite3_uint64(c.size), SQLITE_TRANSIENT);
            break;
        }
        if (rc != SQLITE_OK)
            return failFromEngine();
    }
    return step();
}

bool ProgramFileWriter::step()
{
    sqlite3_stmt* st = m_h->insert;
    if (sqlite3_step(st) != SQLITE_DONE) {
        // The low byte of the extended code is the primary code; m_refused tells the caller that a
        // row broke a constraint, a duplicate key for one, rather than the engine failing.
        m_refused = (sqlite3_extended_errcode(m_h->db) & 0xff) == SQLITE_CONSTRAINT;
        return failFromEngine();
    }
    // Reset keeps the prepared statement for the next row, and insert() binds every column again
    // each time.
    sqlite3_reset(st);
    ++m_h->tableRows;
    return true;
}

qint64 ProgramFileWriter::rowsOf(const QString& table) const
{
    if (!m_h)
        return 0;
    // The current table's rows stay in tableRows until tableDone(), so they are added here.
    return m_h->rows.value(table) + (m_h->table && m_h->table->name == table ? m_h->tableRows : 0);
}

// Raises the table's AUTOINCREMENT counter to at least `key`, so keys given out later stay above
// the copied ones. It first inserts a zero entry if the table has none, then sets seq to the
// larger of the two values.
bool ProgramFileWriter::keepKeysPast(const TableDef& table, qint64 key)
{
    if (!m_h || !m_h->inTransaction)
        return fail(u"新的数据库文件没有建立。"_s);
    // SQLite keeps the highest key given out per table in sqlite_sequence.
    const char* sql[] = {
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, 0"
        " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)",
        "UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1",
    };
    const QByteArray name = table.name.toUtf8();
    for (const char* s : sql) {
        detail::Statement st;
        if (sqlite3_prepare_v2(m_h->db, s, -1, &st.st, nullptr) != SQLITE_OK
            || sqlite3_bind_text(st.st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) != SQLITE_OK
            || (sqlite3_bind_parameter_count(st.st) > 1 && sqlite3_bind_int64(st.st, 2, key) != SQLITE_OK)
            || sqlite3_step(st.st) != SQLITE_DONE)
            return failFromEngine();
    }
    return true;
}

// Closes the current table first so that its count is in `rows`, then runs one statement for each
// row the layout steps from sourceLayout add.
bool ProgramFileWriter::addLayoutRows(int sourceLayout)
{
    if (!m_h || !m_h->inTransaction)
        return fail(u"新的数据库文件没有建立。"_s);
    sqlite3_finalize(m_h->insert);
    m_h->insert = nullptr;
    m_h->tableDone();
    for (const LayoutStep& step : stepsFrom(sourceLayout))
        for (const AddedRow& row : step.rows) {
            detail::Statement st;
            const QByteArray sql = insertMissingSql(row).toUtf8();
            if (sqlite3_prepare_v2(m_h->db, sql.constData(), -1, &st.st, nullptr) != SQLITE_OK)
                return failFromEngine();
            int i = 0;
            for (const auto& v : row.values)
                if (detail::bindValue(st.st, ++i, v.second) != SQLITE_OK)
                    return failFromEngine();
            if (detail::bindValue(st.st, ++i, row.key) != SQLITE_OK || sqlite3_step(st.st) != SQLITE_DONE)
                return failFromEngine();
            // sqlite3_changes counts the rows the statement actually wrote, so a row it does not
            // add counts 0 and `rows` keeps matching the table.
            m_h->rows[row.table] += sqlite3_changes(m_h->db);
        }
    return true;
}

bool ProgramFileWriter::finish()
{
    if (!m_h || !m_h->inTransaction)
        return fail(u"新的数据库文件没有建立。"_s);
    // The last table's statement and count are closed out before the commit.
    sqlite3_finalize(m_h->insert);
    m_h->insert = nullptr;
    m_h->tableDone();
    if (sqlite3_exec(m_h->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failFromEngine();
    m_h->inTransaction = false;

    // Every page sound, and every table holding the rows given.
    {
        detail::Statement check;
        // integrity_check(1) stops at the first problem and returns a single row, "ok" when the
        // file is sound.
        if (sqlite3_prepare_v2(m_h->db, "PRAGMA integrity_check(1)", -1, &check.st, nullptr) != SQLITE_OK
            || sqlite3_step(check.st) != SQLITE_ROW)
            return failFromEngine();
        const QString verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.st, 0)));
        if (verdict != u"ok"_s) {
            m_engineText = verdict;
            return fail(u"新数据库检查未通过：%1"_s.arg(verdict));
        }
    }
    for (const TableDef& t : tables()) {
        detail::Statement count;
        const QByteArray sql = (u"SELECT count(*) FROM "_s + detail::quoted(t.name)).toUtf8();
        if (sqlite3_prepare_v2(m_h->db, sql.constData(), -1, &count.st, nullptr) != SQLITE_OK
            || sqlite3_step(count.st) != SQLITE_ROW)
            return failFromEngine();
        const qint64 n = sqlite3_column_int64(count.st, 0);
        const qint64 given = m_h->rows.value(t.name);
        // Any table whose count differs from what was given fails; 120 rows found against 119
        // given reports both numbers.
        if (n != given)
            return fail(u"新数据库的表“%1”有 %2 行，写入的是 %3 行"_s.arg(t.name).arg(n).arg(given));
    }
    // The database is closed before the file is moved, so no handle holds it.
    if (sqlite3_close_v2(m_h->db) != SQLITE_OK)
        return failFromEngine();
    m_h->db = nullptr;

    // On the disk before it takes the target's name, and the name on the disk before
    // the caller goes on: a crash leaves the old target or the whole new one.
    QString why;
    if (!replaceFile(m_h->file, m_target, &why))
        return fail(why);
    discard();
    return true;
}

// The engine wraps the raw handle, and the destructor detaches it before closing so the engine
// never holds a closed handle.
struct ProgramFileReader::Handle {
    sqlite3* db = nullptr;
    SqliteEngine engine;
    ~Handle()
    {
        engine.setHandle(nullptr);
        sqlite3_close_v2(db);
    }
};

ProgramFileReader::ProgramFileReader()
    : m_h(std::make_unique<Handle>())
{
}

ProgramFileReader::~ProgramFileReader() = default;

bool ProgramFileReader::open(const QString& path)
{
    // Opening replaces any earlier handle. On failure it is replaced again with an empty one,
    // which closes the failed handle and leaves engine() without a database.
    m_h = std::make_unique<Handle>();
    m_error.clear();
    const QByteArray p = QFile::encodeName(path);
    // BEGIN keeps one read transaction open for the reader's life, so every table is read from the
    // same state.
    if (sqlite3_open_v2(p.constData(), &m_h->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec(m_h->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_error = engineMessage(m_h->db);
        m_h = std::make_unique<Handle>();
        return false;
    }
    sqlite3_extended_result_codes(m_h->db, 1);
    // The file may come from anywhere: its schema calls no function with side effects.
    sqlite3_db_config(m_h->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    m_h->engine.setHandle(m_h->db);
    return true;
}

int ProgramFileReader::layout()
{
    auto st = m_h->engine.prepare(u"PRAGMA user_version"_s);
    // A version that cannot be read is taken as 0 before layoutOfFile maps it.
    return layoutOfFile(st && st->step() == Statement::Step::Row ? int(st->integer(0)) : 0);
}

Engine& ProgramFileReader::engine()
{
    return m_h->engine;
}

} // namespace data

namespace data {

// Reads every schema table from the source at its layout and writes it through a writer, carrying
// each AUTOINCREMENT counter across. The reader is closed before the layout rows are added and the
// new file replaces the target. error receives the first failure's message.
bool copyProgramRows(const QString& source, const QString& target, const QString& tempPrefix, const QString& where,
    const std::function<void()>& tick, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    auto in = std::make_unique<ProgramFileReader>();
    if (!in->open(source))
        return fail(in->lastError());
    ProgramFileWriter out(target, tempPrefix, where);
    if (!out.create())
        return fail(out.lastError());
    Engine& e = in->engine();
    const int layout = in->layout();
    const auto readFailed = [&] { return fail(e.lastError()); };
    // The tables come from the program's own schema, so a source table the program lacks is never
    // read.
    for (const TableDef& t : tables()) {
        // Only the columns the program knows, by name.
        bool autoNumber = false;
        for (const ColumnDef& c : t.columns)
            autoNumber = autoNumber || c.type == ColType::AutoNumber;
        auto st = e.prepare(selectAtLayout(t, layout));
        if (!st)
            return readFailed();
        if (!out.startTable(t))
            return fail(out.lastError());
        const int columns = int(t.columns.size());
        // One cell buffer is reused for every row of the table.
        std::vector<Cell> cells(static_cast<size_t>(columns));
        Statement::Step step;
        qint64 n = 0;
        while ((step = st->step()) == Statement::Step::Row) {
            st->cells(0, columns, cells.data());
            if (!out.insert(std::span<const Cell>(cells)))
                return fail(out.lastError());
            // n restarts for each table, so a table of 2500 rows ticks twice.
            if (tick && ++n % 1000 == 0)
                tick();
        }
        // The loop ends on Done or on an error, and only Done goes on.
        if (step != Statement::Step::Done)
            return readFailed();
        // The source's own counter, where it keeps one (a file may lack it).
        if (autoNumber) {
            auto seq = e.prepare(u"SELECT seq FROM sqlite_sequence WHERE name = ?1"_s);
            if (seq && seq->bind(1, t.name) && seq->step() == Statement::Step::Row && seq->type(0) == Cell::Integer
                && !out.keepKeysPast(t, seq->integer(0)))
                return fail(out.lastError());
        }
    }
    in.reset(); // closed before the new file takes the target's name
    // Layout rows come after every copied table, and then finish() verifies the file and replaces
    // the target.
    if (!out.addLayoutRows(layout) || !out.finish())
        return fail(out.lastError());
    return true;
}

} // namespace data
