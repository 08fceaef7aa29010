// The detail window's photo buttons: adding files as photos of the car, deleting
// one or all of them, and the viewer; the photos other seats add and delete.
#include "cardetailwindow.h"

#include "photostrip.h"
#include "photoviewer.h"
#include "seatrefresh.h"
#include "thumbnailmaker.h"

#include "data/photostore.h"
#include "data/query.h"
#include "ui/dialogs.h"
#include "ui/picture.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

// The one message after adding: which files became photos and which did not, why.
QString addingReport(const QStringList& added, const QList<QPair<QString, QString>>& notAdded)
{
    QStringList lines;
    if (added.isEmpty())
        lines << u"没有添加任何照片。"_s;
    else
        lines << u"已添加 %1 张照片："_s.arg(added.size());
    for (const QString& name : added)
        lines << u"    “%1”"_s.arg(QDir::toNativeSeparators(name));
    lines << QString() << u"以下 %1 个文件没有添加："_s.arg(notAdded.size());
    for (const auto& [name, why] : notAdded)
        lines << u"    “%1”：%2"_s.arg(QDir::toNativeSeparators(name), why);
    return lines.join(u'\n');
}

const QString kPhotoKey = u"tpid"_s;

} // namespace

bool CarDetailWindow::isPhotoRefreshWaiting() const
{
    return m_photoSeats->isWaiting();
}

// Other seats' notes of photos name photo keys, not cars: the car's photos are read
// again when a noted photo is one of them, or when the keys stored for the car are
// not those shown (a photo added). A hidden window reads them when it is shown.
void CarDetailWindow::photosFromOtherSeats()
{
    if (!isVisible() || !m_car.isOpen() || !m_photos->isOpen())
        return;
    const QVariant carId = m_car.value(u"id"_s);
    if (carId.isNull())
        return; // a new car has nothing stored
    QList<qint64> shown;
    for (int r = 0; r < m_photos->rowCount(); ++r)
        shown << m_photos->value(r, kPhotoKey).toLongLong();
    const SeatRefresh::Noted& noted = m_photoSeats->noted();
    bool changed
        = noted.whole || std::any_of(shown.cbegin(), shown.cend(), [&](qint64 k) { return noted.keys.contains(k); });
    if (!changed) {
        auto& store = m_photoStore;
        const auto stored = store.keysOfCar(carId);
        if (!stored) {
            ui::showError(this, store.lastError());
            return;
        }
        std::sort(shown.begin(), shown.end());
        changed = *stored != shown;
    }
    if (!changed)
        return;

    // The same photo stays current (else the row where it stood), the strip scrolled
    // as it was.
    const int row = m_photos->currentRow();
    const QVariant current = row >= 0 ? m_photos->value(kPhotoKey) : QVariant();
    QScrollBar* scroll = m_photoStrip->verticalScrollBar();
    const int top = scroll->value();
    if (!m_photos->reopen()) {
        ui::showError(this, m_photos->lastError());
        return;
    }
    const int n = m_photos->rowCount();
    if (n > 0) {
        int to = qBound(0, row, n - 1);
        for (int r = 0; r < n; ++r)
            if (!current.isNull() && m_photos->value(r, kPhotoKey) == current)
                to = r;
        if (to != m_photos->currentRow() && !m_photos->moveTo(to))
            ui::showError(this, m_photos->lastError());
    }
    scroll->setValue(top);
}

void CarDetailWindow::addPhotos()
{
    // The car is stored first, so that a new car has its id for the photos.
    if (!storePendingCar())
        return;
    const QVariant carId = m_car.isOpen() ? m_car.value(u"id"_s) : QVariant();
    const QStringList files = ui::dialogs().getOpenFileNames(this, u"添加车辆和证件照片"_s, {}, {});
    if (files.isEmpty())
        return;
    if (carId.isNull()) {
        ui::warn(this, u"提示信息"_s, u"没有当前车辆，请先增加或选择一辆车，再添加照片。"_s);
        return;
    }
    if (!m_photos->isOpen() && !m_photos->open()) {
        ui::showError(this, m_photos->lastError());
        return;
    }
    // A file that cannot be read does not stop the others; one message at the end
    // tells the whole outcome.
    // Each photo is stored with its small picture for the strip; the strip then
    // shows the photos added, the last one current.
    QStringList added;
    QList<QPair<QString, QString>> notAdded;
    qint64 lastKey = 0;
    for (const QString& name : files) {
        QByteArray bytes;
        QString why;
        if (!ui::readPictureFile(name, &bytes, &why)) {
            notAdded.append({ name, why });
            continue;
        }
        const auto key = m_photoStore.add(carId, bytes, makeThumbnail(bytes));
        if (!key) {
            notAdded.append({ name, m_photoStore.lastError() });
            continue;
        }
        lastKey = *key;
        added.append(name);
    }
    if (!added.isEmpty()) {
        if (!m_photos->reopen())
            ui::showError(this, m_photos->lastError());
        else
            m_photos->locate(kPhotoKey, lastKey);
    }
    if (notAdded.isEmpty())
        return;
    const QString text = addingReport(added, notAdded);
    if (added.isEmpty())
        ui::showError(this, text);
    else
        ui::warn(this, u"提示信息"_s, text);
}

void CarDetailWindow::deletePhoto()
{
    if (!ui::dialogs().ask(this, u"信息"_s, u"您确定要删除这个图片吗?"_s, ui::Icon::Question))
        return;
    if (!m_photos->isOpen() || m_photos->rowCount() == 0 || m_photos->currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"这辆车没有图片，没有可删除的图片。"_s);
        return;
    }
    if (!m_photos->remove())
        ui::showError(this, m_photos->lastError());
}

void CarDetailWindow::deleteAllPhotos()
{
    if (!ui::dialogs().ask(this, u"信息"_s, u"您是否确定要删除所有图片记录吗?"_s, ui::Icon::Question))
        return;
    auto& store = m_photoStore;
    if (!store.removeAll(m_car.isOpen() ? m_car.value(u"id"_s) : QVariant())) {
        ui::showError(this, store.lastError());
        return;
    }
    m_photos->close();
    if (!m_photos->open())
        ui::showError(this, m_photos->lastError());
}

void CarDetailWindow::viewPhoto()
{
    if (m_openViewer)
        m_openViewer();
    else
        m_viewer->exec();
}

} // namespace cars
