#include "useraccountswindow.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

UserAccountsWindow::UserAccountsWindow(data::AppData&, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"userAccountsWindow"_s);
    setWindowTitle(u"增加用户、设置权限、密码"_s);
    resize(505, 361);
    auto* l = new QVBoxLayout(this);
    auto* red = new QLabel(u"(管理权限可以操作所有功能)"_s, this);
    red->setStyleSheet(u"color: red;"_s);
    l->addWidget(red);
}

} // namespace admin
