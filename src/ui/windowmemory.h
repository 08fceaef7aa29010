#pragma once
// Window sizes and positions, the column widths and order of grids, and a few
// options are remembered per computer, in the user's configuration folder (an INI
// file through QSettings), never in the shared database: each seat has its own
// screen.
#include <QString>

class QCheckBox;
class QWidget;

namespace ui {

// The file layouts are kept in; empty (the default) keeps nothing and restores
// nothing, so that tests and the screenshots never touch a user's settings.
void setLayoutFile(const QString& iniFile);
// The program's own file: "<config folder>/<organisation>/<application>.ini", by
// the names the application carries.
QString userLayoutFile();

// Restores `window`'s geometry and the column widths and order of each grid
// (QTableView) in it, under the window's object name, and keeps them each time the
// window is hidden. A grid keeps its columns' visibility: the window decides that.
// Does nothing while no layout file is set.
void rememberLayout(QWidget* window);
// True when rememberLayout() found a geometry kept for `window`.
bool hasRememberedGeometry(const QWidget* window);

// Restores the box's state kept under `key` and keeps each change of it.
void rememberCheck(QCheckBox* box, const QString& key);

} // namespace ui
