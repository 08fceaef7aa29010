#include "heldrows.h"

#include "connection.h"
#include "engine.h"
#include "packedrows.h"
#include "schema.h"
#include "sqliteengine.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace data {

namespace {

// More changed rows than this and reading everything again is cheaper than
// placing each one.
constexpr int kMostChanges = 2000;
// Rows read again each get a small block of their own; past this many blocks the
// rows are copied into one again.
constexpr int kMostBlocks = 512;

// The order cell of a packed row: its text, or nothing for Null.
const char* orderText(const char* p, int cell, qsizetype* size)
{
    for (int i = 0; i < cell; ++i)
        p = packed::skipCell(p);
    const packed::CellRead c = packed::readCell(p);
    if (c.kind == packed::CellRead::Null)
        return nullptr;
    *size = c.size;
    return c.data;
}

// Reads the held columns of the statement's row (column 0 is the row key) onto
// `out`, each text followed by a Null; `filled` gets a bit per column holding a text
// (not Null, not bytes).
void appendRow(QByteArray& out, const Statement& st, int texts, quint32* filled)
{
    *filled = 0;
    const int n = st.columnCount();
    thread_local std::vector<Cell> cells;
    cells.resize(static_cast<size_t>(std::max(0, n - 1)));
    if (n > 1)
        st.cells(1, n, cells.data());
    for (int c = 1; c < n; ++c) {
        const Cell& cell = cells[static_cast<size_t>(c - 1)];
        packed::appendCell(out, cell);
        if (c <= texts) {
            if (cell.type == Cell::Text)
                *filled |= 1u << (c - 1);
            packed::appendNull(out); // ends the text with a zero byte
        }
    }
}

// The selections match as SQLite's LIKE does, on either engine: the server's
// statements match a pattern as the file does, and its text columns hold no bytes.
bool likeReadsBytes()
{
    return SqliteEngine::likeReadsBytes();
}

// A LIKE pattern of nothing but %: every text matches it, and only Null does not.
bool matchesEveryText(const QByteArray& pattern)
{
    return !pattern.isEmpty() && std::all_of(pattern.begin(), pattern.end(), [](char c) { return c == '%'; });
}

} // namespace

// `text` (zero-ended UTF-8) without the dropped characters, into `out`, zero-ended.
static const char* plainCell(const char* text, std::string& out)
{
    out.clear();
    for (const char* p = text; *p;) {
        bool dropped = false;
        for (const std::string_view d : HeldRows::kPlainDropped) {
            if (*p == d.front() && std::strncmp(p, d.data(), d.size()) == 0) {
                p += d.size();
                dropped = true;
                break;
            }
        }
        if (!dropped)
            out += *p++;
    }
    return out.c_str();
}

QString HeldRows::plainText(const QString& text)
{
    std::string out;
    return QString::fromUtf8(plainCell(text.toUtf8().constData(), out));
}

HeldRows::HeldRows(Connection& connection, QString table, QStringList texts, QStringList others, QString orderColumn)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_tableUtf8(m_table.toUtf8())
    , m_texts(std::move(texts))
    , m_others(std::move(others))
    , m_rows(std::make_shared<Rows>())
{
    m_orderText = std::max(0, static_cast<int>(m_texts.indexOf(orderColumn)));
    QStringList rest;
    if (const TableDef* def = findTable(m_table))
        for (const auto& c : def->columns)
            if (!m_texts.contains(c.name) && !m_others.contains(c.name))
                rest << c.name;
    const Engine& engine = m_connection.engine();
    m_keyColumn = engine.keyColumn(m_table);
    QStringList sel { m_keyColumn };
    for (const auto& t : m_texts) {
        m_columns << t << (rest.isEmpty() ? QString() : rest.takeFirst());
        sel << engine.quoted(t);
    }
    for (const auto& o : m_others)
        sel << engine.quoted(o);
    m_columns << m_others << rest;
    m_select = u"SELECT "_s + sel.join(u", "_s) + u" FROM "_s + engine.quoted(m_table);
    Q_ASSERT(m_texts.size() <= 32); // one bit each in Rows::filled
    m_rows->columns = m_columns;
    m_rows->texts = static_cast<int>(m_texts.size());
    m_rows->cells = static_cast<int>(2 * m_texts.size() + m_others.size());
}

