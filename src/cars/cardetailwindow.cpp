#include "cardetailwindow.h"

#include "carlistfilter.h"
#include "photostrip.h"
#include "photoviewer.h"
#include "profit.h"
#include "seatrefresh.h"

#include "data/brandstore.h"
#include "data/optionliststore.h"
#include "data/photostore.h"
#include "data/query.h"
#include "data/values.h"
#include "ui/binder.h"
#include "ui/dialogs.h"
#include "ui/focusmover.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kStatus = u"汽车状态"_s;
const QString kSold = u"已卖出"_s;
const QString kOnSale = u"在售"_s;
const QString kSalePrice = u"卖出价格"_s;

} // namespace

CarDetailWindow::CarDetailWindow(CarListFilter& filter, data::BrandStore& brands, data::OptionListStore& optionLists,
    data::PhotoStore& photos, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_filter(filter)
    , m_brands(brands)
    , m_optionLists(optionLists)
    , m_photoStore(photos)
    , m_car(filter.cars())
    , m_photos(new data::Query(&photos.connection(), this))
    , m_binder(new ui::Binder(&m_car, this))
    , m_mover(new ui::FocusMover(this))
{
    // The photos of the current car; runs again whenever the car changes.
    m_photos->setSql(data::PhotoStore::photosOfCar());
    m_photos->setMaster(&m_car);
    m_photoStrip = new PhotoStrip(m_photos, photos, this);
    m_viewer = new PhotoViewer(m_photos, photos, this);
    // Another seat's photos wait while a photo is being stored here (or a dialog,
    // such as the viewer, is open).
    m_photoSeats = new SeatRefresh(
        photos.connection(), { u"qctp"_s },
        [this] { return m_photos->isEditing() || m_photos->isChangingRows() || m_car.isChangingRows(); },
        [this] { photosFromOtherSeats(); }, this);

    buildUi();
    resize(1280, 900);

    connect(m_addPhotosButton, &QPushButton::clicked, this, &CarDetailWindow::addPhotos);
    connect(m_deletePhotoButton, &QPushButton::clicked, this, &CarDetailWindow::deletePhoto);
    connect(m_deleteAllPhotosButton, &QPushButton::clicked, this, &CarDetailWindow::deleteAllPhotos);
    connect(m_viewPhotoButton, &QPushButton::clicked, this, &CarDetailWindow::viewPhoto);
    connect(m_previousCarButton, &QPushButton::clicked, this, &CarDetailWindow::previousCar);
    connect(m_nextCarButton, &QPushButton::clicked, this, &CarDetailWindow::nextCar);
    connect(m_saveButton, &QPushButton::clicked, this, &CarDetailWindow::saveCar);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::hide); // the car keeps its pending changes
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CarDetailWindow::search);
    connect(m_photoStrip, &PhotoStrip::viewRequested, this, &CarDetailWindow::viewPhoto);

    // Recalculation: the user's edit of an amount stores the new results with the
    // car; a car shown afresh only shows them.
    connect(m_binder, &ui::Binder::loaded, this, [this] {
        recalculate(false);
        checkLengths(false);
    });
    connect(m_binder, &ui::Binder::edited, this, [this](const QString& column) {
        if (limitOf(column) > 0)
            checkLengths(false);
    });
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        if (limitOf(it.key()) <= 0)
            continue;
        QLineEdit* e = qobject_cast<QLineEdit*>(it.value());
        if (auto* c = qobject_cast<QComboBox*>(it.value()))
            e = c->lineEdit();
        if (e)
            connect(e, &QLineEdit::editingFinished, this,
                [this, c = it.key()] { tellWhenLeft(c, &isTooLong, &CarDetailWindow::tellTooLong); });
    }
    connect(&m_car, &data::Query::fieldChanged, this, [this](const QString& column) {
        for (const QString& c : amountColumns())
            if (c.compare(column, Qt::CaseInsensitive) == 0) {
                recalculate(true);
                return;
            }
        for (const QString& c : numberColumns())
            if (c.compare(column, Qt::CaseInsensitive) == 0)
                checkNumbers(false); // a debt: only its mark
    });
    for (const QString& c : numberColumns()) {
        auto* e = edit(c);
        connect(e, &QLineEdit::editingFinished, this,
            [this, c] { tellWhenLeft(c, &isBadNumber, &CarDetailWindow::tellNotANumber); });
    }

    connect(
        m_purchaseDatePicker, &QDateEdit::dateChanged, this, [this] { pickDate(m_purchaseDatePicker, u"购车日期"_s); });
    connect(m_saleDatePicker, &QDateEdit::dateChanged, this, [this] { pickDate(m_saleDatePicker, u"卖出日期"_s); });
    connect(qApp, &QApplication::focusChanged, this, &CarDetailWindow::focusChanged);
}

CarDetailWindow::~CarDetailWindow()
{
    // QWidget's own teardown deletes the fields, which moves the focus out of them;
    // this window's handlers must not run on it by then.
    disconnect(qApp, nullptr, this, nullptr);
    for (QWidget* w : std::as_const(m_fields))
        w->disconnect(this);
}

QLineEdit* CarDetailWindow::edit(const QString& column) const
{
    return qobject_cast<QLineEdit*>(m_fields.value(column));
}

