// Program entry: the application and its title, every window in its order, the
// main window (after the login), the event loop.
#include "pg/databasesetting.h"
#include "shell/legacystart.h"
#include "shell/program.h"
#include "ui/dialogs.h"
#include "ui/skin.h"
#include "ui/windowmemory.h"

#include <QApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"澄舟"_s);
    QApplication::setApplicationName(u"澄舟二手车销售管理软件 V1.8 专业版"_s);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);
    ui::applySkin(app);
    // Window sizes and column layouts of this computer's user.
    ui::setLayoutFile(ui::userLayoutFile());

    // The program folder is the executable's; a portable copy may name another.
    QString folder = QApplication::applicationDirPath();
    const QStringList args = QApplication::arguments();
    const int at = args.indexOf(u"--folder"_s);
    if (at >= 0 && at + 1 < args.size())
        folder = args.at(at + 1);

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
