#include "query.h"

#include "connection.h"
#include "schema.h"
#include "values.h"

#include <QDate>
#include <QRegularExpression>
#include <cstring>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace data {

// ---------------------------------------------------------------------------
// Packed rows: a row is one byte array of cells, each a type byte followed by
// its payload. Most columns of a car are empty, so a Null costs one byte; text
// stays UTF-8 as SQLite hands it over and is decoded only when shown.
namespace {

enum CellType : char { CNull = 0, CInt = 1, CReal = 2, CText = 3, CBlob = 4 };

void appendCell(QByteArray& out, sqlite3_stmt* st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, col);
        out.append(CInt);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, col);
        out.append(CReal);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
        break;
    }
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const quint32 n = static_cast<quint32>(sqlite3_column_bytes(st, col));
        out.append(CText);
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        out.append(p, n);
        break;
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        const quint32 n = static_cast<quint32>(sqlite3_column_bytes(st, col));
        out.append(CBlob);
        out.append(reinterpret_cast<const char*>(&n), sizeof n);
        if (n)
            out.append(p, n);
        break;
    }
    default:
        out.append(CNull);
    }
}

const char* skipCell(const char* p)
{
    switch (*p) {
    case CInt:
    case CReal: return p + 1 + 8;
    case CText:
    case CBlob: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        return p + 1 + sizeof n + n;
    }
    default: return p + 1;
    }
}

QVariant decodeCell(const char* p)
{
    switch (*p) {
    case CInt: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return QVariant(v);
    }
    case CReal: {
        double v;
        std::memcpy(&v, p + 1, sizeof v);
        return QVariant(v);
    }
    case CText:
    case CBlob: {
        quint32 n;
        std::memcpy(&n, p + 1, sizeof n);
        const char* d = p + 1 + sizeof n;
        if (*p == CText)
            return QVariant(QString::fromUtf8(d, n));
        return QVariant(QByteArray(d, n));
    }
    default: return QVariant();
    }
}

QByteArray nullRow(int columns) { return QByteArray(columns, CNull); }

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"'; }

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray() && a.typeId() == b.typeId();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.typeId() == b.typeId() && a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

