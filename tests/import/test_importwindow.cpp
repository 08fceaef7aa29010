// The window 导入车辆: the preview of the rows as they will be stored with the
// unreadable cells marked, the counts, the columns set by hand and remembered for
// the next import, and the summary after the import.
#include "import/importwindow.h"
#include "import/previewmodel.h"
#include "importfixture.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

class TestImportWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    std::unique_ptr<QTemporaryDir> work;
    QString source;

    std::unique_ptr<sheetimport::ImportWindow> window()
    {
        auto w = std::make_unique<sheetimport::ImportWindow>(*t->app);
        w->setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(9, 0)); });
        w->setSpreadsheetProgram(QString());
        return w;
    }
    static int columnOf(const sheetimport::PreviewModel& m, const QString& header)
    {
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == header)
                return c;
        return -1;
    }

private slots:
    void init()
    {
        t = std::make_unique<testing::TempProgram>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
        ui::setDialogs(dialogs.get());
        work = std::make_unique<QTemporaryDir>();
        // The remembered columns live in this test's own folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work->filePath(u"settings"_s));
        source = work->filePath(u"库存.csv"_s);
        QVERIFY(QFile::copy(testing::importFixture(u"stock-utf8.csv"_s), source));
    }
    void cleanup()
    {
        ui::setDialogs(nullptr);
        t.reset();
        work.reset();
    }

    void previewShowsRowsAsStoredAndMarksWhatCannotBeRead()
    {
        auto w = window();
        QAbstractItemModelTester tester(w->previewModel());
        QVERIFY(w->loadFile(source));
        QCOMPARE(w->countsLabel()->text(), u"将导入 3 行，跳过 1 行（空行），拒绝 1 行。"_s);
        QVERIFY(w->importButton()->isEnabled());
        const auto& m = *w->previewModel();
        QCOMPARE(m.rowCount(), 5);
        const int date = columnOf(m, u"购车日期"_s);
        const int price = columnOf(m, u"购车价格"_s);
        const int profit = columnOf(m, u"利润"_s);
        QVERIFY(date > 0 && price > 0 && profit > 0);
        // Stored forms: the date normalised, the amount a number, the profit worked out.
        QCOMPARE(m.index(1, date).data().toString(), u"2024-03-06"_s);
        QCOMPARE(m.index(1, price).data().toString(), u"12000"_s);
        QCOMPARE(m.index(1, profit).data().toString(), u"1200"_s);
        QCOMPARE(m.index(2, 1).data().toString(), u"空行，跳过"_s);
        // The refused row shows the sheet's text, coloured, with the reason.
        QCOMPARE(m.index(4, 0).data().toInt(), 7);
        QCOMPARE(m.index(4, 1).data().toString(),
            u"拒绝：收车日期：“明天”不是有效的日期；收车价（元）：“abc”不是有效的金额"_s);
        QCOMPARE(m.index(4, date).data().toString(), u"明天"_s);
        QCOMPARE(m.index(4, date).data(Qt::ToolTipRole).toString(), u"收车日期：“明天”不是有效的日期"_s);
        QCOMPARE(m.index(4, price).data(Qt::ToolTipRole).toString(), u"收车价（元）：“abc”不是有效的金额"_s);
        QVERIFY(m.index(4, date).data(Qt::BackgroundRole).isValid());
        QVERIFY(!m.index(1, date).data(Qt::BackgroundRole).isValid());
        QVERIFY(m.index(4, profit).data().toString().isEmpty());
        // A column set to 不导入 leaves the preview, and its bad cells no longer refuse.
        const int dateColumn = 2;
        w->setFieldOfColumn(dateColumn, QString());
        w->setFieldOfColumn(3, QString());
        QCOMPARE(columnOf(m, u"购车日期"_s), -1);
        QCOMPARE(w->countsLabel()->text(), u"将导入 4 行，跳过 1 行（空行），拒绝 0 行。"_s);
    }

    void previewShowsTheFirstFiftyRowsAndCountsAll()
    {
        QString text = u"品牌,收车价\n"_s;
        for (int i = 0; i < 120; ++i)
            text += (i % 10 == 9 ? u"丰田,面议\n"_s : u"丰田,%1\n"_s.arg(i));
        testing::writeBytes(source, text.toUtf8());
        auto w = window();
        QVERIFY(w->loadFile(source));
        QCOMPARE(w->previewModel()->rowCount(), 50);
        QCOMPARE(w->countsLabel()->text(), u"将导入 108 行，跳过 0 行（空行），拒绝 12 行。"_s);
    }

    // Columns set by hand are set the same way for the next sheet with those titles;
    // other titles still go by the table.
    void theChoiceIsRememberedForTheNextImport()
    {
        {
            auto w = window();
            QVERIFY(w->loadFile(source));
            QCOMPARE(w->fieldOfColumn().value(9), u"汽车备注"_s); // 备注 by the table
            w->setFieldOfColumn(9, u"客户备注"_s);
            w->setFieldOfColumn(4, QString()); // 原车主: 不导入
            QVERIFY(w->runImport());
        }
        auto w = window();
        const QString other = work->filePath(u"另一本.csv"_s);
        testing::writeBytes(other, u"原车主,备注,车型\n张三,好车,雷凌\n"_s.toUtf8());
        QVERIFY(w->loadFile(other));
        QCOMPARE(w->fieldOfColumn(), (QStringList { QString(), u"客户备注"_s, u"名称"_s }));
        auto* combo = qobject_cast<QComboBox*>(w->mappingTable()->cellWidget(1, 2));
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), u"客户备注"_s);
    }

    void importTellsTheSummaryAndSignalsTheLists()
    {
        auto w = window();
        QSignalSpy imported(w.get(), &sheetimport::ImportWindow::imported);
        QVERIFY(w->loadFile(source));
        w->importButton()->click();
        QCOMPARE(imported.count(), 1);
        QVERIFY(!w->importButton()->isEnabled()); // not the same cars twice
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Information);
        const QString text = dialogs->lastText();
        QVERIFY2(text.startsWith(u"已导入 3 辆车，跳过 1 行空行，拒绝 1 行。"_s), qPrintable(text));
        QVERIFY(text.contains(u"导入 2026-12-12"_s));
        QVERIFY(text.contains(u"库存-未导入-20261212-090000.csv"_s));
        QCOMPARE(testing::sqlite3Tool(t->dbPath(), u"select count(*) from cust_sp"_s), u"3"_s);
    }

    void aWorkbookWithoutSpreadsheetProgramSaysHowToSaveAsCsv()
    {
        const QString book = work->filePath(u"库存.xlsx"_s);
        testing::writeBytes(book, "PK");
        auto w = window();
        QVERIFY(!w->loadFile(book));
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
        QVERIFY(dialogs->lastText().contains(u"另存为"_s));
        QVERIFY(!w->importButton()->isEnabled());
    }
};

QTEST_MAIN(TestImportWindow)
#include "test_importwindow.moc"
