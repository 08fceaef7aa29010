// Window sizes and positions, grid columns and options kept per computer: restored
// by a window made later, kept in the layout file only, never while none is set.
#include "ui/windowmemory.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A window with a grid of `columns` columns, as the program's windows are made.
struct GridWindow {
    QWidget window;
    QStandardItemModel model;
    QTableView* grid;

    explicit GridWindow(int columns, const QString& name = u"testWindow"_s)
        : model(3, columns)
    {
        window.setObjectName(name);
        window.resize(400, 300);
        grid = new QTableView(&window);
        grid->setObjectName(u"grid"_s);
        grid->setModel(&model);
        grid->horizontalHeader()->setSectionsMovable(true);
        for (int c = 0; c < columns; ++c)
            grid->setColumnWidth(c, 60);
        auto* lay = new QVBoxLayout(&window);
        lay->addWidget(grid);
    }
    QList<int> widths() const
    {
        QList<int> out;
        for (int c = 0; c < model.columnCount(); ++c)
            out << grid->horizontalHeader()->sectionSize(c);
        return out;
    }
    QList<int> order() const
    {
        QList<int> out;
        for (int v = 0; v < model.columnCount(); ++v)
            out << grid->horizontalHeader()->logicalIndex(v);
        return out;
    }
};

} // namespace

class TestWindowMemory : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString file() const { return dir.filePath(u"布局/layout.ini"_s); }

private slots:
    void init() { ui::setLayoutFile(file()); }
    void cleanup()
    {
        ui::setLayoutFile({});
        QDir(dir.filePath(u"布局"_s)).removeRecursively();
    }

    void windowAndGridComeBack()
    {
        {
            GridWindow a(4);
            ui::rememberLayout(&a.window);
            QVERIFY(!ui::hasRememberedGeometry(&a.window));
            a.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&a.window));
            a.window.setGeometry(30, 40, 520, 330);
            a.grid->setColumnWidth(0, 140);
            a.grid->setColumnWidth(2, 95);
            a.grid->horizontalHeader()->moveSection(3, 0); // 3 0 1 2
            a.window.close();
        }
        QVERIFY(QFile::exists(file()));

        GridWindow b(4);
        ui::rememberLayout(&b.window);
        QVERIFY(ui::hasRememberedGeometry(&b.window));
        QCOMPARE(b.window.size(), QSize(520, 330));
        QCOMPARE(b.widths(), (QList<int> { 140, 60, 95, 60 }));
        QCOMPARE(b.order(), (QList<int> { 3, 0, 1, 2 }));

        // Another window's name keeps its own layout.
        GridWindow other(4, u"otherWindow"_s);
        ui::rememberLayout(&other.window);
        QVERIFY(!ui::hasRememberedGeometry(&other.window));
        QCOMPARE(other.widths(), (QList<int> { 60, 60, 60, 60 }));
    }

    // The window decides which columns show: a hidden column stays hidden and keeps
    // the width it had when it last showed.
    void hiddenColumnsKeepTheirWidth()
    {
        {
            GridWindow a(3);
            ui::rememberLayout(&a.window);
            a.window.show();
            a.grid->setColumnWidth(1, 111);
            a.window.hide();
            a.grid->setColumnHidden(1, true);
            a.grid->setColumnWidth(2, 77);
            a.window.show();
            a.window.hide();
        }
        GridWindow b(3);
        ui::rememberLayout(&b.window);
        QVERIFY(!b.grid->isColumnHidden(1));
        QCOMPARE(b.widths(), (QList<int> { 60, 111, 77 }));
    }

    // Kept for a grid with other columns, or damaged: the grid keeps its own layout.
    void keptLayoutThatDoesNotFit_data()
    {
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QVariantList>("order");
        QTest::newRow("fewer columns") << QVariantList { 100, 100 } << QVariantList { 1, 0 };
        QTest::newRow("order repeats a column") << QVariantList { 100, 90, 80 } << QVariantList { 0, 0, 2 };
        QTest::newRow("not numbers") << QVariantList { u"wide"_s, 90, 80 } << QVariantList { u"x"_s, 1, 2 };
    }
    void keptLayoutThatDoesNotFit()
    {
        QFETCH(QVariantList, widths);
        QFETCH(QVariantList, order);
        {
            QSettings s(file(), QSettings::IniFormat);
            s.setValue(u"windows/testWindow/grids/grid/widths"_s, widths);
            s.setValue(u"windows/testWindow/grids/grid/order"_s, order);
        }
        GridWindow b(3);
        ui::rememberLayout(&b.window);
        QCOMPARE(b.order(), (QList<int> { 0, 1, 2 }));
        const QList<int> w = b.widths();
        for (int c = 0; c < 3; ++c)
            QVERIFY(w[c] == 60 || (widths.size() == 3 && w[c] == widths[c].toInt()));
    }

    void checkBoxComesBack()
    {
        {
            QCheckBox box;
            ui::rememberCheck(&box, u"statisticsWindow/landscape"_s);
            QVERIFY(!box.isChecked());
            box.setChecked(true);
        }
        QCheckBox again;
        ui::rememberCheck(&again, u"statisticsWindow/landscape"_s);
        QVERIFY(again.isChecked());
        again.setChecked(false);
        QCheckBox third;
        ui::rememberCheck(&third, u"statisticsWindow/landscape"_s);
        QVERIFY(!third.isChecked());
    }

    // With no layout file nothing is read or written anywhere.
    void nothingWithoutAFile()
    {
        ui::setLayoutFile({});
        GridWindow a(2);
        ui::rememberLayout(&a.window);
        a.window.show();
        a.grid->setColumnWidth(0, 150);
        a.window.close();
        QCheckBox box;
        ui::rememberCheck(&box, u"x"_s);
        box.setChecked(true);
        QVERIFY(!QFile::exists(file()));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The program's own file sits in the user's configuration folder under a fixed
    // name: a new version (its application name carries the version) finds it.
    void userFileKeepsItsNameAcrossVersions()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(u"澄舟二手车销售管理软件 V1.8 专业版"_s);
        const QString f = ui::userLayoutFile();
        QVERIFY2(f.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)), qPrintable(f));
        QVERIFY2(f.endsWith(u"/carsales/layouts.ini"_s), qPrintable(f));
        QCoreApplication::setApplicationName(u"澄舟二手车销售管理软件 V1.9 专业版"_s);
        QCOMPARE(ui::userLayoutFile(), f);
    }
};

QTEST_MAIN(TestWindowMemory)
#include "test_windowmemory.moc"
