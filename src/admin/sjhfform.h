#pragma once
// The data restore window "数据恢复".
#include <QWidget>

namespace data { class AppData; }

namespace admin {

class Tsjhf_form : public QWidget {
    Q_OBJECT
public:
    explicit Tsjhf_form(data::AppData& app, QWidget* parent = nullptr);
};

} // namespace admin
