/*
 * Holds a statement's lines, decides whether its rows can be written back, and serves those rows
 * cell by cell to readers and editors. analyse() judges writability from the statement's own
 * tokens; when it is writable, it puts a hidden key column, and a version column where the table
 * has one, before the selected columns of the SQL that open() runs. open() binds each parameter
 * from the master query's current row or from setParam() and reads every row into packed own rows;
 * openWith() instead shares a RowSet and picks rows of it by index. Each entry of m_rows is a
 * RowSet row index when non-negative, and ~i of own row i when negative. Moves post pending edits
 * first, and a master's moves reopen the query when its parameter values change.
 */
#include "query.h"

#include "connection.h"
#include "engine.h"
#include "packedrows.h"
#include "schema.h"
#include "sqlhelpers.h"
#include "sqllexer.h"
#include "values.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace data {

using namespace packed;
using detail::sameValue;

// Registered with the connection for its whole life and detached again in the destructor.
Query::Query(Connection* connection, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    if (m_connection)
        m_connection->attach(this);
}

Query::~Query()
{
    if (m_connection)
        m_connection->detach(this);
}

// --- statement -------------------------------------------------------------

void Query::setSql(const QStringList& lines)
{
    // Closed first so held rows never outlive the statement they came from; analyse() then works
    // out writability and the executed SQL again.
    close();
    m_lines = lines;
    analyse();
}

void Query::clearSql()
{
    setSql({});
}

void Query::addLine(const QString& line)
{
    close();
    m_lines << line;
    analyse();
}

// Each line ends in CRLF, the last too: {"select *", "from t"} gives "select *\r\nfrom t\r\n".
QString Query::statementText() const
{
    QString s;
    for (const auto& l : m_lines)
        s += l + u"\r\n"_s;
    return s;
}

namespace {

// The name a table token stands for: a word as written, a quoted name without
// its quotes.
QString nameOf(QStringView sql, const sql::Token& t)
{
    // Examples: [My Table] gives My Table, and "a""b" gives a"b; a bracket name without its
    // closing bracket loses only the opening one.
    const QStringView text = t.text(sql);
    if (t.kind == sql::Token::Word)
        return text.toString();
    if (text.startsWith(u'['))
        return text.mid(1, text.size() - (text.endsWith(u']') ? 2 : 1)).toString();
    QString inner = text.mid(1, text.size() - (text.size() > 1 && text.endsWith(u'"') ? 2 : 1)).toString();
    return inner.replace(u"\"\""_s, u"\""_s);
}

} // namespace

