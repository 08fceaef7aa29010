#pragma once
// The data backup window "数据备份".
#include <QDialog>

namespace data {
class AppData;
class Query;
}

namespace admin {

class Tsjbk_form : public QDialog {
    Q_OBJECT
public:
    explicit Tsjbk_form(data::AppData& app, QWidget* parent = nullptr);
    // The window's query over the backup record, also used by the close-time backup.
    data::Query& bkqry() { return *m_bkqry; }

private:
    data::Query* m_bkqry;
};

} // namespace admin
