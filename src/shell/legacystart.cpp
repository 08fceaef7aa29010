#include "legacystart.h"

#include "data/connection.h"
#include "data/filesafety.h"
#include "legacy/jetimport.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <cerrno>
#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

const QString kCaption = u"澄舟二手车销售管理软件"_s;

} // namespace

QString keptLegacyName(const QString& programFolder, const QDateTime& when)
{
    return QDir(programFolder).filePath(u"trfp.旧版-"_s + when.toString(u"yyyyMMdd-HHmmss"_s) + u".mdb"_s);
}

LegacyStart offerConversion(const QString& programFolder, const QDateTime& now, QString* keptAs, QWidget* parent)
{
    // Nothing else converts at start: what a cut-off conversion left is thrown away.
    legacy::removeLeftovers(programFolder);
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
    const QString kept = keptLegacyName(programFolder, now);
    if (QFileInfo::exists(kept))
        return failed(u"文件“%1”已经存在。"_s.arg(QDir::toNativeSeparators(kept)));
    if (::link(QFile::encodeName(live).constData(), QFile::encodeName(kept).constData()) != 0) {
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
        return failed(result.error);
    }
    if (keptAs)
        *keptAs = kept;
    return LegacyStart::Converted;
}

} // namespace shell
