#pragma once
// The login window `loginForm`: the main window is reached only through it.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class AppData;
class QueryModel;
}

namespace shell {

class TloginForm : public QDialog {
    Q_OBJECT
public:
    explicit TloginForm(data::AppData& app, QWidget* parent = nullptr);

    // Shows the window modally; true after a successful login, false when the user quit.
    bool run();

    QLineEdit* UID = nullptr;
    QComboBox* SUID = nullptr;
    QLineEdit* upass = nullptr;
    QPushButton* dlbtn = nullptr;
    QPushButton* BitBtn2 = nullptr;

public slots:
    void dlbtnClick();
    void BitBtn2Click();
    void SUIDClick(int index);
    void FormActivate();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void reject() override; // Esc or the window manager's close acts as 退出

private:
    data::AppData& m_app;
    data::QueryModel* m_users;
    bool m_signedIn = false;
};

} // namespace shell
