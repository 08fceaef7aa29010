#pragma once
// The user accounts window "增加用户、设置权限、密码".
#include <QWidget>

namespace data { class AppData; }

namespace shell {

class TepassForm : public QWidget {
    Q_OBJECT
public:
    explicit TepassForm(data::AppData& app, QWidget* parent = nullptr);
};

} // namespace shell