// Writable: a select of plain rows from one table, without DISTINCT, grouping,
// an aggregate, a compound, a join or a subquery in its FROM clause. Only the
// statement's own clauses count (parenthesis depth 0), never those of a subquery,
// a literal or a comment.
void Query::analyse()
{
    m_parsed = parseParams(statementText());
    m_execSql = m_parsed.sql;
    // Reset first, so a statement that fails any test below stays read-only and runs as parsed.
    m_addsKey = false;
    m_versionColumn.clear();
    m_tableName.clear();
    m_table = nullptr;

    const QString& text = m_parsed.sql;
    const QList<sql::Significant> all = sql::significant(text);
    QList<sql::Token> top; // the statement's own tokens
    for (const auto& s : all)
        if (s.depth == 0)
            top.append(s.token);
    // Past the end this is false, so every lookahead such as word(i + 1, …) stays in range.
    const auto word = [&](qsizetype i, QStringView w) { return i < top.size() && top[i].is(text, w); };
    if (!word(0, u"select") || word(1, u"distinct") || top.size() < 2)
        return; // not a select, or not plain rows: nothing to write back
    qsizetype from = -1;
    // Scans the whole top level: any of these words makes it read-only, and the first FROM is
    // kept.
    for (qsizetype i = 1; i < top.size(); ++i) {
        static const QStringList grouped { u"having"_s, u"union"_s, u"intersect"_s, u"except"_s };
        for (const QString& g : grouped)
            if (word(i, g))
                return;
        if (word(i, u"group") && word(i + 1, u"by"))
            return;
        if (from < 0 && word(i, u"from"))
            from = i;
    }
    // A FROM with nothing after it.
    if (from < 0 || from + 1 >= top.size())
        return;
    // An aggregate makes one row of many: no row of the table to write back to (and
    // a server refuses the row key beside it).
    static const QStringList aggregates { u"count"_s, u"sum"_s, u"avg"_s, u"min"_s, u"max"_s, u"total"_s,
        u"group_concat"_s };
    // Only between SELECT and FROM, and only a name followed by "(": a column named count stays
    // writable.
    for (qsizetype i = 1; i + 1 < from; ++i)
        if (top[i + 1].isPunct(text, u'('))
            for (const QString& a : aggregates)
                if (word(i, a))
                    return;
    const sql::Token& table = top[from + 1];
    // A parenthesis (a subquery) or a literal here leaves the statement read-only.
    if (table.kind != sql::Token::Word && table.kind != sql::Token::QuotedName)
        return;
    qsizetype next = from + 2;
    static const QStringList clauses { u"where"_s, u"order"_s, u"group"_s, u"limit"_s, u"join"_s, u"inner"_s, u"left"_s,
        u"right"_s, u"full"_s, u"cross"_s, u"natural"_s, u"outer"_s, u"having"_s, u"union"_s, u"intersect"_s,
        u"except"_s, u"window"_s };
    // Skips an optional AS and an alias that is not a clause word: in "select * from t x where …"
    // x is the alias and next stands on where.
    if (word(next, u"as"))
        ++next;
    if (next < top.size() && (top[next].kind == sql::Token::QuotedName || top[next].kind == sql::Token::Word)
        && !std::any_of(clauses.begin(), clauses.end(), [&](const QString& c) { return word(next, c); }))
        ++next; // an alias
    static const QStringList joins { u"inner"_s, u"left"_s, u"right"_s, u"full"_s, u"cross"_s, u"natural"_s, u"join"_s,
        u"outer"_s };
    // A comma (a second table), a dot (a qualified name such as main.t, whose first part was taken
    // as the table) or a join word after the table makes it read-only.
    if (next < top.size()
        && (top[next].isPunct(text, u',') || top[next].isPunct(text, u'.')
            || std::any_of(joins.begin(), joins.end(), [&](const QString& j) { return word(next, j); })))
        return;
    m_tableName = nameOf(text, table);
    m_table = findTable(m_tableName);
    m_addsKey = true;
    // Without a connection the key is rowid.
    m_keyColumn = m_connection ? m_connection->engine().keyColumn(m_tableName) : u"rowid"_s;
    QString hidden = m_keyColumn + u" AS \"__rk\", "_s;
    if (m_connection && m_connection->engine().hasRowVersion(m_tableName)) {
        m_versionColumn = m_connection->engine().quoted(rowVersionName().toString());
        hidden += m_versionColumn + u" AS \"__rv\", "_s;
    }
    // top[1].start keeps "select " with its blanks, so "select a from t" runs as "select rowid AS
    // "__rk", a from t".
    const qsizetype at = top[1].start; // after "select" and its blanks
    m_execSql = text.left(at) + hidden + text.mid(at);
}

void Query::setParam(const QString& name, const QVariant& value)
{
    // Names are lowered, so parameters match whatever their case.
    m_params.insert(name.toLower(), value);
}

QVariant Query::param(const QString& name) const
{
    return m_params.value(name.toLower());
}

void Query::setMaster(Query* master)
{
    // Drops only the old master's links to this query.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    if (!master)
        return;
    connect(master, &Query::currentChanged, this, [this] { masterMoved(); });
    // A refresh of any other row of the master is ignored.
    connect(master, &Query::rowRefreshed, this, [this](int row) {
        if (m_master && row == m_master->currentRow())
            masterMoved();
    });
}

QVariant Query::paramValue(const QString& name) const
{
    // A master column of the parameter's name wins over a value given with setParam().
    if (m_master && m_master->hasColumn(name))
        return m_master->value(name);
    return m_params.value(name.toLower());
}

void Query::masterMoved()
{
    if (!isOpen())
        return;
    QVector<QVariant> now;
    for (const auto& p : m_parsed.params)
        now << paramValue(p);
    // Compared with the values open() bound: same values on the same master row mean no reopen.
    bool same = now.size() == m_masterValues.size();
    for (int i = 0; same && i < now.size(); ++i)
        same = sameValue(now[i], m_masterValues[i]);
    if (same && m_master && m_master->currentRow() == m_masterRow)
        return;
    // A pending edit is posted before the rows go; if that fails it is dropped.
    if (!leaveEditing())
        cancel(); // the error was reported by the failed store
    reopen();
}

// --- open / close ------------------------------------------------------------

