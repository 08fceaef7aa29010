/*
 * Builds a separate top-level window, 900 by 600 pixels, whose vertical layout holds one label
 * repeating the window title.
 */
#include "tj.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace stats {

Ttj_Form::Ttj_Form(data::AppData&, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(u"tj_Form"_s);
    setWindowTitle(u"汽车销售统计报表"_s);
    resize(900, 600);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u"汽车销售统计报表"_s, this));
}

} // namespace stats
