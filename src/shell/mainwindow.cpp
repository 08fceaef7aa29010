/*
 * Builds the main window's toolbar, brand panel, tab pages and status bar, and turns toolbar and
 * report buttons into signals that the program object wires to the other windows, testing the
 * signed-in right first where a right guards the action. signInAndShow must run before use: it
 * fixes the start day and the day's backup folder, runs the injected sign-in, then fills the brand
 * tree and car list and hides tabs the right does not allow. Closing passes through closeEvent,
 * which waits out a running copy, settles an unsaved car edit and runs the single close-time
 * backup. The clock and the launcher are std::function members so tests can replace them.
 */
#include "mainwindow.h"

#include "rights.h"

#include "admin/backup.h"
#include "cars/brandpanel.h"
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "data/appdata.h"
#include "overview/overviewpage.h"
#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

// The brand panel and the car list both have "增加&A", "修改&E" and "删除&D". Window-wide
// the keys would be ambiguous (a press only moves the focus between the two buttons);
// each panel's keys work while the focus is inside that panel.
void scopeAccelerators(QWidget* panel)
{
    // Each button with a mnemonic hands its key to a QShortcut owned by the panel in
    // WidgetWithChildrenShortcut context, so the key fires only while the focus is inside that
    // panel.
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
        const QKeySequence key = b->shortcut();
        // Buttons without a key are left as they are.
        if (key.isEmpty())
            continue;
        // The button's own shortcut is cleared first; left in place it would stay window-wide and
        // still clash with the other panel's same key.
        b->setShortcut(QKeySequence());
        auto* sc = new QShortcut(key, panel, b, &QAbstractButton::click, Qt::WidgetWithChildrenShortcut);
        // Named after its button so a shortcut can be found by object name beside the button it
        // clicks.
        sc->setObjectName(b->objectName() + u"Key"_s);
    }
}

} // namespace

// The clock defaults to the system time and the launcher to a detached process; everything here
// that reads the date or starts a program goes through these two members.
MainWindow::MainWindow(data::AppData& data, cars::CarListFilter& filter, QWidget* parent)
    : QMainWindow(parent)
    , m_data(data)
    , m_filter(filter)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_launch([](const QString& program, const QStringList& args) { return QProcess::startDetached(program, args); })
{
    setObjectName(u"mainWindow"_s);
    setWindowTitle(u"澄舟二手车销售管理软件V1.8 专业版"_s);
    // buildUi runs after the references are bound, since the panels it makes read m_data and
    // m_filter.
    buildUi();
}

MainWindow::~MainWindow() = default;

// icon carries a QStyle::StandardPixmap value as an int and is cast back; every toolbar button
// gets the same 85x56 size with its caption under a 28-pixel icon.
QToolButton* MainWindow::toolButton(const QString& caption, int icon)
{
    auto* b = new QToolButton;
    b->setText(caption);
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setIconSize(QSize(28, 28));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(85, 56);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    return b;
}

