#pragma once
// The main window: toolbar, brand panel, the car list and report tabs, status bar.
// It shows the data the program object owns; the other windows are opened through
// its signals, wired by the program object.
#include "shell/rights.h"
#include "stats/reports.h"

#include <QDate>
#include <QDateTime>
#include <QMainWindow>
#include <functional>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;

namespace data {
class AppData;
}
namespace overview {
class OverviewPage;
}
namespace cars {
class BrandPanel;
class CarListFilter;
class CarListPage;
} // namespace cars

namespace shell {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(data::AppData& data, cars::CarListFilter& filter, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The sign-in, run before the window is shown; true when the user signed in.
    void setSignIn(std::function<bool()> signIn) { m_signIn = std::move(signIn); }
    // Sign-in first; on success the window is shown maximised and prepared, and a
    // read-only database is pointed out in one warning. False when the user quit at
    // the sign-in (the program then ends; the close-time backup has run).
    bool signInAndShow();

    // Program-wide state fixed while preparing.
    QString backupFolder() const { return m_backupFolder; }

    QTabWidget* tabs() const { return m_tabs; }
    QWidget* statisticsTab() const { return m_statisticsTab; }
    overview::OverviewPage* overviewPage() const { return m_overviewPage; }
    cars::BrandPanel* brandPanel() const { return m_brandPanel; }
    cars::CarListPage* carList() const { return m_carList; }
    QToolButton* userAccountsButton() const { return m_userAccountsButton; }
    QToolButton* optionListsButton() const { return m_optionListsButton; }
    QToolButton* backupButton() const { return m_backupButton; }
    QToolButton* restoreButton() const { return m_restoreButton; }
    QToolButton* importButton() const { return m_importButton; }
    QToolButton* calculatorButton() const { return m_calculatorButton; }
    QToolButton* helpButton() const { return m_helpButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* clockLabel() const { return m_clockLabel; }
    QLabel* secondPlaceLabel() const { return m_secondPlaceLabel; }
    // Shows when the last copy reached the second place (after a copy, at start).
    void showSecondPlace();
    // The launch button of a report on the tab "统计报表".
    QToolButton* reportButton(stats::ReportMode mode) const;

    // For tests: the clock of the program (today's date and the backup time).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Starts an outside program; returns whether it started. Tests replace it.
    void setLauncher(std::function<bool(const QString& program, const QStringList& args)> f)
    {
        m_launch = std::move(f);
    }

    // The toolbar's operations.
    void openUserAccounts();
    void openOptionLists();
    void openBackup();
    void openRestore();
    void openImport();
    // Cars were imported: the brand tree and the car list read them again.
    void showImportedCars();
    void openCalculator();
    void openHelp();
    // A launch button: the right is tested, then the report is asked for.
    void openReport(stats::ReportMode mode);
    // A car of the overview in the detail window: made the current car of the list
    // (the list shows every car, or every car on sale, when it did not hold it).
    void openCar(qint64 id);

signals:
    // Signed in and prepared: the start-up steps of the other windows follow.
    void prepared();
    // The windows a toolbar button opens; the rights test has passed.
    void userAccountsRequested();
    void optionListsRequested();
    void backupRequested();
    void restoreRequested();
    void importRequested();
    // The statistics window is to open in this mode.
    void reportRequested(stats::ReportMode mode);
    // The window is closing: the program's other windows go with it.
    void closing();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    void buildStatisticsTab();
    QToolButton* toolButton(const QString& caption, int icon);
    QString right();
    bool allowedOrTold(Guarded action);
    bool storePendingCar();
    void backUpOnClose();

    data::AppData& m_data;
    cars::CarListFilter& m_filter;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_statisticsTab = nullptr;
    overview::OverviewPage* m_overviewPage = nullptr;
    cars::BrandPanel* m_brandPanel = nullptr;
    cars::CarListPage* m_carList = nullptr;
    QToolButton* m_userAccountsButton = nullptr;
    QToolButton* m_optionListsButton = nullptr;
    QToolButton* m_backupButton = nullptr;
    QToolButton* m_restoreButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_calculatorButton = nullptr;
    QToolButton* m_helpButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_clockLabel = nullptr;
    QLabel* m_secondPlaceLabel = nullptr;
    QToolButton* m_salesDetailButton = nullptr;
    QToolButton* m_brokerFeesButton = nullptr;
    QToolButton* m_commissionButton = nullptr;
    QToolButton* m_debtsButton = nullptr;
    QToolButton* m_profitButton = nullptr;

    std::function<bool()> m_signIn;
    QString m_backupFolder;
    QDate m_startDay;
    bool m_closed = false;
    std::function<QDateTime()> m_now;
    std::function<bool(const QString&, const QStringList&)> m_launch;
};

} // namespace shell
