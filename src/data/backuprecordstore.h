#pragma once
// The backup record (table bktime): when and where the database was last copied.
#include "store.h"

#include <QDateTime>
#include <optional>

namespace data {

struct BackupEntry {
    QString time; // bk_time as stored
    QString folder; // bk_path as stored
};

class BackupRecordStore : public Store {
public:
    using Store::Store;

    // The record; nothing when no backup was recorded yet (or on an error).
    std::optional<BackupEntry> last();
    // Writes the time and folder into the record (its first row; a new row when the
    // table is empty).
    bool record(const QDateTime& when, const QString& folder);
    // Puts back a record read earlier, as it was stored (none: the table emptied).
    bool put(const std::optional<BackupEntry>& entry);
};

} // namespace data
