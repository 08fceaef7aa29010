/*
 * Owns the data and every window, opens the database, and wires the windows together. The
 * constructor opens the database from the setting and makes the windows only when it was opened or
 * created; otherwise the window pointers stay null and error() holds the message. makeWindows
 * creates each window as a unique_ptr member and connects the main window's request signals to the
 * windows they open; dropWindows destroys them. A restore drops every window, makes them again on
 * the restored data, reapplies any set clock and asks for a new sign-in.
 */
#include "program.h"

#include "logindialog.h"
#include "mainwindow.h"

#include "admin/backupdialog.h"
#include "admin/restorewindow.h"
#include "admin/shopdetailswindow.h"
#include "admin/useraccountswindow.h"
#include "cars/cardetailwindow.h"
#include "cars/carlistpage.h"
#include "cars/optionlistsdialog.h"
#include "cars/photoviewer.h"
#include "cars/thumbnailmaker.h"
#include "import/importwindow.h"
#include "papers/paperpreview.h"
#include "pg/databasesetting.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "rights.h"
#include "stats/statisticswindow.h"
#include "ui/dialogs.h"
#include "ui/windowmemory.h"

#include <QCoreApplication>
#include <QStatusBar>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// A modeless window: shown, or brought to the front when it is open already.
void bringToFront(QWidget* w)
{
    // show alone leaves an open window where it is; raise and activateWindow bring it forward and
    // give it focus.
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

Program::Program(const QString& programFolder)
    : m_data(programFolder)
    , m_opened(openDatabase(m_data))
    , m_carFilter(m_data.cars())
{
    // Any other result leaves isReady false; the caller reads databaseResult and error.
    if (m_opened.result == data::Connection::Result::Opened || m_opened.result == data::Connection::Result::Created)
        makeWindows();
}

// trfp.conf decides: the file of the folder of the data, or the database server. A
// server database that is empty gets the tables and the first rows a new file has;
// one holding other tables, or the program's in another layout, is left as it is
// and refused.
Program::Opened Program::openDatabase(data::AppData& data)
{
    using Result = data::Connection::Result;
    const auto setting = pg::readDatabaseSetting(data.programFolder());
    // A setting that cannot be read fails with its own message before any database is touched.
    if (!setting.ok())
        return { Result::Failed, setting.error };
    if (setting.engine == pg::DatabaseSetting::Engine::Sqlite) {
        const Result r = data.openDatabase();
        // The message is filled only when the file was neither opened nor created.
        return { r, r == Result::Opened || r == Result::Created ? QString() : data.connection().lastError() };
    }

    auto server = std::make_unique<pg::PgEngine>();
    if (!server->open(setting.conninfo))
        return { Result::Failed, server->lastError() };
    QString message;
    Result r = Result::Failed;
    // Created becomes Created and Present becomes Opened; the other three results return early, so
    // the engine is destroyed and the data keeps no server.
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
    // Ownership passes to the data only once the tables are known to be usable.
    data.useServer(std::move(server));
    return { r, {} };
}

Program::~Program() = default;

void Program::makeWindows()
{
    // The main window is made first and dropped last in dropWindows.
    m_mainWindow = std::make_unique<MainWindow>(m_data, m_carFilter);
    m_login = std::make_unique<LoginDialog>(m_data.users());
    m_userAccounts = std::make_unique<admin::UserAccountsWindow>(m_data.users());
    m_backup
        = std::make_unique<admin::BackupDialog>(m_data.connection(), m_data.backupRecord(), m_data.programFolder());
    m_restore = std::make_unique<admin::RestoreWindow>(m_data);
    m_optionLists = std::make_unique<cars::OptionListsDialog>(m_data.optionLists());
    m_shopDetails = std::make_unique<admin::ShopDetailsWindow>(m_data.settings());
    m_carDetail
        = std::make_unique<cars::CarDetailWindow>(m_carFilter, m_data.brands(), m_data.optionLists(), m_data.photos());
    m_statistics = std::make_unique<stats::StatisticsWindow>(m_data.connection(), m_data.programFolder());
    m_import = std::make_unique<sheetimport::ImportWindow>(m_data);

    // Each seat keeps its own window sizes and column layouts.
    for (QWidget* w : std::initializer_list<QWidget*> { m_mainWindow.get(), m_login.get(), m_userAccounts.get(),
             m_backup.get(), m_restore.get(), m_optionLists.get(), m_shopDetails.get(), m_carDetail.get(),
             m_statistics.get(), m_carDetail->viewer() })
        ui::rememberLayout(w);

    MainWindow* main = m_mainWindow.get();
    // The right the main window tests comes from AppData::signIn, fed by this signal.
    QObject::connect(m_login.get(), &LoginDialog::signedIn, &m_data, &data::AppData::signIn);
    // The main window does not know the login dialog; it only runs this function.
    main->setSignIn([this] { return m_login->run(); });
    QObject::connect(main, &MainWindow::prepared, m_carDetail.get(), &cars::CarDetailWindow::loadSalespersons);
    // Photos stored before the small pictures were kept get theirs in the background,
    // the main window's status bar telling how far it is.
    m_thumbnails = std::make_unique<cars::ThumbnailMaker>(m_data.photos());
    QObject::connect(m_thumbnails.get(), &cars::ThumbnailMaker::progress, main,
        [main](const QString& text) { main->statusBar()->showMessage(text); });
    // Background thumbnails start only after sign-in and preparation.
    QObject::connect(main, &MainWindow::prepared, m_thumbnails.get(), &cars::ThumbnailMaker::start);
    QObject::connect(
        main->carList(), &cars::CarListPage::detailRequested, m_carDetail.get(), &cars::CarDetailWindow::showCar);
    QObject::connect(main, &MainWindow::userAccountsRequested, m_userAccounts.get(),
        [w = m_userAccounts.get()] { bringToFront(w); });
    QObject::connect(main, &MainWindow::restoreRequested, m_restore.get(), [w = m_restore.get()] { bringToFront(w); });
    // Queued: the restore window that sends it is among the windows made again.
    QObject::connect(
        m_restore.get(), &admin::RestoreWindow::restored, &m_anchor, [this] { restartOnRestoredData(); },
        Qt::QueuedConnection);
    QObject::connect(main, &MainWindow::importRequested, m_import.get(), [w = m_import.get()] { bringToFront(w); });
    QObject::connect(m_import.get(), &sheetimport::ImportWindow::imported, main, &MainWindow::showImportedCars);
    // Modal: exec blocks until the dialog closes.
    QObject::connect(main, &MainWindow::optionListsRequested, m_optionLists.get(), &QDialog::exec);
    QObject::connect(m_optionLists.get(), &cars::OptionListsDialog::shopDetailsRequested, m_shopDetails.get(),
        [this] { openShopDetails(); });
    QObject::connect(m_carDetail.get(), &cars::CarDetailWindow::paperRequested, m_carDetail.get(), [this](int paper) {
        // The Reports right is passed as a flag, read at the moment the paper is asked for.
        papers::openPaper(papers::Paper(paper), m_carFilter.cars(), m_data.settings(), m_data.photos(),
            allowed(m_data.signedInRight(), Guarded::Reports), m_data.programFolder(), m_carDetail.get());
    });
    QObject::connect(main, &MainWindow::backupRequested, m_backup.get(), &QDialog::exec);
    // After any backup dialog close, the second-place line is read again.
    QObject::connect(m_backup.get(), &QDialog::finished, main, &MainWindow::showSecondPlace);
    QObject::connect(main, &MainWindow::reportRequested, m_statistics.get(), &stats::StatisticsWindow::openReport);
    // The other windows go with the main window.
    QObject::connect(main, &MainWindow::closing, main, [this] {
        for (QWidget* w : std::initializer_list<QWidget*> {
                 m_userAccounts.get(), m_restore.get(), m_carDetail.get(), m_statistics.get(), m_import.get() })
            w->hide();
    });
}

bool Program::signInAndShow()
{
    // False without windows, when the database was not ready.
    return m_mainWindow && m_mainWindow->signInAndShow();
}

void Program::setClock(std::function<QDateTime()> now)
{
    // Kept so restartOnRestoredData can give the new windows the same clock; the windows must
    // exist here.
    m_now = std::move(now);
    m_mainWindow->setClock(m_now);
    m_backup->setClock(m_now);
    m_restore->setClock(m_now);
    m_import->setClock(m_now);
}

void Program::dropWindows()
{
    // Ends with the login and the main window, the first windows made.
    m_import.reset();
    m_thumbnails.reset();
    m_statistics.reset();
    m_carDetail.reset();
    m_shopDetails.reset();
    m_optionLists.reset();
    m_restore.reset();
    m_backup.reset();
    m_userAccounts.reset();
    m_login.reset();
    m_mainWindow.reset();
}

void Program::openShopDetails()
{
    // The refusal is parented to the option lists dialog the request came from.
    if (allowedOrTold(m_optionLists.get(), m_data.signedInRight(), Guarded::ShopDetails))
        m_shopDetails->exec();
}

void Program::restartOnRestoredData()
{
    // The old windows go first so no two sets are wired to the data at once; the new ones start
    // with the default clock, hence setClock after making them.
    dropWindows();
    makeWindows();
    if (m_now)
        setClock(m_now);
    if (!signInAndShow())
        QCoreApplication::quit();
}

} // namespace shell
