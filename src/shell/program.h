#pragma once
// The program object: it owns the data first (the connection, the shared car list
// and the stores), then every window in its fixed order, and wires them together.
// The database is trfp.mdb of the folder of the data (shell/datafolder.h), or the
// server trfp.conf there names.
// Members go in the reverse order of their making, so no window outlives the data
// it shows and nothing is torn down by hand.
#include "cars/carlistfilter.h"
#include "data/appdata.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace admin {
class BackupDialog;
class RestoreWindow;
class ShopDetailsWindow;
class UserAccountsWindow;
} // namespace admin
namespace cars {
class CarDetailWindow;
class ThumbnailMaker;
class OptionListsDialog;
} // namespace cars
namespace stats {
class StatisticsWindow;
}
namespace sheetimport {
class ImportWindow;
}

namespace shell {

class LoginDialog;
class MainWindow;

class Program {
public:
    // Opens (or creates) the database of the folder of the data, or the database server
    // that trfp.conf beside it asks for (its tables made on an empty database), and,
    // when it is ready, makes every window.
    explicit Program(const QString& programFolder);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool isReady() const { return m_mainWindow != nullptr; }
    data::Connection::Result databaseResult() const { return m_opened.result; }
    // The message for the user when the database could not be used.
    QString error() const { return m_opened.error; }

    // Sign-in, then the main window shown and prepared; false when the user quit.
    bool signInAndShow();

    // The clock of every window that reads it (tests set their own).
    void setClock(std::function<QDateTime()> now);

    // After a restore: every window is made again on the restored data and the
    // user signs in again (the restored file has its own accounts and rights). The
    // program ends when the user quits at that sign-in.
    void restartOnRestoredData();

    // What tests and the screenshots reach; the windows are null until the
    // database is ready, and are made anew by a restore.
    data::AppData& appData() { return m_data; }
    cars::CarListFilter& carFilter() { return m_carFilter; }
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    LoginDialog* login() const { return m_login.get(); }
    admin::UserAccountsWindow* userAccounts() const { return m_userAccounts.get(); }
    admin::BackupDialog* backup() const { return m_backup.get(); }
    admin::RestoreWindow* restore() const { return m_restore.get(); }
    cars::OptionListsDialog* optionLists() const { return m_optionLists.get(); }
    admin::ShopDetailsWindow* shopDetails() const { return m_shopDetails.get(); }
    cars::CarDetailWindow* carDetail() const { return m_carDetail.get(); }
    stats::StatisticsWindow* statistics() const { return m_statistics.get(); }
    sheetimport::ImportWindow* importWindow() const { return m_import.get(); }

private:
    struct Opened {
        data::Connection::Result result = data::Connection::Result::Failed;
        QString error;
    };
    static Opened openDatabase(data::AppData& data);
    void makeWindows();
    void dropWindows();
    void openShopDetails(); // from 基础资料, for "管理" only

    QObject m_anchor; // context of queued calls to the program; goes last
    data::AppData m_data;
    // Before the car list: it asks the engine in use how a row is named.
    Opened m_opened;
    cars::CarListFilter m_carFilter; // what the car list shows
    std::unique_ptr<MainWindow> m_mainWindow;
    std::unique_ptr<LoginDialog> m_login;
    std::unique_ptr<admin::UserAccountsWindow> m_userAccounts;
    std::unique_ptr<admin::BackupDialog> m_backup;
    std::unique_ptr<admin::RestoreWindow> m_restore;
    std::unique_ptr<cars::OptionListsDialog> m_optionLists;
    std::unique_ptr<admin::ShopDetailsWindow> m_shopDetails;
    std::unique_ptr<cars::CarDetailWindow> m_carDetail;
    std::unique_ptr<stats::StatisticsWindow> m_statistics;
    std::unique_ptr<sheetimport::ImportWindow> m_import;
    std::unique_ptr<cars::ThumbnailMaker> m_thumbnails; // small pictures of older photos
    std::function<QDateTime()> m_now;
};

} // namespace shell
