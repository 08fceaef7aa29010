#include "legacystart.h"

#include "data/connection.h"
#include "data/filesafety.h"
#include "legacy/jetimport.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

const QString kCaption = u"澄舟二手车销售管理软件"_s;

// The unfinished files and work folders a copy of the program makes in `folder`.
void removeUnfinished(const QDir& folder, bool programFolder)
{
    QStringList files { u"trfp.mdb.part"_s };
    if (programFolder)
        files << u"trfp.mdb.restore"_s;
    for (const QString& name : std::as_const(files))
        for (const QString& suffix : { QString(), u"-journal"_s, u"-wal"_s, u"-shm"_s }) {
            const QFileInfo f(folder.filePath(name + suffix));
            if (f.isFile() && !f.isSymLink())
                QFile::remove(f.filePath());
        }
    legacy::removeLeftovers(folder.path()); // a conversion's
    const QStringList work { u".trfp-backup-*"_s, u".trfp-restore-*"_s };
    for (const QString& name : folder.entryList(work, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QFileInfo d(folder.filePath(name));
        if (!d.isSymLink())
            QDir(d.filePath()).removeRecursively();
    }
}

// Whether `a` and `b` are one file under two names, or files of the same bytes.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo ia(a), ib(b);
    if (!ia.exists() || !ib.exists())
        return false;
    if (data::Connection::sameFile(a, b))
        return true;
    if (ia.size() != ib.size())
        return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray block = fa.read(1 << 20);
        if (block.isEmpty() || block != fb.read(block.size()))
            return false;
    }
    return fb.atEnd();
}

// The old file's second name that a conversion cut off midway made (trfp.mdb is
// still that old file then); empty when there is none.
QString unfinishedKeptName(const QString& programFolder, const QString& live)
{
    static const QRegularExpression name(uR"(^trfp\.旧版-\d{8}-\d{6}\.mdb$)"_s);
    const QDir dir(programFolder);
    for (const QString& n : dir.entryList({ u"trfp.旧版-*.mdb"_s }, QDir::Files, QDir::Name))
        if (name.match(n).hasMatch() && !QFileInfo(dir.filePath(n)).isSymLink() && sameFile(dir.filePath(n), live))
            return dir.filePath(n);
    return {};
}

} // namespace

void removeLeftovers(const QString& programFolder)
{
    const QDir dir(programFolder);
    removeUnfinished(dir, true);
    static const QRegularExpression ours(uR"(^(\d{8}|恢复前-\d{8}-\d{6})$)"_s);
    const QDir backups(dir.filePath(u"数据备份"_s));
    if (QFileInfo(backups.path()).isSymLink())
        return;
    for (const QString& name : backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (ours.match(name).hasMatch() && !QFileInfo(backups.filePath(name)).isSymLink())
            removeUnfinished(QDir(backups.filePath(name)), false);
    // A workbook or PDF cut off while it was written into 导出.
    const QDir exports(dir.filePath(u"导出"_s));
    if (QFileInfo(exports.path()).isSymLink())
        return;
    for (const QString& name : exports.entryList(QDir::Files | QDir::Hidden)) {
        const QFileInfo f(exports.filePath(name));
        if (data::SafeFileWrite::isTempName(name) && !f.isSymLink())
            QFile::remove(f.filePath());
    }
}

QString keptLegacyName(const QString& programFolder, const QDateTime& when)
{
    return QDir(programFolder).filePath(u"trfp.旧版-"_s + when.toString(u"yyyyMMdd-HHmmss"_s) + u".mdb"_s);
}

LegacyStart offerConversion(const QString& programFolder, const QDateTime& now, QString* keptAs, QWidget* parent)
{
    // Nothing else converts at start: what a cut-off conversion left is thrown away.
    removeLeftovers(programFolder);
    const QString live = QDir(programFolder).filePath(data::Connection::fileName());
    if (!QFileInfo(live).isFile() || !legacy::isJetFile(live))
        return LegacyStart::NotLegacy;
    if (!ui::dialogs().ask(parent, kCaption, u"这是旧版程序的数据库，是否转换为新版格式？(原文件会保留)"_s))
        return LegacyStart::Declined;

    const auto failed = [&](const QString& why) {
        ui::showError(parent, why + u"\n原来的数据库文件没有被改动。"_s);
        return LegacyStart::Failed;
    };
    // The old file first gets its second name: a hard link keeps the very same bytes
    // at once; where the disk has none, a copy does. The conversion then renames the
    // new file over trfp.mdb in one step, so trfp.mdb is always one whole database.
    // A conversion cut off midway left that name already: it serves again.
    QString kept = unfinishedKeptName(programFolder, live);
    const bool keptBefore = !kept.isEmpty();
    if (!keptBefore)
        kept = keptLegacyName(programFolder, now);
    if (!keptBefore && QFileInfo::exists(kept))
        return failed(u"文件“%1”已经存在。"_s.arg(QDir::toNativeSeparators(kept)));
    if (!keptBefore && ::link(QFile::encodeName(live).constData(), QFile::encodeName(kept).constData()) != 0) {
        QString why;
        if (!data::copyInBlocks(live, kept, data::Connection::kBlockSize, {}, &why) || !data::syncFile(kept)) {
            QFile::remove(kept);
            return failed(u"无法保留原来的数据库文件：%1"_s.arg(why));
        }
    }
    data::syncFolder(programFolder);

    QProgressDialog progress(u"正在转换旧版程序的数据…"_s, u"停止转换"_s, 0, 0, parent);
    progress.setWindowTitle(kCaption);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    progress.setMinimumWidth(360);
    const auto result = legacy::importJet(kept, live, [&progress](const legacy::ImportProgress& at) {
        progress.setLabelText(u"正在转换旧版程序的数据：%1（第 %2 / %3 项）\n%4 / %5 条"_s.arg(at.title)
                                  .arg(at.tableIndex + 1)
                                  .arg(at.tableCount)
                                  .arg(at.done)
                                  .arg(at.total));
        progress.setMaximum(int(std::min<qint64>(at.total, INT_MAX)));
        progress.setValue(int(std::min<qint64>(at.done, INT_MAX)));
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!result.ok()) {
        // trfp.mdb was never replaced: the second name goes, the file stays as it was.
        QFile::remove(kept);
        data::syncFolder(programFolder);
        if (result.outcome == legacy::Outcome::Cancelled)
            return LegacyStart::Declined;
        // The conversion read the second name, which is gone now: the message names
        // the file the user has.
        QString why = result.error;
        why.replace(QDir::toNativeSeparators(kept), QDir::toNativeSeparators(live));
        return failed(why);
    }
    if (keptAs)
        *keptAs = kept;
    return LegacyStart::Converted;
}

} // namespace shell
