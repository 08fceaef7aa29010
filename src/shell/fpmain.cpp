/*
 * Main window of the program: the constructor opens the database and builds the toolbar, brand
 * panel, car list and statistics tab only when it opened. setWindows hands over the other windows,
 * FormShow runs the login and fills the panels, and FormActivate opens the shared queries on every
 * activation once FormShow is done. Closing first saves a car being edited, then FormClose copies
 * the database once into the day's backup folder and records that copy. Every clock reading goes
 * through m_now and every program start through m_launch.
 */
#include "fpmain.h"

#include "epass.h"
#include "login.h"
#include "rights.h"

#include "admin/backup.h"
#include "admin/sjbkform.h"
#include "admin/sjhfform.h"
#include "cars/brandtree.h"
#include "cars/carlist.h"
#include "cars/jczl.h"
#include "cars/qczl.h"
#include "stats/tj.h"
#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QScopedValueRollback>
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
    // Buttons at any depth inside the panel are moved; clearing the button's own shortcut is what
    // removes the window-wide key, leaving only the panel-scoped QShortcut.
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>()) {
        const QKeySequence key = b->shortcut();
        if (key.isEmpty())
            continue;
        b->setShortcut(QKeySequence());
        auto* sc = new QShortcut(key, panel, b, &QAbstractButton::click, Qt::WidgetWithChildrenShortcut);
        // The shortcut is named after its button with "Key" added, so it can be found by name.
        sc->setObjectName(b->objectName() + u"Key"_s);
    }
}

} // namespace

TForm1::TForm1(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent)
    , m_app(std::make_unique<data::AppData>(programFolder))
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_launch([](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    })
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"澄舟二手车销售管理软件V1.8 专业版"_s);
    // FormCreate: the one connection, on trfp.mdb of the program folder.
    m_dbResult = m_app->openDatabase();
    if (databaseReady())
        buildUi();
}

TForm1::~TForm1()
{
    // The panels bind to the shared datasets: they go before the datasets do.
    delete takeCentralWidget();
}

bool TForm1::databaseReady() const
{
    return m_dbResult == data::Connection::Result::Opened || m_dbResult == data::Connection::Result::Created;
}

QToolButton* TForm1::toolButton(const QString& caption, int icon)
{
    auto* b = new QToolButton;
    b->setText(caption);
    // The int is taken as a QStyle::StandardPixmap; callers pass QStyle enum values.
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setIconSize(QSize(28, 28));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(85, 56);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    return b;
}