void MainWindow::buildUi()
{
    // The first family is used where installed, the second otherwise; the window font is inherited
    // by every child widget built below.
    QFont f(u"方正姚体"_s);
    f.setFamilies({ u"方正姚体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* toolbarPanel = new QWidget(central);
    toolbarPanel->setObjectName(u"toolbarPanel"_s);
    // 56-pixel buttons plus 2 pixels of margin above and below plus the 1-pixel bottom border give
    // the 61 pixels.
    toolbarPanel->setFixedHeight(61);
    toolbarPanel->setStyleSheet(
        u"#toolbarPanel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fbff, stop:1 #d4e3f2); border-bottom: 1px solid #9fb6cf; }"_s);
    auto* bar = new QHBoxLayout(toolbarPanel);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setSpacing(4);
    m_userAccountsButton = toolButton(u"用户管理&U"_s, QStyle::SP_FileDialogDetailedView);
    m_optionListsButton = toolButton(u"基础资料&S"_s, QStyle::SP_FileDialogListView);
    m_backupButton = toolButton(u"数据备份&B"_s, QStyle::SP_DialogSaveButton);
    m_restoreButton = toolButton(u"数据恢复&R"_s, QStyle::SP_BrowserReload);
    m_importButton = toolButton(u"导入车辆&I"_s, QStyle::SP_FileDialogNewFolder);
    m_calculatorButton = toolButton(u"计算器&J"_s, QStyle::SP_ComputerIcon);
    m_helpButton = toolButton(u"帮助&H"_s, QStyle::SP_DialogHelpButton);
    m_closeButton = toolButton(u"关闭&X"_s, QStyle::SP_DialogCloseButton);
    // Seven buttons call a handler of this window; the close button is wired apart because it goes
    // straight to QWidget::close, and so to closeEvent.
    const QList<std::tuple<QToolButton*, QString, void (MainWindow::*)()>> buttons {
        { m_userAccountsButton, u"userAccountsButton"_s, &MainWindow::openUserAccounts },
        { m_optionListsButton, u"optionListsButton"_s, &MainWindow::openOptionLists },
        { m_backupButton, u"backupButton"_s, &MainWindow::openBackup },
        { m_restoreButton, u"restoreButton"_s, &MainWindow::openRestore },
        { m_importButton, u"importButton"_s, &MainWindow::openImport },
        { m_calculatorButton, u"calculatorButton"_s, &MainWindow::openCalculator },
        { m_helpButton, u"helpButton"_s, &MainWindow::openHelp },
    };
    for (const auto& [button, name, handler] : buttons) {
        button->setObjectName(name);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, handler);
    }
    m_closeButton->setObjectName(u"closeButton"_s);
    bar->addWidget(m_closeButton);
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    // The stretch after the buttons keeps them packed to the left.
    bar->addStretch(1);
    outer->addWidget(toolbarPanel);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    // The panel keeps 225 pixels; the tabs, added with stretch 1, take the rest of the width.
    m_brandPanel = new cars::BrandPanel(m_data.brands(), central);
    m_brandPanel->setFixedWidth(225);
    body->addWidget(m_brandPanel);

    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(u"tabs"_s);
    m_carList = new cars::CarListPage(m_filter, m_data.settings(), m_tabs);
    m_statisticsTab = new QWidget(m_tabs);
    m_statisticsTab->setObjectName(u"statisticsTab"_s);
    m_tabs->addTab(m_carList, u"汽车销售记录"_s);
    m_tabs->addTab(m_statisticsTab, u"统计报表"_s);
    // Must follow the creation of m_statisticsTab, because the launcher grid is laid on that
    // widget.
    buildStatisticsTab();
    m_overviewPage = new overview::OverviewPage(m_data.connection(), m_data.programFolder(), m_tabs);
    // The overview's date comes through m_now, so a test clock also decides its today.
    m_overviewPage->setToday([this] { return m_now().date(); });
    m_tabs->addTab(m_overviewPage, u"经营概况"_s);
    // Read afresh each time the tab is opened.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        // currentChanged fires on every tab switch; only the overview reloads.
        if (m_tabs->currentWidget() == m_overviewPage)
            m_overviewPage->refresh();
    });
    connect(m_overviewPage, &overview::OverviewPage::carOpenRequested, this, &MainWindow::openCar);
    body->addWidget(m_tabs, 1);
    // Run after both panels exist with all their buttons, so every mnemonic is found and scoped.
    scopeAccelerators(m_brandPanel);
    scopeAccelerators(m_carList);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    // The brand chosen, clicked, found or renamed in the panel decides the list.
    connect(m_brandPanel, &cars::BrandPanel::brandChosen, m_carList, &cars::CarListPage::chooseBrand);
    connect(m_brandPanel, &cars::BrandPanel::brandListed, m_carList, &cars::CarListPage::listBrand);
    connect(m_brandPanel, &cars::BrandPanel::brandSearched, m_carList, &cars::CarListPage::searchBrand);
    connect(m_brandPanel, &cars::BrandPanel::brandRenamed, m_carList, &cars::CarListPage::brandRenamed);

    auto* status = statusBar();
    status->setObjectName(u"statusBar"_s);
    status->addWidget(new QLabel(u"绿色软件、快捷、实用、易上手的二手车销售管理软件！"_s), 1);
    // Which database is in use: the file or the server, shortened in the middle when
    // long; whole in the tip.
    auto* database = new QLabel(status);
    database->setObjectName(u"databaseLabel"_s);
    const data::DatabasePlace place = m_data.connection().place();
    // The kind is prefixed to the name, which is cut in the middle to fit 360 pixels in the
    // label's font.
    database->setText(place.kind + database->fontMetrics().elidedText(place.name, Qt::ElideMiddle, 360));
    database->setToolTip(place.tip);
    status->addPermanentWidget(database);
    // When the last copy reached the second place; red when long ago.
    m_secondPlaceLabel = new QLabel(status);
    m_secondPlaceLabel->setObjectName(u"secondPlaceLabel"_s);
    status->addPermanentWidget(m_secondPlaceLabel);
    // Filled once now so the label has a state before sign-in; signInAndShow and the backup
    // dialog's close refresh it.
    showSecondPlace();
    m_clockLabel = new QLabel(status);
    m_clockLabel->setObjectName(u"clockLabel"_s);
    status->addPermanentWidget(m_clockLabel);
    auto* tick = new QTimer(this);
    const auto showTime = [this] {
        m_clockLabel->setText(
            QLocale(QLocale::Chinese, QLocale::China).toString(m_now(), u"yyyy-MM-dd HH:mm:ss dddd"_s));
    };
    connect(tick, &QTimer::timeout, this, showTime);
    // Ticks each second; the direct call below keeps the label from being empty for the first
    // second.
    tick->start(1000);
    showTime();
}

