// The detail window's photo buttons: adding files as photos of the car, deleting
// one or all of them, and the viewer.
#include "cardetailwindow.h"

#include "photoviewer.h"

#include "data/appdata.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace cars {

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
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            ui::showError(this, u"无法读取文件“%1”：%2"_s.arg(QDir::toNativeSeparators(name), f.errorString()));
            return; // the photos stored before this one stay
        }
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            ui::showError(this, u"无法读取文件“%1”：%2"_s.arg(QDir::toNativeSeparators(name), f.errorString()));
            return;
        }
        if (!m_photos->append() || !m_photos->setValue(u"id"_s, carId) || !m_photos->setValue(u"图片"_s, bytes)
            || !m_photos->post()) {
            const QString err = m_photos->lastError();
            if (m_photos->state() == data::Query::Insert)
                m_photos->cancel();
            ui::showError(this, err);
            return;
        }
    }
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
    auto& store = m_app.photos();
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