// Binds one value as its type: text as UTF-8 text, whole numbers, doubles, bytes.
int bindValue(sqlite3_stmt* st, int at, const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return sqlite3_bind_null(st, at);
    switch (v.typeId()) {
    case QMetaType::Bool: return sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return sqlite3_bind_int64(st, at, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(st, at, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob64(st, at, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
    }
    default: break;
    }
    QString text;
    if (v.typeId() == QMetaType::QDate)
        text = shortDate(v.toDate());
    else if (v.typeId() == QMetaType::QDateTime)
        text = dateTimeText(v.toDateTime());
    else
        text = v.toString();
    const QByteArray t = text.toUtf8();
    return sqlite3_bind_text(st, at, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

} // namespace

struct Query::Stmt {
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

Query::Query(Connection* cnn, QObject* parent)
    : QObject(parent)
    , m_cnn(cnn)
{
}

Query::~Query() = default;

// --- statement -------------------------------------------------------------

void Query::setSql(const QStringList& lines)
{
    close();
    m_lines = lines;
    analyse();
}

void Query::clearSql() { setSql({}); }

void Query::addLine(const QString& line)
{
    close();
    m_lines << line;
    analyse();
}

QString Query::statementText() const
{
    QString s;
    for (const auto& l : m_lines)
        s += l + u"\r\n"_s;
    return s;
}

void Query::analyse()
{
    m_parsed = parseParams(statementText());
    m_execSql = m_parsed.sql;
    m_addsKey = false;
    m_tableName.clear();
    m_table = nullptr;

    static const QRegularExpression selectRe(uR"(^\s*select\s+(distinct\s+)?)"_s,
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fromRe(
        uR"re(\sfrom\s+(?:"([^"]+)"|\[([^\]]+)\]|([^\s"(),;\[\]]+))(.*)$)re"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression joinRe(uR"(^\s*(,|(inner|left|right|cross|natural|join|outer)\b))"_s,
        QRegularExpression::CaseInsensitiveOption);

    const auto sel = selectRe.match(m_parsed.sql);
    if (!sel.hasMatch() || !sel.captured(1).isEmpty())
        return; // not a select, or distinct rows: nothing to write back
    const auto from = fromRe.match(m_parsed.sql);
    if (!from.hasMatch() || joinRe.match(from.captured(4)).hasMatch())
        return;
    m_tableName = from.captured(1) + from.captured(2) + from.captured(3);
    m_table = findTable(m_tableName);
    m_addsKey = true;
    m_execSql = m_parsed.sql.left(sel.capturedEnd()) + u"rowid AS \"__rk\", "_s + m_parsed.sql.mid(sel.capturedEnd());
}

void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toLower(), value); }

QVariant Query::param(const QString& name) const { return m_params.value(name.toLower()); }

void Query::setMaster(Query* master)
{
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = master;
    if (!master)
        return;
    connect(master, &Query::currentChanged, this, [this] { masterMoved(); });
    connect(master, &Query::rowRefreshed, this, [this](int row) {
        if (m_master && row == m_master->currentRow())
            masterMoved();
    });
}

QVariant Query::paramValue(const QString& name) const
{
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
    bool same = now.size() == m_masterValues.size();
    for (int i = 0; same && i < now.size(); ++i)
        same = sameValue(now[i], m_masterValues[i]);
    if (same && m_master && m_master->currentRow() == m_masterRow)
        return;
    if (!leaveEditing())
        cancel(); // the error was reported by the failed store
    reopen();
}

// --- open / close ------------------------------------------------------------

bool Query::fail(const QString& text)
{
    m_error = text;
    emit error(text);
    return false;
}

bool Query::prepareAndBind(const QString& sql, const QStringList& params, Stmt& st)
{
    if (!m_cnn || !m_cnn->handle())
        return fail(u"数据库没有打开。"_s);
    const QByteArray s = sql.toUtf8();
    if (sqlite3_prepare_v2(m_cnn->handle(), s.constData(), static_cast<int>(s.size()), &st.st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_cnn->handle())));
    for (int i = 0; i < params.size(); ++i)
        if (bindValue(st.st, i + 1, paramValue(params[i])) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(m_cnn->handle())));
    return true;
}

bool Query::open()
{
    if (isOpen())
        return true;
    m_error.clear();
    if (m_lines.isEmpty())
        return fail(u"没有要执行的查询语句。"_s);

    Stmt st;
    if (!prepareAndBind(m_execSql, m_parsed.params, st))
        return false;

    m_masterValues.clear();
    for (const auto& p : m_parsed.params)
        m_masterValues << paramValue(p);
    m_masterRow = m_master ? m_master->currentRow() : -1;

    const int n = sqlite3_column_count(st.st);
    const int from = m_addsKey ? 1 : 0;
    QStringList cols;
    for (int c = from; c < n; ++c)
        cols << QString::fromUtf8(sqlite3_column_name(st.st, c));

    QVector<QByteArray> rows;
    QVector<qint64> keys;
    int rc;
    QByteArray row;
    while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
        row.clear();
        for (int c = from; c < n; ++c)
            appendCell(row, st.st, c);
        rows.append(row);
        keys.append(m_addsKey ? sqlite3_column_int64(st.st, 0) : 0);
    }
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_cnn->handle())));

    emit aboutToReset();
    m_columns = cols;
    m_defIndex.clear();
    for (const auto& c : m_columns) {
        int idx = -1;
        if (m_table)
            for (int i = 0; i < m_table->columns.size(); ++i)
                if (m_table->columns[i].name.compare(c, Qt::CaseInsensitive) == 0)
                    idx = i;
        m_defIndex << idx;
    }
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    m_pending.clear();
    m_state = Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emit reset();
    emit stateChanged(m_state);
    emit currentChanged(m_current);
    return true;
}

void Query::close()
{
    m_pending.clear();
    if (m_state == Inactive)
        return;
    emit aboutToReset();
    m_rows.clear();
    m_keys.clear();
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
    m_error.clear();
    m_affected = 0;
    Stmt st;
    if (!prepareAndBind(m_parsed.sql, m_parsed.params, st))
        return false;
    int rc;
    while ((rc = sqlite3_step(st.st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_cnn->handle())));
    m_affected = sqlite3_changes(m_cnn->handle());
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
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    const QByteArray& r = m_rows[row];
    const char* p = r.constData();
    const char* end = p + r.size();
    for (int c = 0; c < column && p < end; ++c)
        p = skipCell(p);
    if (p >= end)
        return {};
    return decodeCell(p);
}

QVariant Query::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    if (row == m_current) {
        auto it = m_pending.constFind(column);
        if (it != m_pending.constEnd())
            return *it;
    }
    QVariant v = rawValue(row, column);
    const ColumnDef* def = columnDef(column);
    if (def && def->type == ColType::Money && !v.isNull())
        return v.toDouble() / 10000.0;
    return v;
}

