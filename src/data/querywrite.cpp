// The dataset's write-back: checking pending values, INSERT / UPDATE of the changed
// columns by the row key (and over the row version read, where rows carry one),
// reading the stored row back, DELETE.
#include "query.h"

#include "connection.h"
#include "engine.h"
#include "packedrows.h"
#include "schema.h"
#include "sqlhelpers.h"
#include "values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace data {

using namespace packed;
using detail::sameValue;

namespace {

// Used when an UPDATE changed nothing and no row of that key is left in the table; the next
// message goes with ErrorKind::Conflict when the row is still there but carries a newer version.
const QString kRowGone = u"这条记录已经不在数据库里了（可能已被删除），修改没有保存。"_s;
const QString kChangedElsewhere = u"该资料已被其他用户修改，请刷新后再改。"_s;

} // namespace

// An invalid QVariant comes back both for Null and for a refused value, so callers tell them apart
// only by whether *error is non-empty; `error` must point somewhere. Trimming is used only for
// checks and for conversion into non-text columns.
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
        // Counts code points, not UTF-16 units, so a character outside the BMP counts once, as
        // SQLite's length() in the column's CHECK constraint does.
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
            // Blank text in a number column stores Null, not 0.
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
        // Finite and within what the column holds exactly (money also fits 64 bits).
        const double limit = col.type == ColType::Money ? kMoneyLimit : kStoredNumberLimit;
        // Written as a negated <= so that NaN, for which every comparison is false, is refused
        // along with infinities and values past the limit.
        if (!(std::fabs(d) <= limit)) {
            *error = u"“%1”的内容“%2”超出范围，不能保存。"_s.arg(col.name, isText ? v.toString() : numberText(d));
            return {};
        }
        if (col.type == ColType::Money)
            return static_cast<qint64>(std::llround(d * 10000.0));
        return d;
    }
    case ColType::DateTime: {
        // Date and date-time values become text here; only text input goes through normaliseDate.
        if (v.typeId() == QMetaType::QDate)
            return shortDate(v.toDate());
        if (v.typeId() == QMetaType::QDateTime)
            return dateTimeText(v.toDateTime());
        if (s.isEmpty())
            return {};
        const auto d = normaliseDate(s);
        if (!d) {
            *error
                = u"“%1”的内容“%2”不是有效的日期，请按“年-月-日”填写，例如 2024-03-05。"_s.arg(col.name, v.toString());
            return {};
        }
        return *d;
    }
    case ColType::AutoNumber:
    case ColType::Whole:
    case ColType::RowKey: {
        // Blank text stores Null; text such as "12.5" fails toLongLong and is refused.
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
    case ColType::Picture:
        return v.toByteArray();
    }
    // Reached only for a type the switch does not name; the value passes unchanged.
    return v;
}