bool Query::fail(const QString& text, ErrorKind kind)
{
    m_error = text;
    m_errorKind = kind;
    emit error(text);
    return false;
}

bool Query::failFrom(const Engine& engine)
{
    // An engine error without a kind is reported as Other, so every failure carries one.
    return fail(
        engine.lastError(), engine.lastErrorKind() == ErrorKind::None ? ErrorKind::Other : engine.lastErrorKind());
}

std::unique_ptr<Statement> Query::prepareAndBind(const QString& sql, const QStringList& params)
{
    if (!m_connection || !m_connection->engine().isOpen()) {
        fail(u"数据库没有打开。"_s);
        return nullptr;
    }
    Engine& engine = m_connection->engine();
    auto st = engine.prepare(sql);
    if (!st) {
        failFrom(engine);
        return nullptr;
    }
    // Positions are 1-based, in the order parseParams() found the names.
    for (int i = 0; i < params.size(); ++i)
        if (!st->bind(i + 1, paramValue(params[i]))) {
            failFrom(engine);
            return nullptr;
        }
    return st;
}

bool Query::open()
{
    if (isOpen())
        return true;
    clearError();
    if (m_lines.isEmpty())
        return fail(u"没有要执行的查询语句。"_s);

    const auto st = prepareAndBind(m_execSql, m_parsed.params);
    if (!st)
        return false;

    // Kept for masterMoved() to compare against.
    m_masterValues.clear();
    for (const auto& p : m_parsed.params)
        m_masterValues << paramValue(p);
    m_masterRow = m_master ? m_master->currentRow() : -1;

    const int n = st->columnCount();
    // Skips the hidden columns: 2 with a version, 1 with only the key, 0 when read-only.
    const int from = m_addsKey ? (isVersioned() ? 2 : 1) : 0;
    // The row version is never one of the result's columns, also where "select *"
    // or a join brings it: the columns are read in the runs between.
    QStringList cols;
    QVector<std::pair<int, int>> runs; // [from, to) of the shown columns
    // Example: result __rk, a, b, RowVersion, c with from = 1 gives cols a, b, c and runs [1,3)
    // and [4,5).
    for (int c = from; c < n; ++c) {
        const QString name = st->columnName(c);
        if (name.compare(rowVersionName(), Qt::CaseInsensitive) == 0)
            continue;
        cols << name;
        if (!runs.isEmpty() && runs.last().second == c)
            ++runs.last().second;
        else
            runs.append({ c, c + 1 });
    }

    // Each row is read in one call to the statement, its key and version with it,
    // and packed from there with one allocation.
    QVector<int> rows;
    QVector<OwnRow> own;
    std::vector<Cell> row(static_cast<size_t>(n));
    Statement::Step step;
    while ((step = st->step()) == Statement::Step::Row) {
        // Own row i is stored as ~i: the first row is -1, the second -2.
        rows.append(~static_cast<int>(own.size()));
        if (n > 0)
            st->cells(0, n, row.data());
        // Cell 0 is the key and cell 1 the version only when those hidden columns were added;
        // otherwise both are 0.
        own.append({ packRuns(row.data(), runs.constData(), runs.size()), m_addsKey ? integerOf(row[0]) : 0,
            isVersioned() ? integerOf(row[1]) : 0 });
    }
    // A step error holds nothing and the query stays closed.
    if (step != Statement::Step::Done)
        return failFrom(m_connection->engine());
    hold(cols, nullptr, std::move(rows), std::move(own));
    return true;
}

bool Query::openWith(std::shared_ptr<const RowSet> set, QVector<int> picked)
{
    if (isOpen())
        return true;
    clearError();
    m_masterValues.clear();
    for (const auto& p : m_parsed.params)
        m_masterValues << paramValue(p);
    m_masterRow = m_master ? m_master->currentRow() : -1;
    // Copied before the call, because std::move(set) in the same argument list may leave set empty
    // before a set->columns argument would be read.
    const QStringList columns = set->columns;
    hold(columns, std::move(set), std::move(picked), {});
    return true;
}

