/*
 * Saves and restores window geometry, and the column widths and order of named grids, in one INI
 * file keyed by the objectNames of the window and grid. rememberLayout reads what was kept and
 * attaches a LayoutKeeper that writes it again each time the window is hidden. rememberCheck does
 * the same for a checkbox's state. Until setLayoutFile names the file, every call does nothing.
 */
#include "windowmemory.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace ui {
namespace {

// One process-wide file name, empty until setLayoutFile sets it.
QString& fileName()
{
    static QString file;
    return file;
}

// Set on a window whose stored geometry was applied, and read back by hasRememberedGeometry.
const char* const kRestoredProperty = "layoutRestored";

QString windowKey(const QWidget* window)
{
    return u"windows/"_s + window->objectName();
}

QString gridKey(const QWidget* window, const QTableView* grid)
{
    return windowKey(window) + u"/grids/"_s + grid->objectName();
}

QVariantList intList(const QList<int>& values)
{
    QVariantList out;
    for (int v : values)
        out << v;
    return out;
}

// An entry that is not a number becomes -1, which the width check skips and which spoils the order
// permutation.
QList<int> fromList(const QVariant& v)
{
    QList<int> out;
    for (const QVariant& x : v.toList()) {
        bool ok = false;
        const int n = x.toInt(&ok);
        out << (ok ? n : -1);
    }
    return out;
}

void restoreGrid(QSettings& s, const QString& key, QTableView* grid)
{
    QHeaderView* header = grid->horizontalHeader();
    const int n = header->count();
    const QList<int> widths = fromList(s.value(key + u"/widths"_s));
    const QList<int> order = fromList(s.value(key + u"/order"_s));
    // Kept for other columns (another version of the program): left as they are.
    if (widths.size() == n) {
        for (int c = 0; c < n; ++c)
            if (widths[c] > 0)
                header->resizeSection(c, widths[c]);
    }
    // The order is applied only when it is a permutation of 0..n-1. For n = 3, [2,0,1] sorts to
    // [0,1,2] and puts logical column 2 first, while [0,0,1] is ignored.
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    QList<int> all;
    for (int c = 0; c < n; ++c)
        all << c;
    if (sorted == all) {
        for (int v = 0; v < n; ++v)
            header->moveSection(header->visualIndex(order[v]), v);
    }
}

void keepGrid(QSettings& s, const QString& key, const QTableView* grid)
{
    const QHeaderView* header = grid->horizontalHeader();
    const int n = header->count();
    // A hidden column has no width to read: the one kept before stays.
    QList<int> widths = fromList(s.value(key + u"/widths"_s));
    // A list of the wrong length is replaced by -1s, which restoreGrid leaves at the grid's own
    // width.
    if (widths.size() != n)
        widths = QList<int>(n, -1);
    QList<int> order;
    for (int c = 0; c < n; ++c)
        if (!header->isSectionHidden(c))
            widths[c] = header->sectionSize(c);
    // order[v] is the logical column shown at visual place v, the form that restoreGrid reads
    // back.
    for (int v = 0; v < n; ++v)
        order << header->logicalIndex(v);
    s.setValue(key + u"/widths"_s, intList(widths));
    s.setValue(key + u"/order"_s, intList(order));
}

QList<QTableView*> gridsOf(QWidget* window)
{
    QList<QTableView*> grids;
    // Grids without an objectName have no key of their own and are left out.
    for (QTableView* g : window->findChildren<QTableView*>())
        if (!g->objectName().isEmpty())
            grids << g;
    return grids;
}

// Keeps the window's layout whenever it is hidden (closed, or gone with the main window).
class LayoutKeeper : public QObject {
public:
    explicit LayoutKeeper(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Hide && !fileName().isEmpty())
            keep();
        // Never consumes the event, so the window still hides.
        return false;
    }

private:
    void keep()
    {
        QSettings s(fileName(), QSettings::IniFormat);
        s.setValue(windowKey(m_window) + u"/geometry"_s, m_window->saveGeometry());
        for (const QTableView* g : gridsOf(m_window))
            keepGrid(s, gridKey(m_window, g), g);
    }

    QWidget* m_window;
};

} // namespace

void setLayoutFile(const QString& iniFile)
{
    fileName() = iniFile;
}

// The QSettings object only computes the per-user path of carsales/layouts in INI format.
QString userLayoutFile()
{
    // A fixed name: the application name carries the version, and a new version
    // must find the layouts the last one kept.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, u"carsales"_s, u"layouts"_s).fileName();
}

void rememberLayout(QWidget* window)
{
    if (fileName().isEmpty() || !window)
        return;
    QSettings s(fileName(), QSettings::IniFormat);
    const QByteArray geometry = s.value(windowKey(window) + u"/geometry"_s).toByteArray();
    if (!geometry.isEmpty() && window->restoreGeometry(geometry))
        window->setProperty(kRestoredProperty, true);
    for (QTableView* g : gridsOf(window))
        restoreGrid(s, gridKey(window, g), g);
    // Parented to the window, the keeper is deleted with it.
    new LayoutKeeper(window);
}

bool hasRememberedGeometry(const QWidget* window)
{
    return window && window->property(kRestoredProperty).toBool();
}

void rememberCheck(QCheckBox* box, const QString& key)
{
    if (fileName().isEmpty() || !box)
        return;
    const QString k = u"options/"_s + key;
    {
        QSettings s(fileName(), QSettings::IniFormat);
        if (s.contains(k))
            box->setChecked(s.value(k).toBool());
    }
    // The connection lasts as long as the box, and the file name is read again at each toggle.
    QObject::connect(box, &QCheckBox::toggled, box, [k](bool on) {
        if (!fileName().isEmpty())
            QSettings(fileName(), QSettings::IniFormat).setValue(k, on);
    });
}

} // namespace ui