// A blank new row is dropped before the table name is checked, so it disappears even from a
// dataset that cannot store. Every value is converted and checked before any SQL runs.
bool Query::post()
{
    if (!isEditing())
        return true;
    clearError();
    if (isBlankNewRow()) {
        // On Insert, cancel() goes through dropCurrentRow(), so the current row moves to a
        // neighbour.
        cancel();
        return true;
    }
    if (m_tableName.isEmpty())
        return fail(u"这个数据集不能保存修改。"_s);
    const int row = m_current;

    // Check every pending value first: nothing is written when one is wrong.
    QList<int> cols = m_pending.keys();
    // Sorted so that the column names in the SQL and the order of the bound values agree and do
    // not depend on hash order.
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
            // These columns are still converted above, so a malformed value fails, but they are
            // never sent.
            if (def->type == ColType::AutoNumber || def->type == ColType::RowKey)
                continue; // given by the engine, never by the program
        } else if (m_table) {
            // Without a TableDef, m_tableName alone makes the dataset writable, and every pending
            // column is written as given, unconverted.
            continue; // a computed result column: not in the table, nothing to store
        }
        // Compared with the stored value, without pending changes. On Insert every pending value
        // is written, including those taken from the master.
        if (m_state == Edit && sameValue(rawValue(row, c), v))
            continue; // unchanged: only changed columns are written
        changed << c;
        values << v;
    }

    const auto quoted
        = [this](const QString& name) { return m_connection ? m_connection->engine().quoted(name) : name; };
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
        // The key it makes, read below (a new row is always read back by it).
        if (m_connection)
            if (const QString returning = m_connection->engine().insertReturningKey(m_tableName); !returning.isEmpty())
                sql += u' ' + returning;
    } else if (!names.isEmpty()) {
        // The key and version column names go in unquoted, as the engine names them. Bind order is
        // the changed values, then the key, then the version, which the binding below follows.
        sql = u"UPDATE "_s + quoted(m_tableName) + u" SET "_s + names.join(u" = ?, "_s) + u" = ? WHERE "_s + m_keyColumn
            + u" = ?"_s;
        // Only over the version read: another seat's change since then is not overwritten.
        if (isVersioned())
            sql += u" AND "_s + m_versionColumn + u" = ?"_s;
    }

    // Empty only for an edit that changed no column: nothing runs and the row is just read back.
    if (!sql.isEmpty()) {
        if (!m_connection || !m_connection->engine().isOpen())
            return fail(u"数据库没有打开。"_s);
        Engine& engine = m_connection->engine();
        if (m_connection->isReadOnly())
            return fail(m_connection->readOnlyText()); // the row stays as edited: nothing was tried
        const auto st = engine.prepare(sql);
        if (!st)
            return failFrom(engine);
        // Statement parameters are numbered from 1.
        int at = 1;
        for (const auto& v : values)
            if (!st->bind(at++, v))
                return failFrom(engine);
        if (m_state == Edit) {
            st->bind(at++, keyOf(row));
            if (isVersioned())
                st->bind(at, rowVersion());
        }
        // Anything but Done, including a returned row, counts as a failure.
        if (st->step() != Statement::Step::Done)
            return failFrom(engine);
        // Nothing changed: the row is gone, or (with a version) someone changed it
        // since it was read. Either way the typed values stay, nothing is lost.
        if (m_state == Edit && engine.changes() == 0) {
            // Without a version, zero changed rows can only mean that the row is gone.
            if (!isVersioned())
                return fail(kRowGone);
            // A second query tells a deleted row from one another seat changed. An engine failure
            // here reports the engine's error.
            const auto exists = rowExists(keyOf(row));
            if (!exists)
                return failFrom(engine);
            return *exists ? fail(kChangedElsewhere, ErrorKind::Conflict) : fail(kRowGone);
        }
        // A new row's entry in m_rows is the complement of its index in m_own (set by append), so
        // the key lands in that OwnRow, where keyOf() finds it for the read-back.
        if (m_state == Insert)
            m_own[~m_rows[row]].key = engine.lastInsertKey(); // a new row is always read here
    }

    // The result of readBack is not checked: when it fails, the row keeps the cells it held before
    // the write.
    m_pending.clear();
    readBack(row, keyOf(row));
    setState(Browse);
    emit rowRefreshed(row);
    return true;
}