HeldRows::~HeldRows()
{
    QObject::disconnect(m_following);
}

bool HeldRows::fail(const QString& text)
{
    m_error = text;
    return false;
}

void HeldRows::note(const RowChanges& changes)
{
    if (m_readAll || !changes.concerns(m_tableUtf8))
        return;
    if (changes.whole) {
        m_readAll = true;
        m_changed.clear();
        return;
    }
    for (qint64 key : changes.keys)
        m_changed.insert(key);
    if (m_changed.size() > kMostChanges) {
        m_readAll = true;
        m_changed.clear();
    }
}

// Follows the notes of the engine in use. True when they were followed already
// (nothing was missed); false after another engine, or one that tells nothing.
bool HeldRows::follow()
{
    ChangeNotes* notes = m_connection.engine().changeNotes();
    if (notes && notes == m_notes.data())
        return true;
    QObject::disconnect(m_following);
    m_notes = notes;
    m_following = notes ? QObject::connect(notes, &ChangeNotes::rowsChanged, [this](const RowChanges& c) { note(c); })
                        : QMetaObject::Connection();
    return false;
}

// As "order by <column> desc" sorts rows read in key order: the few distinct
// texts ranked once in the column's collation (texts it finds equal share a rank,
// Null last), then a stable sort by rank keeps cars of one rank by key. The rows
// stay where they were read (`offsets` into the one block); only the list of them
// is put in order.
void HeldRows::sortRows(Rows& rows, const QVector<qsizetype>& offsets) const
{
    const int cell = 2 * m_orderText;
    const auto n = offsets.size();
    const char* base = rows.blocks.isEmpty() ? nullptr : rows.blocks.first().constData();
    QHash<QByteArray, int> rankOf;
    QVector<int> rank(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype size = 0;
        if (const char* t = orderText(base + offsets[i], cell, &size))
            rankOf.insert(QByteArray(t, size), 0);
    }
    QList<QByteArray> distinct = rankOf.keys();
    std::sort(distinct.begin(), distinct.end(),
        [](const QByteArray& a, const QByteArray& b) { return Connection::compareText(a, b) > 0; });
    int r = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        if (i > 0 && Connection::compareText(distinct[i - 1], distinct[i]) != 0)
            ++r;
        rankOf[distinct[i]] = r;
    }
    const int nullRank = r + 1;
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype size = 0;
        const char* t = orderText(base + offsets[i], cell, &size);
        rank[i] = t ? rankOf.value(QByteArray::fromRawData(t, size)) : nullRank;
    }
    QVector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] < rank[b]; });
    const QVector<qint64> keys = std::exchange(rows.keys, {});
    const QVector<quint32> filled = std::exchange(rows.filled, {});
    rows.rows.resize(n);
    rows.keys.resize(n);
    rows.filled.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const int from = order[i];
        rows.rows[i] = base + offsets[from];
        rows.keys[i] = keys[from];
        rows.filled[i] = filled[from];
    }
}

