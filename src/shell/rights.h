#pragma once
// Which right opens which guarded action. Rights are compared exactly: no
// trimming, no case folding; anything but "管理" and "财务" counts as "操作".
#include <QString>

namespace shell {

enum class Guarded { StatsTab, UserAccounts, Restore, Reports, ShopDetails };

bool allowed(const QString& right, Guarded action);
// The refusal shown for a guarded action (caption "信息", warning icon).
QString refusal(Guarded action);

} // namespace shell
