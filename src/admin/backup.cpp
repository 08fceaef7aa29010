#include "backup.h"

#include "data/appdata.h"
#include "data/backuprecordstore.h"
#include "data/connection.h"
#include "data/filesafety.h"
#include "data/values.h"
#include "legacy/jetimport.h"
#include "pg/pgengine.h"
#include "pg/serverbackup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

int g_copying = 0;

const QString kUnchanged = u"当前数据没有被改动。"_s;

void begin(CopyProgress* p, const QString& what, qint64 bytes)
{
    if (p)
        p->begin(what, bytes);
}

std::function<void()> stepsOf(CopyProgress* p)
{
    if (!p)
        return {};
    return [p] { p->step(); };
}

// A server's copy tells its stages (named in the status line) and steps along
// within them; the bar runs to and fro, since the rows to come are not known in bytes.
pg::ProgressCallback serverSteps(CopyProgress* p)
{
    if (!p)
        return {};
    return [p, stage = -1](const pg::CopyProgress& at) mutable {
        if (int(at.stage) != stage) {
            stage = int(at.stage);
            switch (at.stage) {
            case pg::CopyProgress::Stage::Checking:
                p->begin(u"正在检查备份文件…"_s, 0);
                break;
            case pg::CopyProgress::Stage::SafetyCopy:
                p->begin(u"正在保存当前数据的副本…"_s, 0);
                break;
            case pg::CopyProgress::Stage::Reading:
                p->begin(u"正在备份…"_s, 0);
                break;
            case pg::CopyProgress::Stage::Loading:
                p->begin(u"正在恢复…"_s, 0);
                break;
            }
        }
        p->step();
        return true;
    };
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
    return QDir().mkpath(folder);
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
    if (pg::Server* server = pg::serverOf(connection)) {
        // The copy reads in a transaction of its own on the same connection.
        if (connection.engine().inTransaction()) {
            if (error)
                *error = u"数据库正在保存资料，请稍后再备份。"_s;
            return false;
        }
        // A connection the server dropped is made again first; a server still gone
        // is told, the copy not made.
        auto& engine = static_cast<pg::PgEngine&>(connection.engine());
        if (!engine.reconnect()) {
            if (error)
                *error = engine.lastError();
            return false;
        }
        return pg::backupToFile(
            *server, QDir(folder).filePath(data::Connection::fileName()), serverSteps(progress), error);
    }
    begin(progress, u"正在备份…"_s, QFileInfo(connection.path()).size());
    if (!connection.backupTo(QDir(folder).filePath(data::Connection::fileName()), stepsOf(progress))) {
        if (error)
            *error = connection.lastError();
        return false;
    }
    return true;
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

namespace {

// On a server: the file's rows in place of the server's in one transaction of the
// server, after its data was kept in the safety folder, and only while no other seat
// is connected (pg::restoreFromFile). The connection stays; the datasets read again.
bool restoreOnServer(data::AppData& app, pg::Server& server, const QString& source, const QDateTime& when,
    QString* error, QString* keptAt, CopyProgress* progress)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString unchanged = u"服务器上的资料没有被改动。"_s;
    if (!QFileInfo(source).isFile())
        return fail(u"找不到文件“%1”。"_s.arg(QDir::toNativeSeparators(source)) + u'\n' + unchanged);
    if (app.connection().engine().inTransaction())
        return fail(u"数据库正在保存资料，请稍后再恢复。"_s + u'\n' + unchanged);

    CopyingGuard copying;
    const QString kept = safetyFolder(app.programFolder(), when);
    const bool keptBefore = QFileInfo::exists(kept);
    // The backup record tells of the copies on this disk, which the restore leaves as
    // they are: it is carried over, not taken from the restored file.
    const auto record = app.backupRecord().last();
    QString why;
    if (!pg::restoreFromFile(
            server, source, QDir(kept).filePath(data::Connection::fileName()), serverSteps(progress), &why)) {
        // A restore refused before the safety copy leaves no empty folder of its own behind.
        if (!keptBefore)
            QDir().rmdir(kept);
        return fail(why);
    }
    if (keptAt)
        *keptAt = kept;
    // The restore is done whatever follows: a dataset that does not read now tells
    // so when its window is made again on the restored data.
    app.reopenDatabase(&why);
    app.backupRecord().put(record);
    return true;
}

} // namespace