bool HeldRows::reload()
{
    m_error.clear();
    m_changed.clear();
    m_readAll = false;
    m_loaded = false; // until every row is read
    follow(); // from here on every change is noted
    Engine& engine = m_connection.engine();
    if (!engine.isOpen())
        return fail(u"数据库没有打开。"_s);
    // In the table's own order; sorted here rather than by the engine, which
    // compares the status of every pair in the pinyin collation.
    const auto st = engine.prepare(m_select);
    if (!st)
        return fail(engine.lastError());
    auto rows = std::make_shared<Rows>();
    rows->columns = m_columns;
    rows->texts = static_cast<int>(m_texts.size());
    rows->cells = m_rows->cells;
    // Every row into one block; where each starts is an offset until the block
    // stops growing (and moving).
    QByteArray block;
    QVector<qsizetype> offsets;
    Statement::Step step;
    while ((step = st->step()) == Statement::Step::Row) {
        offsets.append(block.size());
        quint32 filled = 0;
        appendRow(block, *st, rows->texts, &filled);
        rows->keys.append(st->integer(0));
        rows->filled.append(filled);
    }
    if (step != Statement::Step::Done)
        return fail(engine.lastError());
    block.squeeze();
    rows->blocks.append(block);
    sortRows(*rows, offsets);
    m_rows = std::move(rows);
    m_schema = schemaVersion();
    m_loaded = true;
    return true;
}

// Changes with every change of a table's definition (renamed, altered, dropped).
int HeldRows::schemaVersion() const
{
    SqliteEngine* s = m_connection.engine().sqlite();
    return s ? s->schemaVersion() : -1;
}

bool HeldRows::readRow(qint64 key, QByteArray* row, quint32* filled, bool* exists)
{
    Engine& engine = m_connection.engine();
    const auto st = engine.prepare(m_select + u" WHERE "_s + m_keyColumn + u" = ?"_s);
    if (!st || !st->bind(1, key))
        return fail(engine.lastError());
    const Statement::Step step = st->step();
    if (step == Statement::Step::Failed)
        return fail(engine.lastError());
    *exists = step == Statement::Step::Row;
    row->clear();
    if (*exists)
        appendRow(*row, *st, static_cast<int>(m_texts.size()), filled);
    row->squeeze();
    return true;
}

