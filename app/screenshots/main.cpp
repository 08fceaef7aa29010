// Renders every window of the program to PNG from a demo database, headless, so the
// screens can be looked at without a desktop: carsales-screens <output folder>.
#include "detailscreens.h"
#include "listscreens.h"

#include "admin/backup.h"
#include "admin/backupdialog.h"
#include "admin/restorewindow.h"
#include "admin/shopdetailswindow.h"
#include "admin/useraccountswindow.h"
#include "data/query.h"
#include "import/importwindow.h"
#include "overview/overviewpage.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/program.h"
#include "stats/statisticswindow.h"
#include "ui/skin.h"

#include "../../bench/demodata.h"
#include "../../tests/support/pgserver.h"
#include "pg/pgengine.h"
#include "pg/serverbackup.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

void save(QWidget* w, const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name + u".png"_s);
    w->grab().save(path);
    qInfo("%s", qPrintable(path));
}

// The overview reads on a thread of its own: its figures are drawn when read.
void waitForFigures(overview::OverviewPage& page)
{
    while (page.isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ui::applySkin(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"shots"_s;
    QDir().mkpath(out);

    QTemporaryDir folder;
    {
        data::AppData seed(folder.path());
        seed.openDatabase();
        bench::fillDemo(seed, 120);
        // Two more accounts for the accounts window; plain passwords, hashed on opening.
        seed.connection().exec(u"insert into usertable (用户, 密码, 职务, 权限) values "
                               "('王会计', 'kj2024', '会计', '财务'), ('李销售', NULL, '销售顾问', '操作')"_s);
    }

    auto p = std::make_unique<shell::Program>(folder.path());
    if (!p->isReady()) {
        qCritical("%s", qPrintable(p->error()));
        return 1;
    }
    shell::LoginDialog* login = p->login();
    QTimer::singleShot(0, login, [login, out] {
        save(login, out, u"login"_s);
        login->signInButton()->click();
    });
    if (!p->signInAndShow())
        return 1;
    p->mainWindow()->showNormal();
    p->mainWindow()->resize(1366, 768);
    QApplication::processEvents();
    save(p->mainWindow(), out, u"main"_s);

    // The car list and brand panel alone, then the detail window (with photos), the
    // viewer and the option lists on the same stock.
    screenshots::renderListWidgets(p->appData(), p->carFilter(), out);
    if (!screenshots::renderDetailWindows(p->appData(), p->carFilter(), out))
        qWarning("the detail windows could not be rendered");

    // One backup made already: both windows show the last one and propose its folder.
    QString error;
    if (!admin::backUp(p->appData().connection(), p->appData().backupRecord(), QDateTime::currentDateTime(),
            admin::dayFolder(p->appData().programFolder(), QDate::currentDate()), &error))
        qWarning("%s", qPrintable(error));
    const QList<QPair<QWidget*, QString>> others { { p->userAccounts(), u"useraccounts"_s },
        { p->backup(), u"backup"_s }, { p->restore(), u"restore"_s } };
    for (const auto& [w, name] : others) {
        w->show();
        if (w == p->userAccounts()) // standing on an account with a password
            p->userAccounts()->accounts().locate(u"用户"_s, u"王会计"_s);
        QApplication::processEvents();
        save(w, out, name);
        w->hide();
    }

    // The shop's details with a logo (a drawn one: no picture file ships with the tool).
    {
        QImage logo(480, 160, QImage::Format_ARGB32);
        logo.fill(QColor(0x1f, 0x4e, 0x79));
        QPainter painter(&logo);
        painter.setPen(Qt::white);
        QFont f(u"WenQuanYi Zen Hei"_s);
        f.setPixelSize(64);
        painter.setFont(f);
        painter.drawText(logo.rect(), Qt::AlignCenter, u"澄舟车行"_s);
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        p->appData().settings().setShopDetails(
            { u"澄舟二手车行"_s, u"江城市滨江区江南大道 1888 号二手车市场 A 区 12 号"_s, u"0571-8765 4321"_s,
                u"李经理"_s, u"139 0571 2468"_s, png });
        p->shopDetails()->show();
        QApplication::processEvents();
        save(p->shopDetails(), out, u"shopdetails"_s);
        p->shopDetails()->hide();
    }

    // The import window over a dealer's own messy sheet: titles of their own, dates
    // and amounts typed every which way, a blank row and two cells that cannot be read.
    {
        const QString sheet = QDir(folder.path()).filePath(u"库存台账.csv"_s);
        QFile f(sheet);
        if (f.open(QIODevice::WriteOnly))
            f.write(u"品牌,车型,收车日期,收车价（元）,原车主,买家,售价,卖出日期,过户费,备注\n"
                    "丰田,卡罗拉 1.2T,2024/3/5,\"12,000\",张三,,,,,车况好\n"
                    "大众,朗逸,2024.3.6,1.2万,李四,王五,￥13500,2024年4月1日,300,\n"
                    ",,,,,,,,,\n"
                    "本田,飞度,20240307,８０００,赵六,孙七,9000元,45400,,\n"
                    "丰田,雷凌,明天,abc,周八,,,,,\n"
                    "别克,英朗,2024-02-28,6.8万,吴九,,,,200,一手车\n"_s.toUtf8());
        f.close();
        sheetimport::ImportWindow* w = p->importWindow();
        w->setSpreadsheetProgram(QString());
        w->loadFile(sheet);
        w->showNormal();
        w->resize(1280, 640);
        QApplication::processEvents();
        save(w, out, u"import"_s);
        w->hide();
    }

    // The report launchers, then the statistics window in each of its five modes
    // over the whole stock, as a launcher opens it (shown here, not modal).
    p->mainWindow()->tabs()->setCurrentWidget(p->mainWindow()->statisticsTab());
    QApplication::processEvents();
    save(p->mainWindow(), out, u"main_statistics"_s);
    stats::StatisticsWindow* report = p->statistics();
    const QList<QPair<stats::ReportMode, QString>> modes { { stats::ReportMode::SalesDetail, u"statistics_sales"_s },
        { stats::ReportMode::BrokerFees, u"statistics_brokerfees"_s },
        { stats::ReportMode::Commission, u"statistics_commission"_s },
        { stats::ReportMode::Debts, u"statistics_debts"_s }, { stats::ReportMode::Profit, u"statistics_profit"_s } };
    for (const auto& [mode, name] : modes) {
        report->setMode(mode);
        report->runReport();
        report->showNormal();
        report->resize(1366, 768);
        QApplication::processEvents();
        save(report, out, name);
        report->hide();
    }
    // A date typed halfway: the edit is marked and the report waits.
    report->setMode(stats::ReportMode::SalesDetail);
    report->fromEdit()->setText(u"2020-01-01"_s);
    report->toEdit()->setText(u"2024-13"_s);
    report->showNormal();
    report->resize(1366, 768);
    QApplication::processEvents();
    save(report, out, u"statistics_halfdate"_s);
    report->hide();

    // The overview tab on the demo's last day, then the whole page (scrolled out) over
    // a shop of some years' stock.
    p->mainWindow()->setClock([] { return QDateTime(QDate(2024, 12, 31), QTime(18, 0)); });
    p->mainWindow()->tabs()->setCurrentWidget(p->mainWindow()->overviewPage());
    waitForFigures(*p->mainWindow()->overviewPage());
    save(p->mainWindow(), out, u"main_overview"_s);
    p.reset();
    {
        QTemporaryDir shop;
        data::AppData stock(shop.path());
        stock.openDatabase();
        bench::fillDemo(stock, 6000);
        overview::OverviewPage page(stock.connection(), stock.programFolder());
        page.setToday([] { return QDate(2024, 12, 31); });
        page.resize(1366, 2200);
        page.show();
        page.refresh();
        save(&page, out, u"overview_reading"_s); // before the figures arrive
        waitForFigures(page);
        // Every section in view: the page as tall as its content.
        auto* scroll = page.findChild<QScrollArea*>(u"overviewScroll"_s);
        page.resize(1366, page.height() + scroll->widget()->sizeHint().height() - scroll->viewport()->height());
        QApplication::processEvents();
        save(&page, out, u"overview"_s);
    }

    // The main window on a database server: a throw-away server made the program's at
    // its first start, given the same stock by a restore; the status bar names it.
    testing::PgServer server;
    const QString conninfo = server.isRunning() ? server.createDatabase(u"trfp"_s) : QString();
    if (conninfo.isEmpty()) {
        qWarning("no server for main_server.png: %s", qPrintable(server.error()));
        return 0;
    }
    QTemporaryDir seat;
    QFile conf(seat.filePath(u"trfp.conf"_s));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write("engine=postgresql\nconninfo=" + conninfo.toUtf8() + '\n');
    conf.close();
    auto onServer = std::make_unique<shell::Program>(seat.path());
    if (!onServer->isReady()) {
        qCritical("%s", qPrintable(onServer->error()));
        return 1;
    }
    if (!onServer->appData().restoreFrom(
            folder.filePath(u"trfp.mdb"_s), seat.filePath(u"safety.mdb"_s), nullptr, &error)) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    login = onServer->login();
    QTimer::singleShot(0, login, [login] { login->signInButton()->click(); });
    if (!onServer->signInAndShow())
        return 1;
    onServer->mainWindow()->showNormal();
    onServer->mainWindow()->resize(1366, 768);
    QApplication::processEvents();
    save(onServer->mainWindow(), out, u"main_server"_s);
    return 0;
}