void TForm1::buildUi()
{
    QFont f(u"方正姚体"_s);
    f.setFamilies({ u"方正姚体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* Panel21 = new QWidget(central);
    Panel21->setObjectName(u"Panel21"_s);
    Panel21->setFixedHeight(61);
    Panel21->setStyleSheet(u"#Panel21 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7fbff, stop:1 #d4e3f2); border-bottom: 1px solid #9fb6cf; }"_s);
    auto* bar = new QHBoxLayout(Panel21);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setSpacing(4);
    SpeedButton38 = toolButton(u"用户管理&U"_s, QStyle::SP_FileDialogDetailedView);
    SpeedButton25 = toolButton(u"基础资料&S"_s, QStyle::SP_FileDialogListView);
    SpeedButton39 = toolButton(u"数据备份&B"_s, QStyle::SP_DialogSaveButton);
    SpeedButton40 = toolButton(u"数据恢复&R"_s, QStyle::SP_BrowserReload);
    SpeedButton41 = toolButton(u"计算器&J"_s, QStyle::SP_ComputerIcon);
    SpeedButton21 = toolButton(u"帮助&H"_s, QStyle::SP_DialogHelpButton);
    SpeedButton42 = toolButton(u"关闭&X"_s, QStyle::SP_DialogCloseButton);
    const QList<QPair<QToolButton*, void (TForm1::*)()>> buttons {
        { SpeedButton38, &TForm1::SpeedButton38Click }, { SpeedButton25, &TForm1::SpeedButton25Click },
        { SpeedButton39, &TForm1::SpeedButton39Click }, { SpeedButton40, &TForm1::SpeedButton40Click },
        { SpeedButton41, &TForm1::SpeedButton41Click }, { SpeedButton21, &TForm1::SpeedButton21Click },
        { SpeedButton42, &TForm1::SpeedButton42Click },
    };
    // Read as names[i] for each index of buttons, so both lists must keep the same order and at
    // least the same length.
    const QStringList names { u"SpeedButton38"_s, u"SpeedButton25"_s, u"SpeedButton39"_s, u"SpeedButton40"_s,
        u"SpeedButton41"_s, u"SpeedButton21"_s, u"SpeedButton42"_s };
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i].first->setObjectName(names[i]);
        bar->addWidget(buttons[i].first);
        connect(buttons[i].first, &QToolButton::clicked, this, buttons[i].second);
    }
    bar->addStretch(1);
    outer->addWidget(Panel21);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    khpan = new cars::BrandPanel(*m_app, central);
    khpan->setObjectName(u"khpan"_s);
    khpan->setFixedWidth(225);
    body->addWidget(khpan);

    pgc = new QTabWidget(central);
    pgc->setObjectName(u"pgc"_s);
    // The car list page is both TabSheet1 and carList; the statistics tab is an empty widget here.
    TabSheet1 = carList = new cars::CarListPage(*m_app, pgc);
    TabSheet1->setObjectName(u"TabSheet1"_s);
    tj = new QWidget(pgc);
    tj->setObjectName(u"tj"_s);
    pgc->addTab(TabSheet1, u"汽车销售记录"_s);
    pgc->addTab(tj, u"统计报表"_s);
    body->addWidget(pgc, 1);
    // Run after both panels are built, since findChildren only sees buttons that already exist.
    scopeAccelerators(khpan);
    scopeAccelerators(carList);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    auto* RzStatusBar1 = statusBar();
    RzStatusBar1->setObjectName(u"RzStatusBar1"_s);
    RzStatusBar1->addWidget(new QLabel(u"绿色软件、快捷、实用、易上手的二手车销售管理软件！"_s), 1);
    clock = new QLabel(RzStatusBar1);
    clock->setObjectName(u"clock"_s);
    RzStatusBar1->addPermanentWidget(clock);
    auto* tick = new QTimer(this);
    const auto showTime = [this] {
        clock->setText(QLocale(QLocale::Chinese, QLocale::China).toString(m_now(), u"yyyy-MM-dd HH:mm:ss dddd"_s));
    };
    connect(tick, &QTimer::timeout, this, showTime);
    tick->start(1000);
    // Called once directly so the clock is not blank during the first second before the timer
    // fires.
    showTime();
}

void TForm1::setWindows(const Windows& w)
{
    m_w = w;
    if (carList && m_w.qczl)
        connect(carList, &cars::CarListPage::detailRequested, m_w.qczl, &cars::TqczlForm::showCar);
}

QString TForm1::right() { return m_app->signedInRight(); }

bool TForm1::FormShow()
{
    // The backup folder is fixed from the start day, so a session running past midnight still
    // backs up into the folder of the day it started.
    m_startDay = m_now().date();
    m_backupFolder = admin::dayFolder(m_app->programFolder, m_startDay);
    if (!m_w.login || !m_w.login->run()) {
        // A missing or failed login still runs FormClose, which backs up an opened database.
        FormClose();
        return false;
    }
    showMaximized();
    raise();
    activateWindow();

    khpan->buildTree();
    khpan->selectFirstLeaf();
    pgc->setCurrentWidget(TabSheet1);
    admin::makeDayFolder(m_backupFolder); // a folder that cannot be made is not reported
    pgc->setTabVisible(pgc->indexOf(tj), allowed(right(), Guarded::StatsTab));
    carList->showInitialList();
    if (m_w.qczl)
        m_w.qczl->loadSalespersons();
    // Set only after setup, so activations caused by showMaximized and activateWindow above do
    // nothing until FormActivate is called here.
    m_prepared = true;
    FormActivate();
    return true;
}

