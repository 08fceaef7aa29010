/*
 * Decides from a user's right text whether a guarded action may go ahead, and gives the warning
 * shown when it may not. allowedOrTold joins the two for callers that only need to stop on a
 * refusal.
 */
#include "rights.h"

#include "ui/dialogs.h"

using namespace Qt::StringLiterals;

namespace shell {

bool allowed(const QString& right, Guarded action)
{
    // Only the exact text 管理 counts as admin, and every case except Reports needs it.
    const bool admin = right == u"管理"_s;
    switch (action) {
    case Guarded::StatsTab:
    case Guarded::UserAccounts:
    case Guarded::Restore:
    case Guarded::ShopDetails:
    case Guarded::Import:
        return admin;
    case Guarded::Reports:
        // Reports also opens to 财务; any other right text is refused.
        return admin || right == u"财务"_s;
    }
    return false;
}

QString refusal(Guarded action)
{
    switch (action) {
    case Guarded::UserAccounts:
        return u"管理权限才能打开用户管理!"_s;
    case Guarded::Restore:
        return u"管理权限才能进行数据恢复!"_s;
    case Guarded::Reports:
        return u"您没有权限使用此功能！"_s;
    case Guarded::ShopDetails:
        return u"管理权限才能修改公司信息!"_s;
    case Guarded::Import:
        return u"管理权限才能导入车辆!"_s;
    // StatsTab has no refusal text of its own, so an empty string comes back for it.
    case Guarded::StatsTab:
        break;
    }
    return {};
}

bool allowedOrTold(QWidget* parent, const QString& right, Guarded action)
{
    if (allowed(right, action))
        return true;
    ui::warn(parent, u"信息"_s, refusal(action));
    return false;
}

} // namespace shell
