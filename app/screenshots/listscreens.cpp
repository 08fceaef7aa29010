/*
 * Builds a frame like the main window's brand panel beside its tabs, runs the start-up steps on
 * it, puts a sold car current and grabs the list, the panel and the whole frame to PNG.
 */
#include "listscreens.h"

#include "cars/brandpanel.h"
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "data/appdata.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace screenshots {

using namespace cars;

QStringList renderListWidgets(data::AppData& app, CarListFilter& filter, const QString& outDir)
{
    QDir().mkpath(outDir);
    QWidget frame;
    frame.resize(1280, 720);
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* brands = new BrandPanel(app.brands(), &frame);
    // Fixed width, so the tabs take the rest of the 1280 pixels through their stretch factor.
    brands->setFixedWidth(225);
    auto* tabs = new QTabWidget(&frame);
    auto* list = new CarListPage(filter, app.settings(), tabs);
    tabs->addTab(list, u"汽车销售记录"_s);
    // An empty second tab, so the tab bar shows two tabs.
    tabs->addTab(new QWidget(tabs), u"统计报表"_s);
    layout->addWidget(brands);
    layout->addWidget(tabs, 1);
    // Connected before the tree is built, so choosing the first leaf below already reaches the
    // list.
    QObject::connect(brands, &BrandPanel::brandChosen, list, &CarListPage::chooseBrand);
    QObject::connect(brands, &BrandPanel::brandListed, list, &CarListPage::listBrand);
    frame.show();

    // As at start-up: tree, first leaf, the initial list with the stored setting.
    brands->buildTree();
    brands->selectFirstLeaf();
    list->showInitialList();
    // Stand on a sold car a few rows down, to show a current gold row.
    data::Query& q = app.cars();
    // Starts at row 3; when no later row is sold, the current row stays where the initial list put
    // it.
    for (int r = 3; r < q.rowCount(); ++r)
        if (q.value(r, u"汽车状态"_s).toString() == u"已卖出"_s) {
            q.moveTo(r);
            break;
        }
    QApplication::processEvents();

    QStringList written;
    const auto save = [&](QWidget* w, const QString& name) {
        const QString path = QDir(outDir).filePath(name);
        // Only grabs that were written are returned, so a failed save just leaves its path out.
        if (w->grab().save(path))
            written << path;
    };
    save(list, u"carlist.png"_s);
    save(brands, u"brandtree.png"_s);
    save(&frame, u"list_with_brands.png"_s);
    return written;
}

} // namespace screenshots
