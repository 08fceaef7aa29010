#include "backup.h"

#include "data/backuprecordstore.h"
#include "data/connection.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace admin {

QString dayFolder(const QString& programFolder, const QDate& day)
{
    return QDir::cleanPath(QDir(programFolder).filePath(u"数据备份/"_s + day.toString(u"yyyyMMdd"_s)));
}

bool makeDayFolder(const QString& folder)
{
    return QDir().mkpath(folder);
}

bool copyDatabase(data::Connection& connection, const QString& folder, QString* error)
{
    if (!makeDayFolder(folder)) {
        if (error)
            *error = u"无法创建备份文件夹“%1”。"_s.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!connection.backupTo(QDir(folder).filePath(data::Connection::fileName()))) {
        if (error)
            *error = connection.lastError();
        return false;
    }
    return true;
}

bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error)
{
    if (!copyDatabase(connection, folder, error))
        return false;
    // A read-only database keeps its old record: the copy is what counts.
    if (connection.isReadOnly())
        return true;
    if (!record.record(when, folder)) {
        if (error)
            *error = record.lastError();
        return false;
    }
    return true;
}

} // namespace admin