bool restoreDatabase(data::AppData& app, const QString& source, const QDateTime& when, QString* error, QString* keptAt,
    CopyProgress* progress)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (pg::Server* server = pg::serverOf(app.connection()))
        return restoreOnServer(app, *server, source, when, error, keptAt, progress);
    data::Connection& connection = app.connection();
    const QString live = connection.path();
    const QString shown = QDir::toNativeSeparators(source);
    const QFileInfo info(source);
    if (!info.isFile())
        return fail(u"找不到文件“%1”。"_s.arg(shown) + u'\n' + kUnchanged);
    if (info.canonicalFilePath() == QFileInfo(live).canonicalFilePath())
        return fail(u"“%1”就是正在使用的数据库，不能用它恢复。"_s.arg(shown) + u'\n' + kUnchanged);

    CopyingGuard copying;
    // 1. The chosen file, copied beside the live one: the rename at the end is then
    //    one step on one disk, and the chosen file itself is never written.
    const QString incoming = live + u".restore"_s;
    data::removeWithJournal(incoming);
    QString why;
    //    A backup of the earlier Windows program is converted on the way.
    if (legacy::isJetFile(source)) {
        begin(progress, u"正在转换旧版程序的数据…"_s, 0);
        const auto converted = legacy::importJet(source, incoming, [progress](const legacy::ImportProgress&) {
            if (progress)
                progress->step();
            return true;
        });
        if (!converted.ok())
            return fail(converted.error + u'\n' + kUnchanged);
    } else {
        begin(progress, u"正在读取备份文件…"_s, info.size());
        if (!data::copyInBlocks(source, incoming, data::Connection::kBlockSize, stepsOf(progress), &why))
            return fail(u"恢复没有进行：%1\n"_s.arg(why) + kUnchanged);
    }

    // 2. Is it a sound database of this program?
    begin(progress, u"正在检查备份文件…"_s, 0);
    const auto verdict = data::Connection::verifyFile(incoming, &why, stepsOf(progress));
    if (verdict != data::Connection::Result::Opened) {
        data::removeWithJournal(incoming);
        QString text;
        switch (verdict) {
        case data::Connection::Result::NotOurs:
            text = u"文件“%1”不是本程序的数据库或数据备份，不能用来恢复。"_s.arg(shown);
            break;
        case data::Connection::Result::Damaged:
            text = u"文件“%1”已损坏，不能用来恢复。请换一份备份文件。"_s.arg(shown);
            break;
        default:
            text = u"无法读取文件“%1”。"_s.arg(shown);
            break;
        }
        if (!why.isEmpty())
            text += u"\n（详细信息："_s + why + u"）"_s;
        return fail(text + u'\n' + kUnchanged);
    }

    // 3. The live database as it is now, kept where the user finds it.
    const QString kept = safetyFolder(app.programFolder(), when);
    if (!copyDatabase(connection, kept, &why, progress)) {
        data::removeWithJournal(incoming);
        return fail(u"无法先保存当前数据的副本，恢复没有进行：%1\n"_s.arg(why) + kUnchanged);
    }
    if (keptAt)
        *keptAt = kept;

    // 4. Everything closed, the checked copy renamed over trfp.mdb, everything reopened.
    //    The backup record tells of the copies on disk, which the restore leaves
    //    as they are: it is carried over, not taken from the restored file.
    const auto record = app.backupRecord().last();
    begin(progress, u"正在恢复…"_s, 0);
    bool replaced = false;
    const bool reopened = app.reopenDatabase(&why, [&](QString* e) {
        replaced = data::replaceFile(incoming, live, e);
        return replaced;
    });
    if (!replaced) {
        data::removeWithJournal(incoming);
        return fail(u"恢复没有进行：%1\n"_s.arg(why) + kUnchanged);
    }
    if (reopened) {
        app.backupRecord().put(record); // the restored data is in use either way
        return true;
    }

    // The restored file does not open after all: the kept copy goes back.
    const QString back = live + u".restore"_s;
    QString undoWhy;
    const bool undone = app.reopenDatabase(&undoWhy, [&](QString* e) {
        return data::copyInBlocks(
                   QDir(kept).filePath(data::Connection::fileName()), back, data::Connection::kBlockSize, {}, e)
            && data::replaceFile(back, live, e);
    });
    if (undone)
        return fail(u"恢复后的数据库无法打开（%1），已换回恢复前的数据。\n"_s.arg(why) + kUnchanged);
    return fail(u"恢复后的数据库无法打开（%1），换回恢复前的数据也失败了（%2）。恢复前的数据保存在“%3”。"_s.arg(
        why, undoWhy, QDir::toNativeSeparators(kept)));
}

} // namespace admin
