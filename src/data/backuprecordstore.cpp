/*
 * Reads and writes the one backup record of table bktime, always its row with the lowest key.
 */
#include "backuprecordstore.h"

#include "query.h"
#include "transaction.h"
#include "values.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace data {
namespace {

// Ordered by key, so row 0 is the record and any later rows are never read.
const QStringList kRow { u"select _rowkey, bk_time, bk_path from bktime order by _rowkey"_s };

} // namespace

std::optional<BackupEntry> BackupRecordStore::last()
{
    Query q(&m_connection);
    if (!select(q, kRow) || q.isEmpty())
        return std::nullopt;
    return BackupEntry { q.value(0, 1).toString(), q.value(0, 2).toString() };
}

bool BackupRecordStore::record(const QDateTime& when, const QString& folder)
{
    Query q(&m_connection);
    if (!select(q, kRow))
        return false;
    const Params values { { u"time"_s, dateTimeText(when) }, { u"path"_s, QDir::toNativeSeparators(folder) } };
    if (q.isEmpty())
        return run({ u"insert into bktime (bk_time, bk_path) values (:time, :path)"_s }, values);
    // Only the first row is updated; further rows stay as they are.
    return run({ u"update bktime set bk_time = :time, bk_path = :path"_s, u"where _rowkey = :key"_s },
        values + Params { { u"key"_s, q.value(0, 0) } });
}

bool BackupRecordStore::put(const std::optional<BackupEntry>& entry)
{
    // With no entry the table is just emptied, outside a transaction.
    if (!entry)
        return run({ u"delete from bktime"_s });
    Transaction t(m_connection);
    // The commit is reached only when both the delete and the insert succeed; the time and folder
    // go back as text as they were read, not formatted again.
    return run({ u"delete from bktime"_s })
        && run({ u"insert into bktime (bk_time, bk_path) values (:time, :path)"_s },
            { { u"time"_s, entry->time }, { u"path"_s, entry->folder } })
        && t.commit();
}

} // namespace data
