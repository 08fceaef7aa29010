// The dataset's editing state: appending, editing and changing values of the
// current row, dropping pending changes, and which new row counts as blank.
#include "query.h"

#include "connection.h"
#include "packedrows.h"

using namespace Qt::StringLiterals;

namespace data {

using namespace packed;

bool Query::isBlankNewRow() const
{
    if (m_state != Insert)
        return false;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (m_given.contains(it.key()))
            continue; // filled in from the master or by the program, not put in by anyone
        const QVariant& v = it.value();
        if (v.isNull() || !v.isValid())
            continue;
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            continue;
        return false;
    }
    return true;
}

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
    const RowsChanging changing(m_changingRows);
    emit aboutToInsertRow(row);
    m_rows.append(~static_cast<int>(m_own.size()));
    m_own.append({ nullRow(static_cast<int>(m_columns.size())), 0 });
    m_pending.clear();
    m_given.clear();
    m_current = row;
    m_state = Insert;
    if (m_master)
        for (const auto& p : m_parsed.params) {
            const int c = columnIndex(p);
            if (c >= 0 && m_master->hasColumn(p)) {
                m_pending.insert(c, m_master->value(p));
                m_given.insert(c);
            }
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
    return put(column, v, false);
}

bool Query::setOwnValue(const QString& column, const QVariant& v)
{
    return put(column, v, true);
}

bool Query::put(const QString& column, const QVariant& v, bool own)
{
    const int c = columnIndex(column);
    if (c < 0)
        return fail(u"没有字段“%1”。"_s.arg(column));
    if (!isEditing() && !edit())
        return false;
    m_pending.insert(c, v);
    if (own)
        m_given.insert(c);
    else
        m_given.remove(c);
    emit fieldChanged(m_columns[c]);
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
        // Where several seats write, the row as stored now (a row that cannot be
        // read stays as it was read).
        if (isVersioned() && m_connection && m_connection->engine().isOpen())
            readBack(m_current, keyOf(m_current));
        setState(Browse);
        emit rowRefreshed(m_current);
    }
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
    {
        const RowsChanging changing(m_changingRows);
        emit aboutToRemoveRow(row);
        if (m_rows[row] < 0)
            m_own[~m_rows[row]] = {};
        m_rows.remove(row);
        emit rowRemoved(row);
    }
    m_removing = false;
    if (was != Browse)
        emit stateChanged(m_state);
    setCurrent(std::min(row, static_cast<int>(m_rows.size()) - 1));
}

} // namespace data