// The five report launchers, in two columns: the detail lists on the left, the
// sums of money on the right.
void MainWindow::buildStatisticsTab()
{
    // button points at the member that receives the made button, so reportButton can hand it out
    // later.
    struct Launcher {
        QToolButton** button;
        QString name;
        QString caption;
        stats::ReportMode mode;
        QStyle::StandardPixmap icon;
        int row, column;
    };
    const Launcher launchers[] {
        { &m_salesDetailButton, u"salesDetailButton"_s, u"销售明细表"_s, stats::ReportMode::SalesDetail,
            QStyle::SP_FileDialogDetailedView, 0, 0 },
        { &m_brokerFeesButton, u"brokerFeesButton"_s, u"中介费明细表(介绍人)"_s, stats::ReportMode::BrokerFees,
            QStyle::SP_FileDialogInfoView, 1, 0 },
        { &m_commissionButton, u"commissionButton"_s, u"业务提成明细表(业务员)"_s, stats::ReportMode::Commission,
            QStyle::SP_FileDialogContentsView, 2, 0 },
        { &m_debtsButton, u"debtsButton"_s, u"欠款统计"_s, stats::ReportMode::Debts, QStyle::SP_MessageBoxWarning, 0,
            1 },
        { &m_profitButton, u"profitButton"_s, u"利润统计"_s, stats::ReportMode::Profit, QStyle::SP_DialogApplyButton, 1,
            1 },
    };
    auto* grid = new QGridLayout(m_statisticsTab);
    grid->setContentsMargins(40, 30, 40, 30);
    grid->setHorizontalSpacing(40);
    grid->setVerticalSpacing(16);
    for (const Launcher& l : launchers) {
        auto* b = new QToolButton(m_statisticsTab);
        b->setObjectName(l.name);
        b->setText(l.caption);
        b->setIcon(style()->standardIcon(l.icon));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFixedSize(280, 56);
        b->setCursor(Qt::PointingHandCursor);
        grid->addWidget(b, l.row, l.column);
        // The mode is captured by value, so each button asks for its own report.
        connect(b, &QToolButton::clicked, this, [this, mode = l.mode] { openReport(mode); });
        *l.button = b;
    }
    // Row 3 and column 2 hold nothing and take the spare space, keeping the 3x2 block of launchers
    // at the top left.
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
}

