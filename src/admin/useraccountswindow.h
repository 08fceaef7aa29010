#pragma once
// The user accounts window "增加用户、设置权限、密码": the accounts by name and right,
// the boxes of the current account, and add / edit / save / delete. Passwords are
// never shown: a stored one shows as a fixed mask, and only a typed one is stored,
// as its hash.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace data {
class Query;
class UserStore;
} // namespace data
namespace ui {
class Binder;
class GridSync;
class QueryModel;
} // namespace ui

namespace admin {

class UserAccountsWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserAccountsWindow(data::UserStore& users, QWidget* parent = nullptr);
    ~UserAccountsWindow() override;

    // What the password box shows for an account that has a password.
    static QString passwordMask() { return QStringLiteral("******"); }

    void addAccount(); // &A增加: a new account, not yet stored
    void editAccount(); // &E修改
    // &S保存: checks and stores the pending account; "资料已保存!" also when nothing was
    // pending. False (the reason shown, the typed values kept) when it cannot be stored.
    bool saveAccount();
    void deleteAccount(); // &D删除, after asking

    data::Query& accounts() { return *m_accounts; }
    QTableView* grid() const { return m_grid; }
    QLineEdit* userEdit() const { return m_userEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QLineEdit* jobEdit() const { return m_jobEdit; }
    QComboBox* rightCombo() const { return m_rightCombo; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* editButton() const { return m_editButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* closeButton() const { return m_closeButton; }

protected:
    void showEvent(QShowEvent* e) override;
    // &X关闭 and the window's close: with an account pending the user chooses to store
    // it (the window stays open when its checks refuse it) or to drop it.
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    // Stores the pending account after its checks (name, duplicates, the last
    // administrator) with a typed password as its hash. True when nothing is pending.
    bool storePending();
    bool hasPending() const;
    // Asks, then stores or drops the pending account. False when it stays pending.
    bool storeOrDropPending();
    bool refuse(const QString& text, QWidget* focus);
    void showPassword();
    void passwordTyped();

    data::UserStore& m_users;
    data::Query* m_accounts;
    ui::QueryModel* m_model;
    ui::Binder* m_binder;
    ui::GridSync* m_sync = nullptr;
    bool m_passwordTyped = false; // the box holds what the user typed, not the mask

    QPushButton* m_addButton;
    QPushButton* m_editButton;
    QPushButton* m_saveButton;
    QPushButton* m_deleteButton;
    QPushButton* m_closeButton;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QLineEdit* m_jobEdit;
    QComboBox* m_rightCombo;
    QLabel* m_note;
    QTableView* m_grid;
};

} // namespace admin
