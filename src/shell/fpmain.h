#pragma once
// The main window `Form1`: toolbar, brand panel, the car list and report tabs, status
// bar; owner of the connection and the shared datasets.
#include "data/appdata.h"
#include "shell/rights.h"

#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QTabWidget;
class QToolButton;
class QWidget;

namespace cars {
class BrandPanel;
class CarListPage;
class TqczlForm;
class TjczlForm;
}
namespace admin {
class Tsjbk_form;
class Tsjhf_form;
}
namespace stats { class Ttj_Form; }

namespace shell {

class TloginForm;
class TepassForm;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: works out nothing else than the program folder and opens `cnn`;
    // databaseResult() tells how that went.
    explicit TForm1(const QString& programFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    data::AppData& app() { return *m_app; }
    data::Connection::Result databaseResult() const { return m_dbResult; }
    bool databaseReady() const;

    // The other windows, created by the program entry in their order.
    struct Windows {
        TloginForm* login = nullptr;
        TepassForm* epass = nullptr;
        admin::Tsjbk_form* sjbk = nullptr;
        admin::Tsjhf_form* sjhf = nullptr;
        cars::TjczlForm* jczl = nullptr;
        cars::TqczlForm* qczl = nullptr;
        stats::Ttj_Form* tj = nullptr;
    };
    void setWindows(const Windows& w);
    const Windows& windows() const { return m_w; }

    // FormShow: the login first; on success the window is shown maximised and
    // prepared. False when the user quit at the login (the program then ends; the
    // close-time backup has run).
    bool FormShow();
    void FormActivate();
    // The close-time backup; runs once, at the first close.
    void FormClose();

    // Program-wide state fixed while preparing.
    QString backupFolder() const { return m_backupFolder; }

    // Widgets other parts and tests reach.
    QTabWidget* pgc = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* tj = nullptr;
    cars::BrandPanel* khpan = nullptr;
    cars::CarListPage* carList = nullptr;
    QToolButton* SpeedButton38 = nullptr; // 用户管理
    QToolButton* SpeedButton25 = nullptr; // 基础资料
    QToolButton* SpeedButton39 = nullptr; // 数据备份
    QToolButton* SpeedButton40 = nullptr; // 数据恢复
    QToolButton* SpeedButton41 = nullptr; // 计算器
    QToolButton* SpeedButton21 = nullptr; // 帮助
    QToolButton* SpeedButton42 = nullptr; // 关闭
    QLabel* clock = nullptr;

    // For tests: the clock of the program (today's date and the backup time).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // Starts an outside program; returns whether it started. Tests replace it.
    void setLauncher(std::function<bool(const QString& program, const QStringList& args)> f)
    {
        m_launch = std::move(f);
    }

public slots:
    void SpeedButton38Click();
    void SpeedButton25Click();
    void SpeedButton39Click();
    void SpeedButton40Click();
    void SpeedButton41Click();
    void SpeedButton21Click();
    void SpeedButton42Click();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildUi();
    QToolButton* toolButton(const QString& caption, int icon);
    QString right();
    void showGuarded(Guarded action, QWidget* window);
    bool storePendingCar();

    std::unique_ptr<data::AppData> m_app;
    data::Connection::Result m_dbResult;
    Windows m_w;
    QString m_backupFolder;
    QDate m_startDay;
    bool m_prepared = false;
    bool m_closed = false;
    bool m_activating = false;
    std::function<QDateTime()> m_now;
    std::function<bool(const QString&, const QStringList&)> m_launch;
};

} // namespace shell
