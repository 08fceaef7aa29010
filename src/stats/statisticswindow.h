#pragma once
// The sales statistics window "汽车销售统计报表".
#include <QWidget>

namespace data {
class AppData;
}

namespace stats {

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsWindow(data::AppData& app, QWidget* parent = nullptr);
};

} // namespace stats
