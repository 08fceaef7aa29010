#pragma once
// The user accounts window "增加用户、设置权限、密码".
#include <QWidget>

namespace data {
class AppData;
}

namespace admin {

class UserAccountsWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserAccountsWindow(data::AppData& app, QWidget* parent = nullptr);
};

} // namespace admin