// --- showing --------------------------------------------------------------------

void CarDetailWindow::showCar()
{
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
        return;
    }
    showMaximized();
    raise();
    activateWindow();
}

void CarDetailWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous())
        reloadOnShow();
}

void CarDetailWindow::reloadOnShow()
{
    // The pickers start at today each time; they do not follow the car.
    m_settingPickers = true;
    m_purchaseDatePicker->setDate(QDate::currentDate());
    m_saleDatePicker->setDate(QDate::currentDate());
    for (auto* picker : m_identityPickers)
        picker->setDate(QDate::currentDate());
    m_settingPickers = false;

    m_photoSeats->follow(); // the engine in use now that the program has opened it
    showVinNote();

    if (!m_photos->reopen())
        ui::showError(this, m_photos->lastError());

    const auto brands = m_brands.names();
    if (!brands) {
        ui::showError(this, m_brands.lastError());
        return;
    }
    fillCombo(m_brandCombo, *brands);
    const auto parts = m_optionLists.names(u"配件"_s);
    if (!parts) {
        ui::showError(this, m_optionLists.lastError());
        return;
    }
    for (auto* box : m_partCombos)
        fillCombo(box, *parts);
    const auto colours = m_optionLists.names(u"车身颜色"_s);
    if (!colours) {
        ui::showError(this, m_optionLists.lastError());
        return;
    }
    fillCombo(m_colourCombo, *colours);
}

void CarDetailWindow::loadSalespersons()
{
    const auto names = m_optionLists.names(u"业务员"_s);
    if (!names) {
        ui::showError(this, m_optionLists.lastError());
        return;
    }
    fillCombo(m_salespersonCombo, *names);
}

void CarDetailWindow::fillCombo(QComboBox* box, const QStringList& items)
{
    // Refilling the list keeps the car's text and is no edit of the car.
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// --- editing ------------------------------------------------------------------------

void CarDetailWindow::focusChanged(QWidget* old, QWidget* now)
{
    // Entering the data area from outside begins editing the current car.
    if (!now || !m_dataArea->isAncestorOf(now))
        return;
    if (old && m_dataArea->isAncestorOf(old))
        return;
    if (m_car.isOpen() && !m_car.isEditing() && !m_car.edit())
        ui::showError(this, m_car.lastError());
}

void CarDetailWindow::pickDate(QDateEdit* picker, const QString& column)
{
    if (m_settingPickers)
        return;
    if (!m_car.isOpen()) {
        ui::warn(this, u"提示信息"_s, u"没有打开的车辆记录。"_s);
        return;
    }
    if (!m_car.setValue(column, data::shortDate(picker->date())))
        ui::showError(this, m_car.lastError());
}

void CarDetailWindow::saveCar()
{
    if (!m_car.isOpen()) {
        ui::warn(this, u"提示信息"_s, u"没有打开的车辆记录。"_s);
        return;
    }
    if (!m_car.isEditing() && !m_car.edit()) {
        ui::showError(this, m_car.lastError());
        return;
    }
    if (!checkNumbers(true).isEmpty() || !checkLengths(true).isEmpty())
        return; // nothing is stored while an amount is not a number
    if (!confirmVin())
        return;
    recalculate(true);
    const QString status = edit(kSalePrice)->text().trimmed().isEmpty() ? kOnSale : kSold;
    m_car.setOwnValue(kStatus, status);
    if (!m_car.save()) {
        tellNotStored(); // the car stays in editing with its changes
        return;
    }
    if (!m_car.edit()) {
        ui::showError(this, m_car.lastError());
        return;
    }
    ui::dialogs().message(this, u"信息"_s, u"资料已保存!"_s, ui::Icon::Information);
}

// Stores the pending changes of the car (a new car nothing was typed into is
// dropped by the dataset); the first bad amount is told about instead.
bool CarDetailWindow::storePendingCar()
{
    if (!m_car.isOpen() || !m_car.isEditing())
        return true;
    if (!checkNumbers(true).isEmpty() || !checkLengths(true).isEmpty())
        return false;
    if (!m_car.save()) {
        tellNotStored();
        return false;
    }
    return true;
}

// Why the car was not stored. Another seat changed it since it was read: the user
// either reads it again (the typed values give way to the stored ones) or keeps
// the typed values in the boxes.
void CarDetailWindow::tellNotStored()
{
    ui::tellNotStored(this, m_car, u"要重新读取这辆车现在的资料吗？"_s);
}

void CarDetailWindow::move(int step)
{
    if (!m_car.isOpen())
        return;
    // The pending changes are stored first, also at either end of the list.
    if (!storePendingCar())
        return;
    const bool moved = step < 0 ? m_car.prior() : m_car.next();
    if (!moved && m_car.isEditing())
        ui::showError(this, m_car.lastError());
}

void CarDetailWindow::previousCar()
{
    move(-1);
}

void CarDetailWindow::nextCar()
{
    move(+1);
}

// The list shows the cars found; the typed changes of the car are stored first.
void CarDetailWindow::search(const QString& text)
{
    if (m_car.isEditing() && (!checkNumbers(true).isEmpty() || !checkLengths(true).isEmpty()))
        return;
    if (!m_filter.detailSearch(text))
        ui::showError(this, m_filter.lastError());
}

} // namespace cars
