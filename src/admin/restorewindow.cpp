#include "restorewindow.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

RestoreWindow::RestoreWindow(data::AppData&, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"restoreWindow"_s);
    setWindowTitle(u"数据恢复"_s);
    resize(520, 300);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u"数据恢复"_s, this));
}

} // namespace admin
