#include "statisticswindow.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace stats {

StatisticsWindow::StatisticsWindow(data::AppData&, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"statisticsWindow"_s);
    setWindowTitle(u"汽车销售统计报表"_s);
    resize(900, 600);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u"汽车销售统计报表"_s, this));
}

} // namespace stats