// Maps a mode to the launcher built for it; the trailing nullptr is reached only for a value
// outside the five modes.
QToolButton* MainWindow::reportButton(stats::ReportMode mode) const
{
    switch (mode) {
    case stats::ReportMode::SalesDetail:
        return m_salesDetailButton;
    case stats::ReportMode::BrokerFees:
        return m_brokerFeesButton;
    case stats::ReportMode::Commission:
        return m_commissionButton;
    case stats::ReportMode::Debts:
        return m_debtsButton;
    case stats::ReportMode::Profit:
        return m_profitButton;
    }
    return nullptr;
}

// Read afresh on each call, so a new sign-in after a restore changes what is allowed at once.
QString MainWindow::right()
{
    return m_data.signedInRight();
}

bool MainWindow::signInAndShow()
{
    // Day and folder are fixed before the sign-in, so the close-time backup has its folder even
    // when the user quits there.
    m_startDay = m_now().date();
    m_backupFolder = admin::dayFolder(m_data.programFolder(), m_startDay);
    // No sign-in function counts as quitting. The window has not been shown, so the close-time
    // backup is run here directly.
    if (!m_signIn || !m_signIn()) {
        backUpOnClose();
        return false;
    }
    showMaximized();
    raise();
    activateWindow();

    m_brandPanel->buildTree();
    m_brandPanel->selectFirstLeaf();
    m_tabs->setCurrentWidget(m_carList);
    // Made only once a user has signed in.
    admin::makeDayFolder(m_backupFolder); // a folder that cannot be made is not reported
    m_tabs->setTabVisible(m_tabs->indexOf(m_statisticsTab), allowed(right(), Guarded::StatsTab));
    // The overview shows the money of the reports: the same right.
    m_tabs->setTabVisible(m_tabs->indexOf(m_overviewPage), allowed(right(), Guarded::Reports));
    m_carList->showInitialList();
    showSecondPlace();
    // Sent after the list and tabs are ready; the program object hangs loading the salespersons
    // and starting the thumbnails on it.
    emit prepared();
    // Said once, now: afterwards every save is refused with the same words.
    if (m_data.connection().isReadOnly())
        ui::warn(this, u"数据库只读"_s, m_data.connection().readOnlyText());
    return true;
}

// True when no edit is open or post succeeds. On a failed post the error is shown and the user
// decides: refusing keeps the program open (false); agreeing drops the edit through cancel and
// lets the close go on.
bool MainWindow::storePendingCar()
{
    data::Query& car = m_filter.cars();
    if (!car.isEditing() || car.post())
        return true;
    ui::showError(this, car.lastError());
    if (!ui::dialogs().ask(this, u"信息"_s, u"当前汽车的修改没有保存成功。仍然要退出程序吗？（这些修改将会丢失）"_s))
        return false;
    car.cancel();
    return true;
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A backup or a restore is copying: the program ends once it is over.
    if (admin::isCopying()) {
        e->ignore();
        return;
    }
    // m_closed is set by the first backUpOnClose, so once the backup has run a later close does
    // not ask about the car again.
    if (!m_closed && !storePendingCar()) {
        e->ignore();
        return;
    }
    backUpOnClose();
    e->accept();
    // Sent only after the close is accepted, so the other windows hide only when the main window
    // really goes.
    emit closing();
}

// The close-time backup; runs once, at the first close. A copy that fails is told
// with its reason before the program ends; the earlier copy and the backup record
// then stay as they were.
void MainWindow::backUpOnClose()
{
    // Nothing to copy when the data never became ready. m_closed is set before copying so any
    // later close skips both the copy and the car question.
    if (m_closed || !m_data.isReady())
        return;
    m_closed = true;
    // Empty when the close comes without signInAndShow having set it; today's folder from m_now is
    // used then.
    if (m_backupFolder.isEmpty())
        m_backupFolder = admin::dayFolder(m_data.programFolder(), m_now().date());
    // Nothing changed since the last copy: none is made. A second place that cannot
    // be written is told once; the close goes on.
    const auto run = admin::backUpAndKeep(m_data.connection(), m_data.backupRecord(), m_data.programFolder(),
        m_backupFolder, m_now(), admin::WhenUnchanged::Skip);
    // Hidden when the user quit at the sign-in; messages then get no parent instead of an unseen
    // window.
    QWidget* parent = isVisible() ? this : nullptr;
    if (!run.ok)
        ui::showError(parent, u"退出时的自动数据备份失败！\n"_s + run.error);
    if (!run.notice.isEmpty())
        ui::warn(parent, u"信息"_s, run.notice);
}

