// Renders every window of the program to PNG from a demo database, headless, so the
// screens can be looked at without a desktop: carsales-screens <output folder>.
#include "admin/sjbkform.h"
#include "admin/sjhfform.h"
#include "cars/listscreens.h"
#include "cars/screens.h"
#include "shell/epass.h"
#include "shell/fpmain.h"
#include "shell/login.h"
#include "shell/program.h"
#include "stats/tj.h"
#include "ui/skin.h"

#include "../bench/demodata.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

void save(QWidget* w, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name + u".png"_s);
    w->grab().save(path);
    qInfo("%s", qPrintable(path));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ui::applySkin(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"shots"_s;
    QDir().mkpath(out);

    QTemporaryDir folder;
    {
        data::AppData seed(folder.path());
        seed.openDatabase();
        bench::fillDemo(seed, 120);
    }

    QString error;
    auto p = shell::createProgram(folder.path(), &error);
    if (!p->form1->databaseReady()) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    shell::TloginForm* login = p->login.get();
    QTimer::singleShot(0, login, [login, out] {
        save(login, out, u"login"_s);
        login->dlbtn->click();
    });
    if (!p->form1->FormShow())
        return 1;
    p->form1->showNormal();
    p->form1->resize(1366, 768);
    QApplication::processEvents();
    save(p->form1.get(), out, u"main"_s);

    // The car list and brand panel alone, then the detail window (with photos), the
    // viewer and the option lists on the same stock.
    cars::renderListWidgets(p->form1->app(), out);
    if (!cars::renderDetailWindows(p->form1->app(), out))
        qWarning("the detail windows could not be rendered");

    // Windows that later work fills: their frames and captions.
    const QList<QPair<QWidget*, QString>> others { { p->epass.get(), u"epass"_s }, { p->sjbk.get(), u"sjbk"_s },
        { p->sjhf.get(), u"sjhf"_s }, { p->tj.get(), u"tj"_s } };
    for (const auto& [w, name] : others) {
        w->show();
        QApplication::processEvents();
        save(w, out, name);
        w->hide();
    }
    return 0;
}
