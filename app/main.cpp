// Program entry: the application and its title, every window in its order, the
// main window (after the login), the event loop.
#include "pg/databasesetting.h"
#include "shell/legacystart.h"
#include "shell/program.h"
#include "ui/dialogs.h"
#include "ui/skin.h"

#include <QApplication>
#include <QDateTime>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"澄舟二手车销售管理软件 V1.8 专业版"_s);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtChinese;
    if (qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), u"qtbase"_s, u"_"_s,
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);
    ui::applySkin(app);

    // The program folder is the executable's; a portable copy may name another.
    QString folder = QApplication::applicationDirPath();
    const QStringList args = QApplication::arguments();
    const int at = args.indexOf(u"--folder"_s);
    if (at >= 0 && at + 1 < args.size())
        folder = args.at(at + 1);

    // trfp.conf may ask for a database server. Until the program speaks to one, it says
    // so and ends, rather than quietly keeping this seat's records apart in a local file.
    const auto setting = pg::readDatabaseSetting(folder);
    if (!setting.ok() || setting.engine == pg::DatabaseSetting::Engine::PostgreSql) {
        const QString why = !setting.ok()
            ? setting.error
            : u"trfp.conf 要求使用数据库服务器（PostgreSQL），这一版程序还不能连接数据库服务器。\n"
              u"要使用本机的数据库文件 trfp.mdb，请删去 trfp.conf，或在其中写 engine=sqlite。"_s;
        ui::dialogs().message(nullptr, u"澄舟二手车销售管理软件"_s, why, ui::Icon::Critical);
        return 2;
    }

    // A copy of the earlier Windows program: its database is converted first, if the user agrees.
    switch (shell::offerConversion(folder, QDateTime::currentDateTime())) {
    case shell::LegacyStart::Declined:
        return 0;
    case shell::LegacyStart::Failed:
        return 2;
    case shell::LegacyStart::NotLegacy:
    case shell::LegacyStart::Converted:
        break;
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
