/*
 * A window titled 数据恢复, sized 520 by 300, showing only a label with the same title.
 */
#include "sjhfform.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

Tsjhf_form::Tsjhf_form(data::AppData&, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"sjhf_form"_s);
    setWindowTitle(u"数据恢复"_s);
    resize(520, 300);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u"数据恢复"_s, this));
}

} // namespace admin