QVariant Query::value(const QString& column) const { return value(m_current, columnIndex(column)); }

qint64 Query::rowKey() const
{
    return m_current >= 0 && m_current < m_keys.size() ? m_keys[m_current] : 0;
}

void Query::setCurrent(int row)
{
    m_current = row;
    emit currentChanged(row);
}

bool Query::leaveEditing()
{
    // A new row nothing was put into is dropped, not stored as an empty record.
    if (m_state == Insert && m_pending.isEmpty()) {
        cancel();
        return true;
    }
    return !isEditing() || post();
}

bool Query::moveTo(int row)
{
    if (!isOpen() || m_removing || row < 0 || row >= m_rows.size())
        return false;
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
    for (int r = 0; r < m_rows.size(); ++r)
        if (sameValue(value(r, c), v))
            return moveTo(r);
    return false;
}

// --- editing -------------------------------------------------------------------

void Query::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

bool Query::append()
{
    if (!isOpen())
        return fail(u"数据集没有打开，不能增加记录。"_s);
    if (!leaveEditing())
        return false;
    const int row = static_cast<int>(m_rows.size());
    emit aboutToInsertRow(row);
    m_rows.append(nullRow(static_cast<int>(m_columns.size())));
    m_keys.append(0);
    m_pending.clear();
    m_current = row;
    m_state = Insert;
    if (m_master)
        for (const auto& p : m_parsed.params) {
            const int c = columnIndex(p);
            if (c >= 0 && m_master->hasColumn(p))
                m_pending.insert(c, m_master->value(p));
        }
    emit rowInserted(row);
    emit stateChanged(m_state);
    emit currentChanged(row);
    return true;
}

bool Query::edit()
{
    if (!isOpen())
        return fail(u"数据集没有打开，不能修改记录。"_s);
    if (isEditing())
        return true;
    if (m_rows.isEmpty())
        return append();
    setState(Edit);
    return true;
}

bool Query::setValue(const QString& column, const QVariant& v)
{
    const int c = columnIndex(column);
    if (c < 0)
        return fail(u"没有字段“%1”。"_s.arg(column));
    if (!isEditing() && !edit())
        return false;
    m_pending.insert(c, v);
    emit fieldChanged(m_columns[c]);
    return true;
}

