// Program entry: the command line, the application and its title, the folder of
// the data, every window in its order, the main window (after the login), the
// event loop.
#include "pg/databasesetting.h"
#include "shell/datafolder.h"
#include "shell/legacystart.h"
#include "shell/program.h"
#include "shell/startoptions.h"
#include "ui/dialogs.h"
#include "ui/skin.h"
#include "ui/windowmemory.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    // Before the application: --help and --version need no desktop.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const shell::StartOptions options = shell::parseStartOptions(args);
    switch (options.action) {
    case shell::StartOptions::Action::Help:
        std::fputs(shell::helpText().toUtf8().constData(), stdout);
        return 0;
    case shell::StartOptions::Action::Version:
        std::fputs(shell::versionText().toUtf8().constData(), stdout);
        return 0;
    case shell::StartOptions::Action::Refuse:
        std::fputs((u"carsales："_s + options.error + u"\n\n"_s + shell::helpText()).toUtf8().constData(), stderr);
        return 2;
    case shell::StartOptions::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"澄舟"_s);
    QApplication::setApplicationName(u"澄舟二手车销售管理软件 V1.8 专业版"_s);
    // The menu entry and icon of the package, for the desktop to match the windows.
    QGuiApplication::setDesktopFileName(u"carsales"_s);
    QApplication::setWindowIcon(QIcon::fromTheme(u"carsales"_s));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);
    ui::applySkin(app);
    // Window sizes and column layouts of this computer's user.
    ui::setLayoutFile(ui::userLayoutFile());

    // The data beside the executable, in the user's data folder, or where --data says.
    const shell::DataFolder place
        = shell::chooseDataFolder(QApplication::applicationDirPath(), options.dataFolder, shell::userDataFolder());
    if (!place.ok()) {
        ui::dialogs().message(nullptr, u"澄舟二手车销售管理软件"_s, place.error, ui::Icon::Critical);
        return 2;
    }
    const QString folder = place.path;

    // trfp.conf may ask for a database server; one that cannot be used (unreadable, a
    // password written in it) stops the start here.
    const auto setting = pg::readDatabaseSetting(folder);
    if (!setting.ok()) {
        ui::dialogs().message(nullptr, u"澄舟二手车销售管理软件"_s, setting.error, ui::Icon::Critical);
        return 2;
    }

    // A copy of the earlier Windows program: its database is converted first, if the
    // user agrees. A server receives such a file through 数据恢复 instead.
    if (setting.engine == pg::DatabaseSetting::Engine::Sqlite) {
        switch (shell::offerConversion(folder, QDateTime::currentDateTime())) {
        case shell::LegacyStart::Declined:
            return 0;
        case shell::LegacyStart::Failed:
            return 2;
        case shell::LegacyStart::NotLegacy:
        case shell::LegacyStart::Converted:
            break;
        }
    } else {
        shell::removeLeftovers(folder); // the offer above does it on the file
    }

    shell::Program program(folder);
    if (!program.isReady()) {
        ui::dialogs().message(nullptr, u"澄舟二手车销售管理软件"_s, program.error(), ui::Icon::Critical);
        return 2;
    }
    if (!program.signInAndShow())
        return 0;
    return app.exec();
}
