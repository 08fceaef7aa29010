// The tab "经营概况" in the main window: who sees it, what it shows, the oldest car
// opening in the detail window, the PDF of the page and the charts' pictures.
#include "cars/cardetailwindow.h"
#include "cars/carlistfilter.h"
#include "data/query.h"
#include "overview/charttable.h"
#include "overview/overviewcharts.h"
#include "overview/overviewpage.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/program.h"
#include "ui/scripteddialogs.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Runs the whole program on a temporary folder with a fixed clock and signs a user in through the
// login dialog, so the tab is checked as a user reaches it.
class TestOverviewPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The program folder, with a space and non-ASCII characters in its name. init creates it and
    // cleanup removes it.
    QString folder;
    // Made anew before each program. The tests queue file names on its files queue for the
    // program's file dialogs, and read what was shown through shown, lastShown() and lastText().
    std::unique_ptr<ui::ScriptedDialogs> dialogs;

    // Writes through an AppData of its own. It is a local, so it is gone when seed returns, before
    // start opens the same folder.
    void seed(const QString& sql)
    {
        data::AppData app(folder);
        QVERIFY(app.openDatabase() != data::Connection::Result::Failed);
        QVERIFY2(app.connection().exec(sql), qPrintable(app.connection().lastError()));
    }

    std::unique_ptr<shell::Program> start(const QString& user)
    {
        // A program that is not ready comes back as it is, without signing in.
        auto p = std::make_unique<shell::Program>(folder);
        if (!p->isReady())
            return p;
        // Now is fixed at 2024-06-15 10:00. This gives the twelve months 2023-07-01 to 2024-06-15
        // and the stock ages checked below.
        p->setClock([] { return QDateTime(QDate(2024, 6, 15), QTime(10, 0)); });
        shell::LoginDialog* login = p->login();
        // Queued with zero delay, so it runs inside signInAndShow's event loop once the dialog is
        // up. It types the name, picks it from the list if it is there, and signs in.
        QTimer::singleShot(0, login, [login, user] {
            login->userEdit()->setText(user);
            for (int i = 0; i < login->userCombo()->count(); ++i)
                if (login->userCombo()->itemText(i) == user)
                    login->pickUser(i);
            login->signInButton()->click();
            // A dialog still open means the sign-in failed. Quitting makes signInAndShow return
            // false instead of waiting, and start then returns null.
            if (login->isVisible())
                login->quitButton()->click();
        });
        if (!p->signInAndShow())
            return nullptr;
        return p;
    }

    // Opens the tab; the page reads its figures.
    // The figures are read on a thread of the page's own: wait until they are shown.
    [[nodiscard]] static bool settled(overview::OverviewPage* page)
    {
        // qWaitFor keeps the event loop running so the page's thread can hand back its figures;
        // after 20 seconds it gives false.
        return QTest::qWaitFor([page] { return !page->isReading(); }, 20000);
    }

    static overview::OverviewPage* open(shell::Program& p)
    {
        shell::MainWindow& w = *p.mainWindow();
        w.tabs()->setCurrentWidget(w.overviewPage());
        // Null when the reading did not end, so the caller's QVERIFY(page) fails instead of
        // reading half-shown figures.
        return settled(w.overviewPage()) ? w.overviewPage() : nullptr;
    }

    // The display text of every column in one row, so a table row can be compared as a list.
    static QStringList rowTexts(const QAbstractItemModel& m, int row)
    {
        QStringList out;
        for (int c = 0; c < m.columnCount(); ++c)
            out << m.index(row, c).data().toString();
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // A fresh folder for each test, since cleanup removes it.
        folder = dir.filePath(u"程序 目录"_s);
        QDir().mkpath(folder);
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        // Two users with the rights 操作 and 财务, two brands, and four cars. Car 1 was sold on
        // 2024-03-05 at 16:45. Car 2 has been in stock since 2023-01-01 with 1234.5 in costs. Car
        // 3 has been in stock since 2024-06-01 09:30. Car 4 is in stock with an empty purchase
        // date.
        seed(u"insert into usertable (用户, 密码, 权限) values ('操作员', NULL, '操作'), ('王会计', NULL, '财务');"
             "insert into cust (psid, FatherId, 客户名称) values (1, 0, '大众'), (2, 0, '丰田');"
             "insert into cust_sp (id, 汽车状态, 客户名称, 名称, 业务员, 购车日期, 购车价格, 其它总费用, 卖出日期, "
             "卖出价格, 利润, 业务提成, 客户欠款) values "
             "(1, '已卖出', '大众', '迈腾', '张伟', '2024-01-10', 100000, 5000, '2024-03-05 16:45:00', 120000, "
             "15000, 1000, 20000),"
             "(2, '在售', '丰田', '凯美瑞', NULL, '2023-01-01', 30000, 1234.5, NULL, NULL, -31234.5, NULL, NULL),"
             "(3, '在售', '大众', '朗逸', NULL, '2024-06-01 09:30:00', 60000, 0, NULL, NULL, -60000, NULL, NULL),"
             "(4, '在售', '丰田', '卡罗拉', NULL, '', 20000, 0, NULL, NULL, -20000, NULL, NULL)"_s);
    }
    void cleanup()
    {
        dialogs.reset();
        // Removing the folder means the next init starts from an empty one.
        QDir(folder).removeRecursively();
    }

    // Shown to 管理 and 财务 as the reports are; hidden for 操作.
    void tabFollowsTheRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("visible");
        // Admin is not among the users init adds; it must be able to sign in already, as the 管理
        // row.
        QTest::newRow("管理") << u"Admin"_s << true;
        QTest::newRow("财务") << u"王会计"_s << true;
        QTest::newRow("操作") << u"操作员"_s << false;
    }
    void tabFollowsTheRight()
    {
        QFETCH(QString, user);
        QFETCH(bool, visible);
        auto p = start(user);
        QVERIFY(p);
        // The sign-in must succeed for every right, including the one whose tab stays hidden.
        QCOMPARE(p->appData().signedInUser() > 0, true);
        QTabWidget* tabs = p->mainWindow()->tabs();
        const int at = tabs->indexOf(p->mainWindow()->overviewPage());
        QVERIFY(at >= 0);
        QCOMPARE(tabs->tabText(at), u"经营概况"_s);
        // The tab exists for every right; only its visibility follows the right.
        QCOMPARE(tabs->isTabVisible(at), visible);
    }

    void pageShowsTheFigures()
    {
        auto p = start(u"Admin"_s);
        QVERIFY(p);
        overview::OverviewPage* page = open(*p);
        QVERIFY(page);
        QCOMPARE(page->periodCombo()->currentText(), u"近12个月"_s);
        // From the fixed clock: the first of the month eleven months back, through today. The date
        // edits stay disabled for the fixed periods.
        QCOMPARE(page->fromEdit()->date(), QDate(2023, 7, 1));
        QCOMPARE(page->toEdit()->date(), QDate(2024, 6, 15));
        QVERIFY(!page->fromEdit()->isEnabled());

        // Months: twelve rows, amounts as the reports write them.
        const QStandardItemModel& months = *page->monthsSection()->model();
        QCOMPARE(months.rowCount(), 12);
        // Row 8 is March 2024, counting from July 2023 at row 0. It shows car 1's sale with its
        // 20,000.00 customer debt and 55 days held. Car 1 was bought in January, so bought is 0.
        QCOMPARE(rowTexts(months, 8),
            (QStringList { u"2024-03"_s, u"0"_s, u"1"_s, u"120,000.00"_s, u"15,000.00"_s, u"20,000.00"_s, u"55"_s }));
        QCOMPARE(rowTexts(months, 0).mid(0, 3), (QStringList { u"2023-07"_s, u"0"_s, u"0"_s }));
        // Stock: the ages, then the whole.
        const QStandardItemModel& stock = *page->stockSection()->model();
        // Car 3, 14 days old, sits in the first band; car 2, 531 days old, sits in the last.
        QCOMPARE(rowTexts(stock, 0), (QStringList { u"0–30天"_s, u"1"_s, u"60,000.00"_s }));
        QCOMPARE(rowTexts(stock, 4), (QStringList { u"180天以上"_s, u"1"_s, u"31,234.50"_s }));
        // The whole is 60,000.00 + 31,234.50 + 20,000.00. Car 4 is in no band for want of a date
        // but still counts in the total, hence 3 cars.
        QCOMPARE(rowTexts(stock, 5), (QStringList { u"合计"_s, u"3"_s, u"111,234.50"_s }));
        // The oldest table's columns are purchase date, brand, name, days and capital.
        QCOMPARE(rowTexts(*page->oldestTable()->model(), 0),
            (QStringList { u"2023-01-01"_s, u"丰田"_s, u"凯美瑞"_s, u"531"_s, u"31,234.50"_s }));
        QCOMPARE(rowTexts(*page->brandsSection()->model(), 0),
            (QStringList { u"大众"_s, u"1"_s, u"15,000.00"_s, u"15,000.00"_s, u"55"_s }));
        QCOMPARE(rowTexts(*page->salespeopleSection()->model(), 0),
            (QStringList { u"张伟"_s, u"1"_s, u"120,000.00"_s, u"15,000.00"_s, u"1,000.00"_s }));
        // The car without a purchase date is said, in the month figures and the stock.
        QVERIFY2(page->noteLabel()->text().contains(u"1 辆车的购车日期为空或无法识别"_s),
            qPrintable(page->noteLabel()->text()));
        QVERIFY(
            page->noteLabel()->text().contains(u"在库汽车中 1 辆购车日期为空或无法识别（占用资金 20,000.00 元）"_s));
        QVERIFY(page->footnoteLabel()->text().contains(u"利润只计已卖出的汽车"_s));
        QVERIFY(page->summaryLabel()->text().contains(u"在库 3 辆"_s));

        // A click on a bar selects its row.
        auto* bars = qobject_cast<QAbstractBarSeries*>(page->monthsSection()->chart()->series().first());
        QVERIFY(bars);
        // The signal is emitted directly with bar index 8, as a click on March's bar would emit
        // it.
        emit bars->clicked(8, bars->barSets().first());
        QCOMPARE(page->monthsSection()->table()->selectionModel()->selectedRows().value(0).row(), 8);

        // Another period: 去年 is 2023; the sale of 2024 leaves the brands.
        page->periodCombo()->setCurrentIndex(2);
        QVERIFY(settled(page));
        QCOMPARE(page->figures().period.from, QDate(2023, 1, 1));
        QCOMPARE(page->fromEdit()->date(), QDate(2023, 1, 1));
        QCOMPARE(page->monthsSection()->model()->rowCount(), 12);
        QCOMPARE(page->brandsSection()->model()->rowCount(), 0);
        // Two dates of the user's own.
        page->periodCombo()->setCurrentIndex(3);
        QVERIFY(page->fromEdit()->isEnabled());
        page->fromEdit()->setDate(QDate(2024, 3, 5));
        page->toEdit()->setDate(QDate(2024, 3, 5));
        QVERIFY(settled(page));
        QCOMPARE(page->figures().period, (overview::Period { QDate(2024, 3, 5), QDate(2024, 3, 5) }));
        // A one-day period shows one month and only car 1's salesperson.
        QCOMPARE(page->monthsSection()->model()->rowCount(), 1);
        QCOMPARE(page->salespeopleSection()->model()->rowCount(), 1);
    }

    // Periods chosen one after another while the figures are read: only the newest
    // is shown, the window stays usable meanwhile, the stock of a reading overtaken
    // by a change of period is still read, and a sale saved meanwhile is seen by
    // the next reading.
    void readingsFollowTheNewestPeriod()
    {
        auto p = start(u"Admin"_s);
        QVERIFY(p);
        shell::MainWindow& w = *p->mainWindow();
        overview::OverviewPage* page = w.overviewPage();
        // Counts each time the page shows a finished reading.
        QSignalSpy shown(page, &overview::OverviewPage::figuresShown);
        w.tabs()->setCurrentWidget(page); // reads every section, the stock too
        page->periodCombo()->setCurrentIndex(2); // 去年
        page->periodCombo()->setCurrentIndex(1); // 今年
        // Both period changes came while the first reading was running, so the page is still
        // reading. Meanwhile the PDF button stays off and the busy label shows.
        QVERIFY(page->isReading());
        QVERIFY(!page->pdfButton()->isEnabled());
        QVERIFY(page->findChild<QLabel*>(u"busyLabel"_s)->isVisibleTo(page));
        QVERIFY(settled(page));
        // An overtaken reading may show once before the newest one, or not at all; a third signal
        // would mean the last-year reading was shown too.
        QVERIFY(shown.size() <= 2); // the first reading perhaps, then the newest only
        QCOMPARE(page->figures().period, (overview::Period { QDate(2024, 1, 1), QDate(2024, 12, 31) }));
        QCOMPARE(page->fromEdit()->date(), QDate(2024, 1, 1));
        // Five age bands plus the whole: the stock was read even though the reading that began
        // with it was overtaken.
        QCOMPARE(page->stockSection()->model()->rowCount(), 6);
        QVERIFY(page->summaryLabel()->text().contains(u"在库 3 辆"_s));
        QVERIFY(page->pdfButton()->isEnabled());
        QVERIFY(!page->findChild<QLabel*>(u"busyLabel"_s)->isVisibleTo(page));

        // A car sold through the program's own connection, then the page read again.
        QVERIFY(p->appData().connection().exec(u"update cust_sp set 汽车状态 = '已卖出', 卖出日期 = '2024-06-10', "
                                               "卖出价格 = 70000, 利润 = 10000, 业务员 = '李娜' where id = 3"_s));
        // The update was made on the program's own connection; the page's new reading must see it.
        page->refresh();
        QVERIFY(settled(page));
        QVERIFY2(page->summaryLabel()->text().contains(u"卖出 2 辆"_s), qPrintable(page->summaryLabel()->text()));
        QVERIFY(page->summaryLabel()->text().contains(u"在库 2 辆"_s));
        // Car 3's new salesperson joins car 1's.
        QCOMPARE(page->salespeopleSection()->model()->rowCount(), 2);
    }

    // A click on a brand's bar selects that brand's row, in the order of profit;
    // a chart drawn across counts its bars from the other end.
    void brandBarsSelectTheirRows_data()
    {
        QTest::addColumn<bool>("upsideDown");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("row");
        QTest::newRow("first") << false << 0 << 0;
        QTest::newRow("last") << false << 2 << 2;
        QTest::newRow("across, bottom bar") << true << 0 << 2;
        QTest::newRow("across, top bar") << true << 2 << 0;
    }
    // A standalone section with no program: three brands in profit order and one table row for
    // each.
    void brandBarsSelectTheirRows()
    {
        QFETCH(bool, upsideDown);
        QFETCH(int, bar);
        QFETCH(int, row);
        overview::Figures f;
        for (const QString& name : { u"奔驰"_s, u"宝马"_s, u"大众"_s })
            f.brands << overview::GroupFigures { name, 1, 0, 1000, 0, 0, 0 };
        overview::ChartTable section(u"品牌"_s, u"brands"_s);
        section.setTable({ u"汽车品牌"_s }, { { u"奔驰"_s }, { u"宝马"_s }, { u"大众"_s } });
        // upsideDown draws the bars across. The axis keeps the table's order either way, as the
        // categories check shows.
        section.setChart(overview::brandsChart(f), upsideDown);
        auto* bars = qobject_cast<QAbstractBarSeries*>(section.chart()->series().first());
        QVERIFY(bars);
        auto* axis = qobject_cast<QBarCategoryAxis*>(bars->attachedAxes().first());
        QVERIFY(axis);
        QCOMPARE(axis->categories(), (QStringList { u"奔驰"_s, u"宝马"_s, u"大众"_s }));
        emit bars->clicked(bar, bars->barSets().first());
        // Upright, bar i selects row i; across, bar i selects row 2 - i of the three.
        QCOMPARE(section.table()->selectionModel()->selectedRows().value(0).row(), row);
    }

    // A double-click on an oldest car opens it in the detail window, also when the
    // list shows another brand.
    void oldestCarOpensInTheDetailWindow()
    {
        auto p = start(u"Admin"_s);
        QVERIFY(p);
        // The car list is first narrowed to brand 1, while the oldest car, car 2, is of brand 2.
        QVERIFY(p->carFilter().showBrand(1, u"大众"_s));
        overview::OverviewPage* page = open(*p);
        QVERIFY(page);
        QTableView* oldest = page->oldestTable();
        oldest->show();
        QVERIFY(QTest::qWaitForWindowExposed(p->mainWindow()));
        const QModelIndex first = oldest->model()->index(0, 1);
        oldest->scrollTo(first);
        const QPoint at = oldest->visualRect(first).center();
        // The click selects the cell, then the double click opens it.
        QTest::mouseClick(oldest->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(oldest->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(p->carDetail()->isVisible());
        // The list's current car becomes car 2, despite the brand the list was showing.
        QCOMPARE(p->carFilter().cars().rowKey(), 2);
        QCOMPARE(p->carFilter().cars().value(p->carFilter().cars().currentRow(), u"名称"_s).toString(), u"凯美瑞"_s);
        // No message box was shown along the way.
        QVERIFY(dialogs->shown.isEmpty());
    }

    void pdfHoldsTheWholePage()
    {
        auto p = start(u"Admin"_s);
        QVERIFY(p);
        overview::OverviewPage* page = open(*p);
        QVERIFY(page);
        const QString path = QDir(folder).filePath(u"导出/概况.pdf"_s);
        // The queued answer lacks ".pdf"; the page adds it, so the full path is what gets checked.
        dialogs->files.enqueue({ path.chopped(4) }); // the ending is added
        page->pdfButton()->click();
        QVERIFY2(QFileInfo::exists(path), qPrintable(dialogs->lastText()));
        QCOMPARE(dialogs->lastShown().kind, u"message"_s);
        QVERIFY(dialogs->lastText().contains(u"已导出为 PDF"_s));
        QProcess text;
        // Needs pdftotext on the path. -layout keeps the page's text order, and "-" writes to
        // standard output.
        text.start(u"pdftotext"_s, { u"-layout"_s, path, u"-"_s });
        QVERIFY(text.waitForFinished(30000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        for (const QString& want : { u"经营概况"_s, u"按月：购入、卖出、销售额与利润"_s, u"当前库存：按库龄"_s,
                 u"库存最久的十辆车"_s, u"品牌：利润前十"_s, u"业务员"_s, u"凯美瑞"_s, u"120,000.00"_s, u"111,234.50"_s,
                 u"利润只计已卖出的汽车"_s })
            QVERIFY2(out.contains(want), qPrintable(want + u"\n"_s + out));
        // pdftotext ends each page with a form feed, so four or more means the sections were
        // spread over several pages.
        QVERIFY(out.count(u'\f') >= 4); // a page per section

        // A folder in the way: the error is told, nothing is left.
        const QString blocked = QDir(folder).filePath(u"no/such/place.pdf"_s);
        // A path under folders that do not exist: the export must report a critical error and
        // leave no file.
        dialogs->files.enqueue({ blocked });
        page->pdfButton()->click();
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
        QVERIFY(!QFileInfo::exists(blocked));
    }

    void chartsCopyAndSaveAsPng()
    {
        auto p = start(u"Admin"_s);
        QVERIFY(p);
        overview::OverviewPage* page = open(*p);
        overview::ChartTable* brands = page->brandsSection();
        // The chart's context actions: copy first, then save.
        const QList<QAction*> actions = brands->chartActions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), u"复制图表"_s);
        const QString path = QDir(folder).filePath(u"品牌"_s);
        dialogs->files.enqueue({ path });
        // The queued path has no ending, so the saved file gets ".png" added.
        actions[1]->trigger();
        QImage saved(path + u".png"_s);
        QVERIFY(!saved.isNull());
        // The saved picture has the chart view's own size.
        QCOMPARE(saved.size(), brands->chartView()->grab().size());
        // No hidden partial file may remain in the folder after saving.
        QVERIFY(QDir(folder).entryList({ u".*part"_s }, QDir::Hidden | QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestOverviewPage)
#include "test_overviewpage.moc"