void Query::hold(const QStringList& cols, std::shared_ptr<const RowSet> set, QVector<int> rows, QVector<OwnRow> own)
{
    const RowsChanging changing(m_changingRows);
    emit aboutToReset();
    m_columns = cols;
    m_defIndex.clear();
    // Each result column maps to its table column (the last case-insensitive match), or -1 without
    // a table or for a column the table lacks.
    for (const auto& c : m_columns) {
        int idx = -1;
        if (m_table)
            for (int i = 0; i < m_table->columns.size(); ++i)
                if (m_table->columns[i].name.compare(c, Qt::CaseInsensitive) == 0)
                    idx = i;
        m_defIndex << idx;
    }
    m_set = std::move(set);
    m_rows = std::move(rows);
    m_own = std::move(own);
    m_pending.clear();
    m_state = Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    // A shared row is brought up to date before it is first shown.
    makeWhole(m_current);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

void Query::makeWhole(int row)
{
    if (row >= 0 && row < m_rows.size() && m_rows[row] >= 0)
        readBack(row, keyOf(row)); // a row gone from the table stays as it was
}

const char* Query::rowCells(int row, int* cells) const
{
    // Shared rows carry the set's cell count; own rows have one cell per result column.
    const int r = m_rows[row];
    if (r >= 0) {
        *cells = m_set->cells;
        return m_set->rows[r];
    }
    *cells = static_cast<int>(m_columns.size());
    return m_own[~r].cells.constData();
}

qint64 Query::keyOf(int row) const
{
    // Out of range, and so with no current row, the key is 0.
    if (row < 0 || row >= m_rows.size())
        return 0;
    const int r = m_rows[row];
    return r >= 0 ? m_set->keys[r] : m_own[~r].key;
}

void Query::close()
{
    // Pending edits go even when already closed.
    m_pending.clear();
    if (m_state == Inactive)
        return;
    const RowsChanging changing(m_changingRows);
    emit aboutToReset();
    m_rows.clear();
    m_own.clear();
    m_set.reset();
    m_columns.clear();
    m_defIndex.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_state = Inactive;
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
}

bool Query::reopen()
{
    close();
    return open();
}

bool Query::execute()
{
    clearError();
    m_affected = 0;
    // Runs the statement as parsed, without the hidden columns, and steps past any rows it
    // returns.
    const auto st = prepareAndBind(m_parsed.sql, m_parsed.params);
    if (!st)
        return false;
    // On a read-only database a statement that would write is refused, not tried.
    if (m_connection->isReadOnly() && st->writes())
        return fail(m_connection->readOnlyText());
    Engine& engine = m_connection->engine();
    Statement::Step step;
    while ((step = st->step()) == Statement::Step::Row) { }
    if (step != Statement::Step::Done)
        return failFrom(engine);
    // changes() and lastInsertKey() are read before any other statement can run on the engine.
    m_affected = static_cast<int>(engine.changes());
    m_insertKey = engine.lastInsertKey();
    return true;
}

// --- rows --------------------------------------------------------------------

int Query::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const ColumnDef* Query::columnDef(int col) const
{
    if (!m_table || col < 0 || col >= m_defIndex.size() || m_defIndex[col] < 0)
        return nullptr;
    return &m_table->columns[m_defIndex[col]];
}

QVariant Query::rawValue(int row, int column) const
{
    // The stored value: no pending edit and no Money scaling.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    int cells = 0;
    const char* first = rowCells(row, &cells);
    const char* p = cellAt(first, cells, column);
    return p ? decodeCell(p) : QVariant();
}

QVariant Query::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    // The current row shows its pending edits in place of the stored values.
    if (row == m_current) {
        auto it = m_pending.constFind(column);
        if (it != m_pending.constEnd())
            return *it;
    }
    QVariant v = rawValue(row, column);
    const ColumnDef* def = columnDef(column);
    // Money is kept ×10000: 125000 reads as 12.5.
    if (def && def->type == ColType::Money && !v.isNull())
        return v.toDouble() / 10000.0;
    return v;
}

void Query::values(int row, const QVector<int>& columns, QVector<QVariant>& out) const
{
    out.resize(columns.size());
    // The fast path walks the packed row once, so columns should be ascending: for {2, 0}, column
    // 2 is read, and 0 lies behind the walk (at != c) and gives Null.
    const bool plain = row >= 0 && row < m_rows.size() && !(row == m_current && !m_pending.isEmpty());
    if (!plain) {
        for (int i = 0; i < columns.size(); ++i)
            out[i] = value(row, columns[i]);
        return;
    }
    int cells = 0;
    const char* p = rowCells(row, &cells);
    int at = 0; // the column p stands on
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns[i];
        while (at < c && at < cells) {
            p = skipCell(p);
            ++at;
        }
        if (c < 0 || c >= m_columns.size() || at >= cells || at != c) {
            out[i] = QVariant();
            continue;
        }
        QVariant v = decodeCell(p);
        const ColumnDef* def = columnDef(c);
        if (def && def->type == ColType::Money && !v.isNull())
            v = v.toDouble() / 10000.0;
        out[i] = std::move(v);
    }
}

