/*
 * A dialog that edits the shop details held by a SettingsStore. load() reads them into the five
 * boxes and m_logo and keeps the same values in m_stored. shownDetails() rebuilds a ShopDetails
 * from the boxes and m_logo, and isModified() compares it with m_stored. chooseLogo() and
 * removeLogo() change the logo only in memory until store() writes everything and updates
 * m_stored. reject(), reached by the close button, Esc or the title bar, first asks about unsaved
 * changes.
 */
#include "shopdetailswindow.h"

#include "ui/dialogs.h"
#include "ui/picture.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// The columns of the settings row are text(255).
constexpr int kTextLength = 255;

// The caption of this window's message boxes.
const QString kCaption = u"信息"_s;

} // namespace

ShopDetailsWindow::ShopDetailsWindow(data::SettingsStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(u"shopDetailsWindow"_s);
    setWindowTitle(u"公司信息"_s);
    setModal(true);
    buildUi();
    connect(m_chooseLogoButton, &QPushButton::clicked, this, &ShopDetailsWindow::chooseLogo);
    connect(m_removeLogoButton, &QPushButton::clicked, this, &ShopDetailsWindow::removeLogo);
    connect(m_saveButton, &QPushButton::clicked, this, &ShopDetailsWindow::saveDetails);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void ShopDetailsWindow::buildUi()
{
    QFont f(u"宋体"_s);
    f.setFamilies({ u"宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);

    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setHorizontalSpacing(8);
    m_form->setVerticalSpacing(8);
    // Each edit is limited to the column's 255 characters. Its label is its buddy, so the label's
    // &-letter moves the focus to it.
    const auto row = [this](const QString& label, const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setMaxLength(kTextLength);
        edit->setMinimumWidth(440);
        auto* l = new QLabel(label, this);
        l->setBuddy(edit);
        m_form->addRow(l, edit);
        return edit;
    };
    m_nameEdit = row(u"中文名称(&N)："_s, u"nameEdit"_s);
    m_addressEdit = row(u"公司地址(&A)："_s, u"addressEdit"_s);
    m_phoneEdit = row(u"公司电话(&T)："_s, u"phoneEdit"_s);
    m_contactEdit = row(u"联系人(&C)："_s, u"contactEdit"_s);
    m_mobileEdit = row(u"手机(&M)："_s, u"mobileEdit"_s);

    // The logo, scaled into its box, with its two buttons beside it.
    m_logoView = new QLabel(this);
    m_logoView->setObjectName(u"logoView"_s);
    // Four pixels larger than logoBox(), leaving room for the frame around the picture.
    m_logoView->setFixedSize(logoBox() + QSize(4, 4));
    m_logoView->setAlignment(Qt::AlignCenter);
    m_logoView->setFrameShape(QFrame::StyledPanel);
    m_logoView->setAccessibleName(u"公司图标"_s);
    m_chooseLogoButton = new QPushButton(u"选择图片(&P)…"_s, this);
    m_chooseLogoButton->setObjectName(u"chooseLogoButton"_s);
    m_removeLogoButton = new QPushButton(u"删除图片(&D)"_s, this);
    m_removeLogoButton->setObjectName(u"removeLogoButton"_s);
    auto* logoButtons = new QVBoxLayout;
    logoButtons->addWidget(m_chooseLogoButton);
    logoButtons->addWidget(m_removeLogoButton);
    logoButtons->addStretch(1);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_logoView);
    logoRow->addLayout(logoButtons);
    logoRow->addStretch(1);
    auto* logoLabel = new QLabel(u"公司图标："_s, this);
    logoLabel->setBuddy(m_chooseLogoButton);
    m_form->addRow(logoLabel, logoRow);

    m_saveButton = new QPushButton(u"保存&S"_s, this);
    m_saveButton->setObjectName(u"saveButton"_s);
    m_closeButton = new QPushButton(u"关闭&X"_s, this);
    m_closeButton->setObjectName(u"closeButton"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // No button is auto-default, so focus on a button does not make it the default button.
    for (auto* b : { m_saveButton, m_closeButton, m_chooseLogoButton, m_removeLogoButton }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
    }
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->setSpacing(14);
    lay->addLayout(m_form);
    lay->addStretch(1);
    lay->addLayout(buttons);
    // Shows the "no logo" text from construction on; load() replaces it when the window is shown.
    showLogo();
}

void ShopDetailsWindow::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show, such as the window coming back from minimised, keeps what is being
    // edited; only a show by the program reloads from the store.
    if (!e->spontaneous())
        load();
}

bool ShopDetailsWindow::load()
{
    const auto shop = m_settings.shopDetails();
    // On failure the boxes keep what they showed, and m_stored is unchanged.
    if (!shop) {
        ui::showError(this, m_settings.lastError());
        return false;
    }
    // m_stored and the boxes get the same values, so isModified() is false right after a load.
    m_stored = *shop;
    m_nameEdit->setText(shop->name);
    m_addressEdit->setText(shop->address);
    m_phoneEdit->setText(shop->phone);
    m_contactEdit->setText(shop->contact);
    m_mobileEdit->setText(shop->mobile);
    // A long address shows from its beginning, not scrolled to its end.
    for (QLineEdit* e : { m_nameEdit, m_addressEdit, m_phoneEdit, m_contactEdit, m_mobileEdit })
        e->setCursorPosition(0);
    m_logo = shop->logo;
    showLogo();
    return true;
}

data::ShopDetails ShopDetailsWindow::shownDetails() const
{
    return { m_nameEdit->text(), m_addressEdit->text(), m_phoneEdit->text(), m_contactEdit->text(),
        m_mobileEdit->text(), m_logo };
}

void ShopDetailsWindow::showLogo()
{
    // Remove is enabled only while there is a logo.
    m_removeLogoButton->setEnabled(!m_logo.isEmpty());
    if (m_logo.isEmpty()) {
        m_logoView->setPixmap({});
        m_logoView->setText(u"（无图标）"_s);
        return;
    }
    QString why;
    // The bytes are decoded to fit logoBox(); a null image means why holds the reason. m_logo
    // stays as it is, so it is saved back unchanged.
    const QImage img = ui::decodeFitted(m_logo, logoBox(), true, &why);
    if (img.isNull()) { // stored by another program, perhaps: said, and kept
        m_logoView->setPixmap({});
        m_logoView->setText(why);
        return;
    }
    m_logoView->setText({});
    m_logoView->setPixmap(QPixmap::fromImage(img));
}

bool ShopDetailsWindow::chooseLogo()
{
    const QString file = ui::dialogs().getOpenFileName(
        this, u"选择公司图标"_s, {}, u"图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff);;所有文件 (*)"_s);
    if (file.isEmpty())
        return false;
    QByteArray bytes;
    QString why;
    // A file is only taken when it reads whole and decodes as a picture.
    if (!ui::readPictureFile(file, &bytes, &why) || ui::decodeFitted(bytes, logoBox(), true, &why).isNull()) {
        ui::warn(this, u"提示信息"_s, u"“%1”不能作为公司图标：%2"_s.arg(QDir::toNativeSeparators(file), why));
        return false;
    }
    m_logo = bytes;
    showLogo();
    return true;
}

void ShopDetailsWindow::removeLogo()
{
    // Only in memory; the store drops the logo when the details are next saved.
    m_logo.clear();
    showLogo();
}

bool ShopDetailsWindow::store()
{
    const data::ShopDetails shop = shownDetails();
    if (!m_settings.setShopDetails(shop)) {
        ui::showError(this, m_settings.lastError());
        return false;
    }
    // m_stored follows only a successful store, so a failed save leaves the window modified.
    m_stored = shop;
    return true;
}

bool ShopDetailsWindow::saveDetails()
{
    if (!store())
        return false;
    ui::dialogs().message(this, kCaption, u"资料已保存!"_s, ui::Icon::None);
    return true;
}

bool ShopDetailsWindow::storeOrDropPending()
{
    // With nothing changed, the close goes ahead without asking.
    if (!isModified())
        return true;
    // If store() fails, false keeps reject() from closing the window.
    if (ui::dialogs().ask(this, kCaption, u"公司信息已修改，是否保存？"_s, ui::Icon::Question))
        return store();
    // After load(), m_stored again matches the boxes, so the next close does not ask.
    load(); // dropped: the boxes show what is stored
    return true;
}

void ShopDetailsWindow::reject()
{
    // QDialog::reject() is reached only once the changes are stored or dropped.
    if (storeOrDropPending())
        QDialog::reject();
}

} // namespace admin
