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

LegacyStart offerConversion(
    const QString& programFolder, const QDateTime& now, QString* keptAs = nullptr, QWidget* parent = nullptr);

} // namespace shell