bool Query::cellViews(int row, const QVector<int>& columns, QVector<CellView>& out) const
{
    // False for a row with pending edits, so the caller reads value() instead; the views point
    // into the held row's cells, not copies.
    if (row < 0 || row >= m_rows.size() || (row == m_current && !m_pending.isEmpty()))
        return false;
    out.resize(columns.size());
    int cells = 0;
    const char* p = rowCells(row, &cells);
    int at = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns[i];
        while (at < c && at < cells) {
            p = skipCell(p);
            ++at;
        }
        CellView& v = out[i];
        v = CellView();
        if (c < 0 || c >= m_columns.size() || at >= cells || at != c)
            continue;
        const CellRead cell = readCell(p);
        switch (cell.kind) {
        case CellRead::Integer: {
            const ColumnDef* def = columnDef(c);
            v.kind = CellView::Number;
            // Only integer cells of a Money column are scaled; reals come as stored.
            v.number = def && def->type == ColType::Money ? static_cast<double>(cell.i) / 10000.0
                                                          : static_cast<double>(cell.i);
            break;
        }
        case CellRead::Real:
            v.kind = CellView::Number;
            v.number = cell.d;
            break;
        case CellRead::Text:
        case CellRead::Blob:
            v.kind = cell.kind == CellRead::Text ? CellView::Text : CellView::Bytes;
            v.bytes = QByteArrayView(cell.data, cell.size);
            break;
        case CellRead::Null:
            break;
        }
    }
    return true;
}

QVariant Query::value(const QString& column) const
{
    return value(m_current, columnIndex(column));
}

qint64 Query::rowKey() const
{
    return keyOf(m_current);
}

qint64 Query::rowVersion() const
{
    // Only own rows carry a version; shared rows and no row give 0.
    if (m_current < 0 || m_current >= m_rows.size() || m_rows[m_current] >= 0)
        return 0;
    return m_own[~m_rows[m_current]].version;
}

void Query::setCurrent(int row)
{
    // Made whole before it becomes current, so currentChanged() listeners read fresh values.
    makeWhole(row);
    m_current = row;
    emit currentChanged(row);
}

bool Query::leaveEditing()
{
    // Posts pending edits, if any; false keeps the query where it is.
    return !isEditing() || post();
}

bool Query::moveTo(int row)
{
    if (!isOpen() || m_removing || row < 0 || row >= m_rows.size())
        return false;
    // Cleared on every valid move; first() and last() set their flag again afterwards.
    m_eof = m_bof = false;
    if (row == m_current)
        return true;
    if (!leaveEditing())
        return false;
    if (row >= m_rows.size()) // the dropped new row was the target
        row = static_cast<int>(m_rows.size()) - 1;
    if (row != m_current)
        setCurrent(row);
    return row >= 0;
}

bool Query::first()
{
    if (!isOpen() || m_rows.isEmpty()) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = moveTo(0);
    m_bof = true;
    return ok;
}

bool Query::last()
{
    if (!isOpen() || m_rows.isEmpty()) {
        m_eof = m_bof = true;
        return false;
    }
    const bool ok = moveTo(static_cast<int>(m_rows.size()) - 1);
    m_eof = true;
    return ok;
}

bool Query::next()
{
    if (!isOpen())
        return false;
    // At the end the edits are still posted and the query stays on the last row, with eof set.
    if (m_current + 1 >= m_rows.size()) {
        if (!leaveEditing())
            return false;
        m_eof = true;
        return false;
    }
    return moveTo(m_current + 1);
}

bool Query::prior()
{
    if (!isOpen())
        return false;
    if (m_current <= 0) {
        if (!leaveEditing())
            return false;
        m_bof = true;
        return false;
    }
    return moveTo(m_current - 1);
}

bool Query::locate(const QString& column, const QVariant& v)
{
    const int c = columnIndex(column);
    if (c < 0)
        return false;
    // The first match wins; value() is compared, so pending edits and Money scaling count.
    for (int r = 0; r < m_rows.size(); ++r)
        if (sameValue(value(r, c), v))
            return moveTo(r);
    return false;
}

} // namespace data