// Where a row goes: order text descending in the column's collation (Null last),
// then row key ascending.
int HeldRows::position(const char* row, qint64 key) const
{
    const int cell = 2 * m_orderText;
    qsizetype n = 0;
    const char* t = orderText(row, cell, &n);
    const QByteArray mine = t ? QByteArray::fromRawData(t, n) : QByteArray();
    // True when the row at i comes before the new one.
    const auto before = [&](int i) {
        qsizetype m = 0;
        const char* o = orderText(m_rows->rows[i], cell, &m);
        if (!o || !t) {
            if (!o && !t)
                return m_rows->keys[i] < key;
            return t == nullptr; // Null comes last
        }
        const int c = Connection::compareText(QByteArray::fromRawData(o, m), mine);
        return c != 0 ? c > 0 : m_rows->keys[i] < key;
    };
    int lo = 0, hi = static_cast<int>(m_rows->rows.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool HeldRows::sync()
{
    m_error.clear();
    const bool followed = follow();
    if (!m_loaded || !followed || m_readAll || schemaVersion() != m_schema)
        return reload();
    if (m_changed.isEmpty())
        return true;
    if (m_rows.use_count() > 1) // a selection or the list still reads the old rows
        m_rows = std::make_shared<Rows>(*m_rows); // the blocks are shared, not copied
    const QSet<qint64> changed = std::exchange(m_changed, {});
    for (qint64 key : changed) {
        QByteArray row;
        quint32 filled = 0;
        bool exists = false;
        if (!readRow(key, &row, &filled, &exists)) {
            m_changed = changed; // tried again next time
            return false;
        }
        const int at = static_cast<int>(m_rows->keys.indexOf(key));
        if (at >= 0) {
            m_rows->rows.remove(at);
            m_rows->keys.remove(at);
            m_rows->filled.remove(at);
        }
        if (exists) {
            m_rows->blocks.append(row); // its own block: the others are shared
            const char* p = m_rows->blocks.constLast().constData();
            const int to = position(p, key);
            m_rows->rows.insert(to, p);
            m_rows->keys.insert(to, key);
            m_rows->filled.insert(to, filled);
        }
    }
    if (m_rows->blocks.size() > kMostBlocks)
        compact();
    return true;
}

// Copies every row, in the list's order, into one new block; what replaced rows
// left behind goes with the old blocks once no one reads them.
void HeldRows::compact()
{
    Rows& rows = *m_rows;
    const auto n = rows.rows.size();
    QVector<qsizetype> offsets(n);
    QByteArray block;
    for (qsizetype i = 0; i < n; ++i) {
        const char* p = rows.rows[i];
        const char* end = p;
        for (int c = 0; c < rows.cells; ++c)
            end = packed::skipCell(end);
        offsets[i] = block.size();
        block.append(p, end - p);
    }
    block.squeeze();
    rows.blocks = { block };
    for (qsizetype i = 0; i < n; ++i)
        rows.rows[i] = block.constData() + offsets[i];
}

bool HeldRows::readsRows(const Selection& sel)
{
    return sel.test != Test::Every && !(sel.test == Test::Like && matchesEveryText(sel.value) && !likeReadsBytes());
}

bool HeldRows::select(const Rows& rows, const Selection& sel, QVector<int>* out, const std::atomic<bool>* cancel)
{
    out->clear();
    const int n = static_cast<int>(rows.rows.size());
    // Which of the text cells are tested, and the last one worth walking to.
    quint32 tested = 0;
    int last = -1;
    for (int c : sel.columns)
        if (c >= 0 && c < rows.texts) {
            tested |= 1u << c;
            last = std::max(last, c);
        }
    if (sel.test == Test::Every) {
        out->resize(n);
        std::iota(out->begin(), out->end(), 0);
    } else if (!readsRows(sel)) {
        // The empty search: the rows with any of the texts, known without reading them.
        out->reserve(n);
        for (int r = 0; r < n; ++r)
            if (rows.filled[r] & tested)
                out->append(r);
    } else {
        const char* pattern = sel.value.constData();
        const char* plainPattern = sel.plainValue.constData();
        quint32 plain = 0;
        for (int c : sel.plain)
            if (c >= 0 && c < rows.texts)
                plain |= 1u << c;
        std::string plainBuffer;
        // Only a text can be LIKE or equal to a text: rows without one are skipped.
        const bool needsText = sel.test == Test::Equal || (sel.test == Test::Like && !likeReadsBytes());
        const bool likeBytes = likeReadsBytes();
        for (int r = 0; r < n; ++r) {
            if (cancel && (r & 0xfff) == 0 && cancel->load(std::memory_order_relaxed))
                return false;
            if (needsText && !(rows.filled[r] & tested))
                continue;
            const char* p = rows.rows[r];
            bool keep = false;
            for (int c = 0; c <= last && !keep; ++c) {
                if (tested & (1u << c)) {
                    const packed::CellRead cell = packed::readCell(p);
                    const bool isText = cell.kind == packed::CellRead::Text;
                    const bool isBytes = cell.kind == packed::CellRead::Blob;
                    switch (sel.test) {
                    case Test::Like:
                        if (plain & (1u << c))
                            keep = isText && SqliteEngine::like(plainPattern, plainCell(cell.data, plainBuffer));
                        else
                            keep = (isText || (isBytes && likeBytes)) && SqliteEngine::like(pattern, cell.data);
                        break;
                    case Test::Equal:
                    case Test::NotEqual: {
                        // Bytes are never equal to a text, as the engine compares them.
                        const bool equal = isText
                            && Connection::compareText(QByteArray::fromRawData(cell.data, cell.size), sel.value) == 0;
                        keep = (isText || isBytes) && equal == (sel.test == Test::Equal);
                        break;
                    }
                    case Test::Every:
                        break;
                    }
                }
                p = packed::skipCell(packed::skipCell(p)); // the text and the Null after it
            }
            if (keep)
                out->append(r);
        }
    }
    if (sel.byKey)
        std::sort(out->begin(), out->end(), [&](int a, int b) { return rows.keys[a] < rows.keys[b]; });
    return true;
}

} // namespace data