QVariant Query::toStored(const ColumnDef& col, const QVariant& v, QString* error)
{
    error->clear();
    if (!v.isValid() || v.isNull())
        return {};
    const bool isText = v.typeId() == QMetaType::QString;
    const QString s = isText ? v.toString().trimmed() : QString();
    switch (col.type) {
    case ColType::Text: {
        const QString t = v.toString();
        const auto n = t.toUcs4().size();
        if (col.size > 0 && n > col.size) {
            *error = u"“%1”最多只能填 %2 个字，现在是 %3 个字。"_s.arg(col.name).arg(col.size).arg(n);
            return {};
        }
        return t;
    }
    case ColType::Number:
    case ColType::Money: {
        double d = 0;
        if (isText) {
            if (s.isEmpty())
                return {};
            const auto parsed = parseNumber(s);
            if (!parsed) {
                *error = u"“%1”的内容“%2”不是有效的数字。"_s.arg(col.name, v.toString());
                return {};
            }
            d = *parsed;
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok) {
                *error = u"“%1”的内容不是有效的数字。"_s.arg(col.name);
                return {};
            }
        }
        if (col.type == ColType::Money)
            return static_cast<qint64>(std::llround(d * 10000.0));
        return d;
    }
    case ColType::DateTime: {
        if (v.typeId() == QMetaType::QDate)
            return shortDate(v.toDate());
        if (v.typeId() == QMetaType::QDateTime)
            return dateTimeText(v.toDateTime());
        if (s.isEmpty())
            return {};
        const auto d = normaliseDate(s);
        if (!d) {
            *error = u"“%1”的内容“%2”不是有效的日期，请按“年-月-日”填写，例如 2024-03-05。"_s.arg(col.name, v.toString());
            return {};
        }
        return *d;
    }
    case ColType::AutoNumber:
    case ColType::Whole:
    case ColType::RowKey: {
        if (isText && s.isEmpty())
            return {};
        bool ok = false;
        const qint64 i = isText ? s.toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok) {
            *error = u"“%1”的内容“%2”不是有效的整数。"_s.arg(col.name, v.toString());
            return {};
        }
        return i;
    }
    case ColType::YesNo:
        if (isText)
            return (s == u"1"_s || s.compare(u"true"_s, Qt::CaseInsensitive) == 0) ? 1 : 0;
        return v.toBool() ? 1 : 0;
    case ColType::Picture: return v.toByteArray();
    }
    return v;
}

bool Query::post()
{
    if (!isEditing())
        return true;
    m_error.clear();
    if (m_tableName.isEmpty())
        return fail(u"这个数据集不能保存修改。"_s);
    const int row = m_current;

    // Check every pending value first: nothing is written when one is wrong.
    QList<int> cols = m_pending.keys();
    std::sort(cols.begin(), cols.end());
    QVector<QVariant> values;
    QList<int> changed;
    for (int c : cols) {
        QVariant v = m_pending.value(c);
        if (const ColumnDef* def = columnDef(c)) {
            QString err;
            v = toStored(*def, v, &err);
            if (!err.isEmpty())
                return fail(err);
            if (def->type == ColType::AutoNumber || def->type == ColType::RowKey)
                continue; // given by the engine, never by the program
        } else if (m_table) {
            continue; // a computed result column: not in the table, nothing to store
        }
        if (m_state == Edit && sameValue(rawValue(row, c), v))
            continue; // unchanged: only changed columns are written
        changed << c;
        values << v;
    }

    QString sql;
    QStringList names;
    for (int c : changed)
        names << quoted(m_columns[c]);
    if (m_state == Insert) {
        if (names.isEmpty())
            sql = u"INSERT INTO "_s + quoted(m_tableName) + u" DEFAULT VALUES"_s;
        else
            sql = u"INSERT INTO "_s + quoted(m_tableName) + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
                + QStringList(names.size(), u"?"_s).join(u", "_s) + u')';
    } else if (!names.isEmpty()) {
        sql = u"UPDATE "_s + quoted(m_tableName) + u" SET "_s + names.join(u" = ?, "_s) + u" = ? WHERE rowid = ?"_s;
    }

    if (!sql.isEmpty()) {
        sqlite3* db = m_cnn ? m_cnn->handle() : nullptr;
        if (!db)
            return fail(u"数据库没有打开。"_s);
        Stmt st;
        const QByteArray s = sql.toUtf8();
        if (sqlite3_prepare_v2(db, s.constData(), static_cast<int>(s.size()), &st.st, nullptr) != SQLITE_OK)
            return fail(QString::fromUtf8(sqlite3_errmsg(db)));
        int at = 1;
        for (const auto& v : values)
            if (bindValue(st.st, at++, v) != SQLITE_OK)
                return fail(QString::fromUtf8(sqlite3_errmsg(db)));
        if (m_state == Edit)
            sqlite3_bind_int64(st.st, at, m_keys[row]);
        if (sqlite3_step(st.st) != SQLITE_DONE) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_CONSTRAINT && msg.contains(u"CHECK"_s))
                return fail(u"保存失败：有内容超出了字段允许的长度或取值范围。\n"_s + msg);
            return fail(msg);
        }
        if (m_state == Edit && sqlite3_changes(db) == 0)
            return fail(u"这条记录已经不在数据库里了（可能已被删除），修改没有保存。"_s);
        if (m_state == Insert)
            m_keys[row] = sqlite3_last_insert_rowid(db);
    }

    m_pending.clear();
    readBack(row, m_keys[row]);
    setState(Browse);
    emit rowRefreshed(row);
    return true;
}

