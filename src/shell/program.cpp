#include "program.h"

#include "logindialog.h"
#include "mainwindow.h"

#include "admin/backupdialog.h"
#include "admin/restorewindow.h"
#include "admin/useraccountswindow.h"
#include "cars/cardetailwindow.h"
#include "cars/carlistpage.h"
#include "cars/optionlistsdialog.h"
#include "pg/databasesetting.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "stats/statisticswindow.h"

#include <QCoreApplication>

namespace shell {
namespace {

// A modeless window: shown, or brought to the front when it is open already.
void bringToFront(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

Program::Program(const QString& programFolder)
    : appData(programFolder)
    , m_opened(openDatabase(appData))
    , carFilter(appData.cars())
{
    if (m_opened.result == data::Connection::Result::Opened || m_opened.result == data::Connection::Result::Created)
        makeWindows();
}

// trfp.conf decides: the file of the program folder, or the database server. A
// server database that is empty gets the tables and the first rows a new file has;
// one holding other tables, or the program's in another layout, is left as it is
// and refused.
Program::Opened Program::openDatabase(data::AppData& data)
{
    using Result = data::Connection::Result;
    const auto setting = pg::readDatabaseSetting(data.programFolder());
    if (!setting.ok())
        return { Result::Failed, setting.error };
    if (setting.engine == pg::DatabaseSetting::Engine::Sqlite) {
        const Result r = data.openDatabase();
        return { r, r == Result::Opened || r == Result::Created ? QString() : data.connection().lastError() };
    }

    auto server = std::make_unique<pg::PgEngine>();
    if (!server->open(setting.conninfo))
        return { Result::Failed, server->lastError() };
    QString message;
    Result r = Result::Failed;
    switch (pg::createSchema(server->server(), &message)) {
    case pg::SchemaResult::Created:
        r = Result::Created;
        break;
    case pg::SchemaResult::Present:
        r = Result::Opened;
        break;
    case pg::SchemaResult::NotOurs:
        return { Result::NotOurs, message };
    case pg::SchemaResult::OtherLayout:
        return { Result::Damaged, message };
    case pg::SchemaResult::Failed:
        return { Result::Failed, message };
    }
    data.useServer(std::move(server));
    return { r, {} };
}

Program::~Program() = default;

void Program::makeWindows()
{
    mainWindow = std::make_unique<MainWindow>(appData, carFilter);
    login = std::make_unique<LoginDialog>(appData);
    userAccounts = std::make_unique<admin::UserAccountsWindow>(appData);
    backup
        = std::make_unique<admin::BackupDialog>(appData.connection(), appData.backupRecord(), appData.programFolder());
    restore = std::make_unique<admin::RestoreWindow>(appData);
    optionLists = std::make_unique<cars::OptionListsDialog>(appData);
    carDetail = std::make_unique<cars::CarDetailWindow>(appData, carFilter);
    statistics = std::make_unique<stats::StatisticsWindow>(appData);

    MainWindow* main = mainWindow.get();
    main->setSignIn([this] { return login->run(); });
    QObject::connect(main, &MainWindow::prepared, carDetail.get(), &cars::CarDetailWindow::loadSalespersons);
    QObject::connect(
        main->carList(), &cars::CarListPage::detailRequested, carDetail.get(), &cars::CarDetailWindow::showCar);
    QObject::connect(
        main, &MainWindow::userAccountsRequested, userAccounts.get(), [w = userAccounts.get()] { bringToFront(w); });
    QObject::connect(main, &MainWindow::restoreRequested, restore.get(), [w = restore.get()] { bringToFront(w); });
    // Queued: the restore window that sends it is among the windows made again.
    QObject::connect(
        restore.get(), &admin::RestoreWindow::restored, &m_anchor, [this] { restartOnRestoredData(); },
        Qt::QueuedConnection);
    QObject::connect(main, &MainWindow::optionListsRequested, optionLists.get(), &QDialog::exec);
    QObject::connect(main, &MainWindow::backupRequested, backup.get(), &QDialog::exec);
    QObject::connect(main, &MainWindow::reportRequested, statistics.get(), &stats::StatisticsWindow::openReport);
    // The other windows go with the main window.
    QObject::connect(main, &MainWindow::closing, main, [this] {
        for (QWidget* w :
            std::initializer_list<QWidget*> { userAccounts.get(), restore.get(), carDetail.get(), statistics.get() })
            w->hide();
    });
}

bool Program::signInAndShow()
{
    return mainWindow && mainWindow->signInAndShow();
}

void Program::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    mainWindow->setClock(m_now);
    backup->setClock(m_now);
    restore->setClock(m_now);
}

void Program::dropWindows()
{
    statistics.reset();
    carDetail.reset();
    optionLists.reset();
    restore.reset();
    backup.reset();
    userAccounts.reset();
    login.reset();
    mainWindow.reset();
}

void Program::restartOnRestoredData()
{
    dropWindows();
    makeWindows();
    if (m_now)
        setClock(m_now);
    if (!signInAndShow())
        QCoreApplication::quit();
}

} // namespace shell
