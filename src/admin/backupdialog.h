#pragma once
// The data backup window "数据备份".
#include <QDialog>

namespace data {
class AppData;
}

namespace admin {

class BackupDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupDialog(data::AppData& app, QWidget* parent = nullptr);

private:
    data::AppData& m_app;
};

} // namespace admin
