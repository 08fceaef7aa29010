#include "backup.h"

#include "data/connection.h"
#include "data/query.h"
#include "data/values.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace admin {

QString dayFolder(const QString& programFolder, const QDate& day)
{
    return QDir::cleanPath(QDir(programFolder).filePath(u"数据备份/"_s + day.toString(u"yyyyMMdd"_s)));
}

bool makeDayFolder(const QString& folder) { return QDir().mkpath(folder); }

bool copyDatabase(data::Connection& cnn, const QString& folder, QString* error)
{
    if (!makeDayFolder(folder)) {
        if (error)
            *error = u"无法创建备份文件夹“%1”。"_s.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!cnn.backupTo(QDir(folder).filePath(data::Connection::fileName()))) {
        if (error)
            *error = cnn.lastError();
        return false;
    }
    return true;
}

bool recordBackup(data::Query& q, const QDateTime& when, const QString& folder)
{
    q.setSql({ u"select bk_time,bk_path from bktime"_s });
    if (!q.open() || !q.edit())
        return false;
    if (!q.setValue(u"bk_time"_s, when.toString(u"yyyy-MM-dd HH:mm:ss"_s))
        || !q.setValue(u"bk_path"_s, QDir::toNativeSeparators(folder)) || !q.save()) {
        q.cancel();
        return false;
    }
    return true;
}

} // namespace admin
