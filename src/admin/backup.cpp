#include "backup.h"

#include "data/appdata.h"
#include "data/backuprecordstore.h"
#include "data/connection.h"
#include "data/filesafety.h"
#include "data/values.h"
#include "legacy/jetimport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <optional>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

int g_copying = 0;

void begin(CopyProgress* p, const QString& what, qint64 bytes)
{
    if (p)
        p->begin(what, bytes);
}

} // namespace

CopyingGuard::CopyingGuard()
{
    ++g_copying;
}

CopyingGuard::~CopyingGuard()
{
    --g_copying;
}

bool isCopying()
{
    return g_copying > 0;
}

QString dayFolder(const QString& programFolder, const QDate& day)
{
    return QDir::cleanPath(QDir(programFolder).filePath(u"数据备份/"_s + day.toString(u"yyyyMMdd"_s)));
}

bool makeDayFolder(const QString& folder)
{
    return data::makeFolder(folder);
}

int progressMaximum(qint64 bytes)
{
    return int(std::min<qint64>(bytes / data::Connection::kBlockSize + 2, std::numeric_limits<int>::max()));
}

QString backupTimeText(const QString& stored)
{
    const auto when = data::parseDateTime(stored);
    if (!when)
        return stored;
    return stored + u' ' + QLocale(QLocale::Chinese, QLocale::China).toString(when->date(), u"ddd"_s);
}

bool copyDatabase(data::Connection& connection, const QString& folder, QString* error, CopyProgress* progress)
{
    if (!makeDayFolder(folder)) {
        if (error)
            *error
                = u"无法创建备份文件夹“%1”，请检查它所在的文件夹是否允许写入。"_s.arg(QDir::toNativeSeparators(folder));
        return false;
    }
    CopyingGuard copying;
    return connection.backUp(QDir(folder).filePath(data::Connection::fileName()), progress, error);
}

bool backUp(data::Connection& connection, data::BackupRecordStore& record, const QDateTime& when, const QString& folder,
    QString* error, CopyProgress* progress)
{
    if (!copyDatabase(connection, folder, error, progress)) {
        if (error)
            *error += u"\n原有的备份文件和备份记录没有改动。"_s;
        return false;
    }
    // A read-only database keeps its old record: the copy is what counts.
    if (connection.isReadOnly())
        return true;
    if (!record.record(when, folder)) {
        if (error)
            *error = u"备份文件已经写好，但备份记录没有写入：\n"_s + record.lastError();
        return false;
    }
    return true;
}

QString safetyFolder(const QString& programFolder, const QDateTime& when)
{
    return QDir::cleanPath(QDir(programFolder).filePath(u"数据备份/恢复前-"_s + when.toString(u"yyyyMMdd-HHmmss"_s)));
}

bool restoreDatabase(data::AppData& app, const QString& source, const QDateTime& when, QString* error, QString* keptAt,
    CopyProgress* progress)
{
    const QString unchanged = app.connection().unchangedText();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Nothing opens what is not a regular file: a FIFO would block the program.
    if (const QString notAFile = data::Connection::notAFileText(source); !notAFile.isEmpty())
        return fail(notAFile + u'\n' + unchanged);

    CopyingGuard copying;
    const QString kept = safetyFolder(app.programFolder(), when);
    const bool keptBefore = QFileInfo::exists(kept);
    // A backup of the earlier Windows program is converted on the way, in a folder
    // of its own beside the kept copies that goes with everything in it.
    QString file = source;
    std::optional<QTemporaryDir> converted;
    if (legacy::isJetFile(source)) {
        begin(progress, u"正在转换旧版程序的数据…"_s, 0);
        const QString backups = QFileInfo(kept).absolutePath();
        if (!data::makeFolder(backups))
            return fail(u"无法创建文件夹“%1”，请检查它是否允许写入。"_s.arg(QDir::toNativeSeparators(backups)) + u'\n'
                + unchanged);
        converted.emplace(backups + u"/.trfp-restore-XXXXXX"_s);
        if (!converted->isValid())
            return fail(
                u"无法在文件夹“%1”中写入（%2）。"_s.arg(QDir::toNativeSeparators(backups), converted->errorString())
                + u'\n' + unchanged);
        file = converted->filePath(data::Connection::fileName());
        const auto done = legacy::importJet(source, file, [progress](const legacy::ImportProgress&) {
            if (progress)
                progress->step();
            return true;
        });
        if (!done.ok())
            return fail(done.error + u'\n' + unchanged);
    }

    QString why;
    const QString keptFile = QDir(kept).filePath(data::Connection::fileName());
    const bool ok = app.restoreFrom(file, keptFile, progress, &why);
    if (keptAt && (ok || (!keptBefore && QFileInfo::exists(keptFile))))
        *keptAt = kept;
    if (ok)
        return true;
    // A restore refused before the safety copy leaves no empty folder of its own behind.
    if (!keptBefore)
        QDir().rmdir(kept);
    return fail(why);
}

} // namespace admin
