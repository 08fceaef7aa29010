#include "skin.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace ui {

void applySkin(QApplication& app)
{
    // The fonts named for the windows where the machine has them, else a CJK font
    // that renders Chinese everywhere.
    QStringList families { u"华文细黑"_s, u"方正姚体"_s, u"WenQuanYi Zen Hei"_s, u"Noto Sans CJK SC"_s };
    const QStringList have = QFontDatabase::families();
    for (const auto& f : families) {
        if (have.contains(f)) {
            QFont font(f);
            font.setPixelSize(15);
            app.setFont(font);
            break;
        }
    }
    app.setStyle(u"Fusion"_s);
    QFile qss(u":/ui/skin.qss"_s);
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));
}

} // namespace ui