void TForm1::FormActivate()
{
    // Closing an error box shown from here activates this window again: no second run.
    if (!m_prepared || m_activating)
        return;
    // Restored on every return, the early one too.
    const QScopedValueRollback<bool> busy(m_activating, true);
    for (data::Query* q : { &m_app->xhqry, &m_app->sele_qry, &m_app->seledt_qry, &m_app->skhqry, &m_app->shpqry,
             &m_app->sjsrqry, &m_app->sywqry }) {
        // Stops at the first query that fails; the rest stay closed and are tried again on the
        // next activation.
        if (!q->isOpen() && !q->open()) {
            ui::showError(this, q->lastError());
            return;
        }
    }
}

bool TForm1::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(e);
}

bool TForm1::storePendingCar()
{
    data::Query& car = m_app->seledt_qry;
    // Nothing being edited, or a successful post, lets the close go on without asking.
    if (!car.isEditing() || car.post())
        return true;
    ui::showError(this, car.lastError());
    if (!ui::dialogs().ask(this, u"信息"_s, u"当前汽车的修改没有保存成功。仍然要退出程序吗？（这些修改将会丢失）"_s))
        return false;
    // The user chose to quit anyway: the unsaved car changes are dropped.
    car.cancel();
    return true;
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // After FormClose has run (for example after a refused login), no pending car is asked about.
    if (!m_closed && !storePendingCar()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    // The other windows go with the main window.
    for (QWidget* w : std::initializer_list<QWidget*> { m_w.epass, m_w.sjhf, m_w.qczl, m_w.tj })
        if (w)
            w->hide();
}

void TForm1::FormClose()
{
    // Runs at most once, and never for a database that did not open.
    if (m_closed || !databaseReady())
        return;
    m_closed = true;
    // Empty when FormShow never ran: today's folder is used.
    if (m_backupFolder.isEmpty())
        m_backupFolder = admin::dayFolder(m_app->programFolder, m_now().date());
    // Silent by design: the copy's outcome is not reported. A failed copy leaves the
    // earlier copy and the backup record as they were.
    if (!admin::copyDatabase(m_app->cnn, m_backupFolder, nullptr))
        return;
    data::Query own(&m_app->cnn);
    // The backup window's query when that window exists, else a local query on the same connection
    // that lives only for this call.
    data::Query& q = m_w.sjbk ? m_w.sjbk->bkqry() : own;
    admin::recordBackup(q, m_now(), m_backupFolder);
}

void TForm1::showGuarded(Guarded action, QWidget* window)
{
    // The signed-in right is read again at each click.
    if (!allowed(right(), action)) {
        ui::warn(this, u"信息"_s, refusal(action));
        return;
    }
    // With no window given, only the rights check and its warning happen.
    if (window) { // modeless: shown, or brought to the front when already open
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void TForm1::SpeedButton38Click() { showGuarded(Guarded::UserAccounts, m_w.epass); }

void TForm1::SpeedButton25Click()
{
    if (m_w.jczl)
        m_w.jczl->exec();
}

void TForm1::SpeedButton39Click()
{
    if (m_w.sjbk)
        m_w.sjbk->exec();
}

void TForm1::SpeedButton40Click() { showGuarded(Guarded::Restore, m_w.sjhf); }

void TForm1::SpeedButton41Click()
{
    // The desktop's calculator: the first one installed; silent when there is none.
    for (const auto& name : { u"gnome-calculator"_s, u"kcalc"_s, u"galculator"_s, u"mate-calc"_s, u"qalculate-gtk"_s,
             u"xcalc"_s }) {
        const QString exe = QStandardPaths::findExecutable(name);
        // A calculator that is found but fails to start makes the loop try the next name.
        if (!exe.isEmpty() && m_launch(exe, {}))
            return;
    }
}

void TForm1::SpeedButton21Click()
{
    // The help document of the program folder, in the desktop's program for it.
    const QString doc = QDir(m_app->programFolder).filePath(u"澄舟二手车销售软件帮助.doc"_s);
    if (!QFile::exists(doc))
        return;
    const QString opener = QStandardPaths::findExecutable(u"xdg-open"_s);
    // The result of starting xdg-open is not checked; QDesktopServices is used only when xdg-open
    // is not found.
    if (!opener.isEmpty()) {
        m_launch(opener, { doc });
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(doc));
}

// close() goes through closeEvent, so the pending-car check and FormClose run here too.
void TForm1::SpeedButton42Click() { close(); }

} // namespace shell