// Returns false and leaves the row as it was for a row out of range, key 0 (a row not yet stored),
// no table name, or a SELECT that fails or finds nothing. Columns are selected in result order,
// with NULL in place of computed ones.
bool Query::readBack(int row, qint64 key)
{
    if (row < 0 || row >= m_rows.size() || key == 0 || m_tableName.isEmpty())
        return false;
    Engine& engine = m_connection->engine();
    QStringList sel;
    for (int c = 0; c < m_columns.size(); ++c)
        sel << ((m_table && m_defIndex[c] < 0) ? u"NULL"_s : engine.quoted(m_columns[c]));
    if (isVersioned())
        sel << m_versionColumn; // last, after the shown columns
    const QString sql = u"SELECT "_s + sel.join(u", "_s) + u" FROM "_s + engine.quoted(m_tableName) + u" WHERE "_s
        + m_keyColumn + u" = ?"_s;
    const auto st = engine.prepare(sql);
    if (!st || !st->bind(1, key) || st->step() != Statement::Step::Row)
        return false;
    QByteArray r;
    for (int c = 0; c < m_columns.size(); ++c) {
        // A computed column keeps its current cell. A shared-set row holding fewer cells gives
        // Null there.
        if (m_table && m_defIndex[c] < 0) { // keep what the statement computed
            int cells = 0;
            const char* old = rowCells(row, &cells);
            if (const char* p = cellAt(old, cells, c))
                r.append(p, skipCell(p) - p);
            else
                r.append(nullRow(1));
        } else {
            appendCell(r, *st, c);
        }
    }
    // The version was selected after every result column, so its index equals the column count.
    const qint64 version = isVersioned() ? st->integer(static_cast<int>(m_columns.size())) : 0;
    // An own row is overwritten in place and keeps its key. A shared-set row gets a new OwnRow:
    // with three own rows already, it is stored as ~3 = -4.
    if (m_rows[row] < 0) {
        m_own[~m_rows[row]].cells = r;
        m_own[~m_rows[row]].version = version;
    } else { // read here from now on
        m_own.append({ r, key, version });
        m_rows[row] = ~static_cast<int>(m_own.size() - 1);
    }
    return true;
}

// A failure to prepare, bind or step all give nullopt, so the caller reports the engine's error.
std::optional<bool> Query::rowExists(qint64 key)
{
    Engine& engine = m_connection->engine();
    const auto st
        = engine.prepare(u"SELECT 1 FROM "_s + engine.quoted(m_tableName) + u" WHERE "_s + m_keyColumn + u" = ?"_s);
    if (!st || !st->bind(1, key))
        return std::nullopt;
    switch (st->step()) {
    case Statement::Step::Row:
        return true;
    case Statement::Step::Done:
        return false;
    case Statement::Step::Failed:
        break;
    }
    return std::nullopt;
}

bool Query::refreshRow()
{
    clearError();
    if (!isOpen() || m_current < 0)
        return fail(u"没有可以重新读取的记录。"_s);
    if (m_state == Insert)
        return true; // nothing stored yet
    if (m_tableName.isEmpty())
        return fail(u"这个数据集不能重新读取记录。"_s);
    if (!m_connection || !m_connection->engine().isOpen())
        return fail(u"数据库没有打开。"_s);
    const int row = m_current;
    // Pending values are dropped only after the read succeeds, so a failed read keeps the typed
    // values.
    if (!readBack(row, keyOf(row))) {
        const Engine& engine = m_connection->engine();
        // A false read without an engine error is taken to mean that the key is gone.
        if (engine.lastErrorKind() != ErrorKind::None)
            return failFrom(engine);
        return fail(u"这条记录已经不在数据库里了（可能已被删除）。"_s);
    }
    m_pending.clear();
    setState(Browse);
    emit rowRefreshed(row);
    return true;
}

// A closed dataset is no failure. When post dropped a blank new row, the row read again is
// whichever became current. A failed read-back is silent, and save still returns true.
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

bool Query::remove()
{
    // During dropCurrentRow, a handler calling remove() gets false without an error.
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
    // Checked before any SQL, so a read-only connection leaves the row in place.
    if (m_connection->isReadOnly())
        return fail(m_connection->readOnlyText());
    const int row = m_current;
    Engine& engine = m_connection->engine();
    const auto st
        = engine.prepare(u"DELETE FROM "_s + engine.quoted(m_tableName) + u" WHERE "_s + m_keyColumn + u" = ?"_s);
    if (!st)
        return failFrom(engine);
    // The DELETE does not compare the version. A row already deleted elsewhere still steps to
    // Done, so it simply leaves the dataset.
    if (!st->bind(1, keyOf(row)) || st->step() != Statement::Step::Done)
        return failFrom(engine);
    dropCurrentRow();
    return true;
}

} // namespace data
