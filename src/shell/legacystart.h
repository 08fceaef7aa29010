#pragma once
// The first start on a copy of the earlier Windows program: its trfp.mdb is a Jet
// file. The user is asked, and on Yes it is converted in place, the old file kept
// beside it under a dated name.
#include <QDateTime>
#include <QString>

class QWidget;

namespace shell {

enum class LegacyStart {
    NotLegacy, // no file, or a database of this program: start as usual
    Converted, // trfp.mdb is now this program's; the old one kept as `keptAs`
    Declined, // the user said No (or stopped the conversion): the program ends, nothing changed
    Failed, // the conversion failed, the user was told why: the program ends, nothing changed
};

// trfp.旧版-yyyyMMdd-HHmmss.mdb in the program folder.
QString keptLegacyName(const QString& programFolder, const QDateTime& when);

// Removes what a copy of the program cut off midway left: an unfinished restore
// or backup file (trfp.mdb.restore, trfp.mdb.part, their journals) and the work
// folders of a conversion, a server backup or a server restore, in the program
// folder and the folders of 数据备份 the program makes (yyyyMMdd, 恢复前-…), and a
// workbook or PDF cut off in 导出. Only names the program itself makes; anything
// else is left alone.
void removeLeftovers(const QString& programFolder);

// Offers the conversion of an earlier program's trfp.mdb, after removeLeftovers().
// The old file keeps one second name: a cut-off conversion's is used again.
LegacyStart offerConversion(
    const QString& programFolder, const QDateTime& now, QString* keptAs = nullptr, QWidget* parent = nullptr);

} // namespace shell
