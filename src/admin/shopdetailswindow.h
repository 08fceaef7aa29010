#pragma once
// The window "公司信息": the shop's own details that printouts and the papers of a
// sale carry (name, address, telephone, contact, mobile) and its logo, a picture
// chosen from a file. They live in the settings row; the on-sale setting of that
// row is left as it is. Only the right "管理" opens it (from 基础资料).
#include "data/settingsstore.h"

#include <QDialog>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace admin {

class ShopDetailsWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShopDetailsWindow(data::SettingsStore& settings, QWidget* parent = nullptr);

    // Reads the stored details into the boxes; false (the error shown) when they
    // cannot be read. Done each time the window is shown.
    bool load();
    // The details as the boxes hold them now.
    data::ShopDetails shownDetails() const;
    // Something typed or chosen differs from what is stored.
    bool isModified() const { return shownDetails() != m_stored; }

    // 选择图片: the file chooser, then the file checked and shown as the logo.
    // False (the reason shown, the logo as it was) when the file is no picture.
    bool chooseLogo();
    void removeLogo(); // 删除图片
    // 保存: stores the details; "资料已保存!" when done, the error when not.
    bool saveDetails();

    // How large the logo is shown at most (it keeps its proportions).
    static QSize logoBox() { return { 240, 120 }; }

    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* addressEdit() const { return m_addressEdit; }
    QLineEdit* phoneEdit() const { return m_phoneEdit; }
    QLineEdit* contactEdit() const { return m_contactEdit; }
    QLineEdit* mobileEdit() const { return m_mobileEdit; }
    QLabel* logoView() const { return m_logoView; }
    QPushButton* chooseLogoButton() const { return m_chooseLogoButton; }
    QPushButton* removeLogoButton() const { return m_removeLogoButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    // The rows of the window, label and field each; more rows go at its end.
    QFormLayout* form() const { return m_form; }

protected:
    void showEvent(QShowEvent* e) override;
    // 关闭, Esc and the window's close: with changes pending, asks whether to store
    // them; Yes stores them (the window stays open when that fails), No drops them.
    void reject() override;

private:
    void buildUi();
    void showLogo();
    bool store(); // saveDetails() without its message
    bool storeOrDropPending(); // false when the changes stay pending

    data::SettingsStore& m_settings;
    data::ShopDetails m_stored; // as last read or stored
    QByteArray m_logo; // the logo as shown, the chosen file's bytes unchanged

    QFormLayout* m_form = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_phoneEdit = nullptr;
    QLineEdit* m_contactEdit = nullptr;
    QLineEdit* m_mobileEdit = nullptr;
    QLabel* m_logoView = nullptr;
    QPushButton* m_chooseLogoButton = nullptr;
    QPushButton* m_removeLogoButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace admin
