#pragma once
// Which right opens which guarded action. Rights are compared exactly: no
// trimming, no case folding; anything but "管理" and "财务" counts as "操作".
#include <QString>

class QWidget;

namespace shell {

enum class Guarded { StatsTab, UserAccounts, Restore, Reports, ShopDetails, Import };

bool allowed(const QString& right, Guarded action);
// The refusal shown for a guarded action (caption "信息", warning icon).
QString refusal(Guarded action);
// Whether `right` opens `action`; when not, the refusal is shown over `parent`.
bool allowedOrTold(QWidget* parent, const QString& right, Guarded action);

} // namespace shell