bool Query::readBack(int row, qint64 key)
{
    if (row < 0 || row >= m_rows.size() || key == 0 || m_tableName.isEmpty())
        return false;
    QStringList sel;
    for (int c = 0; c < m_columns.size(); ++c)
        sel << ((m_table && m_defIndex[c] < 0) ? u"NULL"_s : quoted(m_columns[c]));
    const QString sql = u"SELECT "_s + sel.join(u", "_s) + u" FROM "_s + quoted(m_tableName) + u" WHERE rowid = ?"_s;
    Stmt st;
    const QByteArray s = sql.toUtf8();
    sqlite3* db = m_cnn->handle();
    if (sqlite3_prepare_v2(db, s.constData(), static_cast<int>(s.size()), &st.st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(st.st, 1, key);
    if (sqlite3_step(st.st) != SQLITE_ROW)
        return false;
    QByteArray r;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_table && m_defIndex[c] < 0) { // keep what the statement computed
            const QByteArray& old = m_rows[row];
            const char* p = old.constData();
            for (int i = 0; i < c; ++i)
                p = skipCell(p);
            r.append(p, skipCell(p) - p);
        } else {
            appendCell(r, st.st, c);
        }
    }
    m_rows[row] = r;
    return true;
}

bool Query::save()
{
    if (!isOpen())
        return true;
    if (isEditing() && !post())
        return false;
    if (m_current >= 0 && readBack(m_current, rowKey()))
        emit rowRefreshed(m_current);
    return true;
}

void Query::cancel()
{
    if (m_removing)
        return;
    if (m_state == Insert) {
        dropCurrentRow();
        return;
    }
    if (m_state == Edit) {
        m_pending.clear();
        setState(Browse);
        emit rowRefreshed(m_current);
    }
}

bool Query::remove()
{
    if (m_removing)
        return false;
    if (!isOpen())
        return fail(u"数据集没有打开，不能删除记录。"_s);
    if (m_state == Insert) {
        cancel();
        return true;
    }
    if (m_rows.isEmpty() || m_current < 0)
        return fail(u"没有可以删除的记录。"_s);
    if (m_tableName.isEmpty())
        return fail(u"这个数据集不能删除记录。"_s);
    const int row = m_current;
    Stmt st;
    const QByteArray s = (u"DELETE FROM "_s + quoted(m_tableName) + u" WHERE rowid = ?"_s).toUtf8();
    sqlite3* db = m_cnn->handle();
    if (sqlite3_prepare_v2(db, s.constData(), static_cast<int>(s.size()), &st.st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_bind_int64(st.st, 1, m_keys[row]);
    if (sqlite3_step(st.st) != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    dropCurrentRow();
    return true;
}

void Query::dropCurrentRow()
{
    const int row = m_current;
    // The row is gone from the dataset's point of view before anyone hears of it: a
    // grid that moves the current row while the row is removed must neither store it
    // nor move away from it.
    m_pending.clear();
    const State was = m_state;
    m_state = Browse;
    m_removing = true;
    emit aboutToRemoveRow(row);
    m_rows.remove(row);
    m_keys.remove(row);
    emit rowRemoved(row);
    m_removing = false;
    if (was != Browse)
        emit stateChanged(m_state);
    setCurrent(std::min(row, static_cast<int>(m_rows.size()) - 1));
}

} // namespace data
