#pragma once
// The login window: the main window is reached only through it. The account is
// looked up by the name typed or picked (the first of that name); a name no account
// has is refused.
#include "data/userstore.h"

#include <QDialog>
#include <QVector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shell {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(data::UserStore& users, QWidget* parent = nullptr);

    // Shows the window modally; true after a successful login, false when the user quit.
    bool run();

    void signIn();
    void quit();
    void pickUser(int index);

    QLineEdit* userEdit() const { return m_userEdit; }
    QComboBox* userCombo() const { return m_userCombo; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* signInButton() const { return m_signInButton; }
    QPushButton* quitButton() const { return m_quitButton; }

signals:
    // The account whose name and password were accepted, just before the window closes.
    void signedIn(qint64 userKey);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void reject() override; // Esc or the window manager's close acts as 退出

private:
    // Reads the accounts once per run.
    void loadUsers();
    int accountOf(const QString& typed) const;

    data::UserStore& m_users;
    QVector<data::UserRecord> m_accounts;
    bool m_loaded = false;
    bool m_signedIn = false;
    QLineEdit* m_userEdit = nullptr;
    QComboBox* m_userCombo = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QPushButton* m_signInButton = nullptr;
    QPushButton* m_quitButton = nullptr;
};

} // namespace shell
