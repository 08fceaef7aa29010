#pragma once
// Renders the detail window, the photo viewer and the option lists window to PNG
// files, for looking at them without a desktop.
#include <QString>

namespace data {
class AppData;
}
namespace cars {
class CarListFilter;
}

namespace screenshots {

// Uses the current car of the car list (opened with every car when closed). When
// the list is empty a sample car is added, and when the current car has no photos
// sample photos are added to it, so the pictures show a filled-in window.
// Writes cardetail.png, photoviewer.png and optionlists.png into outDir; false when one could not be written.
bool renderDetailWindows(data::AppData& app, cars::CarListFilter& filter, const QString& outDir);

} // namespace screenshots
