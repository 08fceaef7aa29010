#pragma once
// Renders the car list page and the brand panel, as the main window shows them
// after start-up, to PNG files for looking at the screens without a desktop.
#include <QString>

namespace data {
class AppData;
}
namespace cars {
class CarListFilter;
}

namespace screenshots {

// `app` has its database open with a stock in it. Writes carlist.png (the tab with
// a sold car current), brandtree.png and list_with_brands.png (both side by side)
// into `outDir`; returns the paths written.
QStringList renderListWidgets(data::AppData& app, cars::CarListFilter& filter, const QString& outDir);

} // namespace screenshots
