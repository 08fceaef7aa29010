#pragma once
// The data restore window "数据恢复".
#include <QWidget>

namespace data {
class AppData;
}

namespace admin {

class RestoreWindow : public QWidget {
    Q_OBJECT
public:
    explicit RestoreWindow(data::AppData& app, QWidget* parent = nullptr);
};

} // namespace admin
