/*
 * Renders the car list and brand tree into PNG files without user input. It puts a brand panel and
 * a car-list tab in a 1280×720 frame, shows the frame, and fills it in start-up order. It then
 * moves to a sold car and grabs three pictures. It returns the paths that were written.
 */
#include "listscreens.h"

#include "brandtree.h"
#include "carlist.h"
#include "data/appdata.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace cars {

QStringList renderListWidgets(data::AppData& app, const QString& outDir)
{
    QDir().mkpath(outDir);
    QWidget frame;
    frame.resize(1280, 720);
    auto* layout = new QHBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* brands = new BrandPanel(app, &frame);
    brands->setFixedWidth(225);
    auto* tabs = new QTabWidget(&frame);
    auto* list = new CarListPage(app, tabs);
    tabs->addTab(list, u"汽车销售记录"_s);
    tabs->addTab(new QWidget(tabs), u"统计报表"_s);
    layout->addWidget(brands);
    layout->addWidget(tabs, 1);
    frame.show();

    // As at start-up: tree, first leaf, the initial list, then the stored setting.
    brands->buildTree();
    brands->selectFirstLeaf();
    list->showInitialList();
    list->applyStoredSetting();
    // Stand on a sold car a few rows down, to show a current gold row.
    data::Query& q = app.seledt_qry;
    // The search starts at row 3 so the current row sits a few rows down; when no sold car is
    // found, the current row stays where the list left it.
    for (int r = 3; r < q.rowCount(); ++r)
        if (q.value(r, u"汽车状态"_s).toString() == u"已卖出"_s) {
            q.moveTo(r);
            break;
        }
    // Pending layout and paint events are handled before grabbing, so the pictures show the filled
    // list.
    QApplication::processEvents();

    QStringList written;
    const auto save = [&](QWidget* w, const QString& name) {
        const QString path = QDir(outDir).filePath(name);
        // Only the paths that were saved are returned.
        if (w->grab().save(path))
            written << path;
    };
    save(list, u"carlist.png"_s);
    save(brands, u"brandtree.png"_s);
    save(&frame, u"list_with_brands.png"_s);
    return written;
}

} // namespace cars