// The label is hidden when the line is empty and its text turns red when the copy is stale.
void MainWindow::showSecondPlace()
{
    const auto line = admin::secondPlaceLine(m_now());
    m_secondPlaceLabel->setVisible(!line.text.isEmpty());
    m_secondPlaceLabel->setText(line.text);
    m_secondPlaceLabel->setToolTip(line.tip);
    m_secondPlaceLabel->setStyleSheet(line.stale ? u"color: red;"_s : QString());
}

// Passes this window as parent and the current right to the free function of the same name.
bool MainWindow::allowedOrTold(Guarded action)
{
    return shell::allowedOrTold(this, right(), action);
}

void MainWindow::openUserAccounts()
{
    if (allowedOrTold(Guarded::UserAccounts))
        emit userAccountsRequested();
}

// No right is tested here; shop details reached from this dialog are tested in
// Program::openShopDetails.
void MainWindow::openOptionLists()
{
    emit optionListsRequested();
}

void MainWindow::openBackup()
{
    emit backupRequested();
}

void MainWindow::openRestore()
{
    if (allowedOrTold(Guarded::Restore))
        emit restoreRequested();
}

void MainWindow::openImport()
{
    if (allowedOrTold(Guarded::Import))
        emit importRequested();
}

void MainWindow::showImportedCars()
{
    // The brand tree is reloaded first, then the car query; only a failed query reload is
    // reported.
    m_brandPanel->reload();
    if (!m_filter.reload())
        ui::showError(this, m_filter.cars().lastError());
}

void MainWindow::openReport(stats::ReportMode mode)
{
    if (allowedOrTold(Guarded::Reports))
        emit reportRequested(mode);
}

void MainWindow::openCar(qint64 id)
{
    data::Query& cars = m_filter.cars();
    // First looked for among the rows shown. Example: the list narrowed to one brand and the car
    // of another brand; this locate fails, showOnSaleOnly reloads by the list's on-sale box, and
    // the second locate finds it.
    if (!cars.locate(u"id"_s, id)) {
        if (!m_filter.showOnSaleOnly(m_carList->onSaleBox()->isChecked())) {
            ui::showError(this, m_filter.lastError());
            return;
        }
        // Still missing after the wider reload: the car was removed, and the detail window is not
        // opened.
        if (!cars.locate(u"id"_s, id)) {
            ui::warn(this, u"信息"_s, u"该车已不在数据库中。"_s);
            return;
        }
    }
    m_carList->editCar();
}

void MainWindow::openCalculator()
{
    // The desktop's calculator: the first one installed; silent when there is none.
    for (const auto& name :
        { u"gnome-calculator"_s, u"kcalc"_s, u"galculator"_s, u"mate-calc"_s, u"qalculate-gtk"_s, u"xcalc"_s }) {
        // An empty path means not installed; a start that fails also moves on to the next name.
        const QString exe = QStandardPaths::findExecutable(name);
        if (!exe.isEmpty() && m_launch(exe, {}))
            return;
    }
}

void MainWindow::openHelp()
{
    // The help document of the program folder, in the desktop's program for it.
    const QString doc = QDir(m_data.programFolder()).filePath(u"澄舟二手车销售软件帮助.doc"_s);
    // No help file, no action.
    if (!QFile::exists(doc))
        return;
    // xdg-open goes through m_launch, so tests see the call; QDesktopServices is used only when it
    // is not found.
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    if (!opener.isEmpty()) {
        m_launch(opener, { doc });
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(doc));
}

} // namespace shell
