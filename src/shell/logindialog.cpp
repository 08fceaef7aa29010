/*
 * A login window that works on a list of user records loaded from a UserStore rather than on a
 * shared query. run() loads the accounts once, fills the drop-down with their names and shows the
 * dialog modally. signIn() finds the first account whose name matches the typed text, checks it
 * with checkLogin(), and emits signedIn with that account's key before accepting. With no accounts
 * at all, the typed name is checked against an empty record. Esc, the window manager's close and
 * 退出 all end in quit(), so run() then returns false.
 */
#include "logindialog.h"

#include "logincheck.h"

#include "ui/dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace shell {
namespace {

QFont pixelFont(const QString& family, int px, bool bold = false, bool italic = false)
{
    QFont f(family);
    f.setFamilies({ family, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace

// CustomizeWindowHint with only WindowTitleHint added back gives a title bar without a close
// button.
LoginDialog::LoginDialog(data::UserStore& users, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_users(users)
{
    setObjectName(u"loginDialog"_s);
    setWindowTitle(u"登录"_s);
    setFixedSize(502, 317);
    setFont(pixelFont(u"华文细黑"_s, 15));

    auto* userLabel = new QLabel(u"用 户:"_s, this);
    auto* passwordLabel = new QLabel(u"密 码:"_s, this);
    for (auto* l : { userLabel, passwordLabel }) {
        l->setFont(pixelFont(u"方正姚体"_s, 16));
        l->setStyleSheet(u"color: white; background: transparent;"_s);
    }
    m_userEdit = new QLineEdit(u"Admin"_s, this);
    m_userEdit->setObjectName(u"userEdit"_s);
    m_userEdit->setFixedWidth(105);
    m_userCombo = new QComboBox(this);
    m_userCombo->setObjectName(u"userCombo"_s);
    m_userCombo->setFixedWidth(23);
    m_userCombo->setAccessibleName(u"选择用户"_s);
    m_userCombo->setToolTip(u"选择用户"_s);
    // The combo stays empty until loadUsers() fills it.
    m_userCombo->view()->setMinimumWidth(123);
    m_userCombo->setCurrentIndex(-1);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(u"passwordEdit"_s);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setFixedWidth(128);
    userLabel->setBuddy(m_userEdit);
    passwordLabel->setBuddy(m_passwordEdit);

    m_signInButton = new QPushButton(u"&L 登录"_s, this);
    m_signInButton->setObjectName(u"signInButton"_s);
    m_quitButton = new QPushButton(u"&X 退出"_s, this);
    m_quitButton->setObjectName(u"quitButton"_s);
    for (auto* b : { m_signInButton, m_quitButton }) {
        b->setFixedSize(90, 30);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(true);
    }

    auto* versionLabel = new QLabel(u" V1.8"_s, this);
    auto* editionLabel = new QLabel(u"专业版"_s, this);
    for (auto* l : { versionLabel, editionLabel }) {
        l->setFont(pixelFont(u"方正姚体"_s, 20, true, true));
        l->setStyleSheet(u"color: yellow; background: transparent;"_s);
    }
    auto* title = new QLabel(u"澄舟二手车销售管理软件"_s, this);
    title->setFont(pixelFont(u"方正姚体"_s, 26, true));
    title->setStyleSheet(u"color: white; background: transparent;"_s);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(u"澄舟软件"_s));
    status->addWidget(new QLabel(u"初始密码为空。"_s), 1);

    // Fixed places, as on the picture the window was designed on.
    title->setGeometry(40, 28, 330, 40);
    versionLabel->setGeometry(370, 34, 70, 30);
    editionLabel->setGeometry(430, 34, 70, 30);
    userLabel->setGeometry(140, 110, 60, 26);
    m_userEdit->setGeometry(205, 110, 105, 26);
    m_userCombo->setGeometry(310, 110, 23, 26);
    passwordLabel->setGeometry(140, 150, 60, 26);
    m_passwordEdit->setGeometry(205, 150, 128, 26);
    m_signInButton->setGeometry(150, 205, 90, 30);
    m_quitButton->setGeometry(265, 205, 90, 30);
    // 317 - 22 = 295 puts the 22-pixel bar flush with the bottom of the fixed height.
    status->setGeometry(0, 317 - 22, 502, 22);

    setTabOrder(m_signInButton, m_quitButton);
    setTabOrder(m_quitButton, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_userCombo);
    setTabOrder(m_userCombo, m_userEdit);

    connect(m_signInButton, &QPushButton::clicked, this, &LoginDialog::signIn);
    connect(m_quitButton, &QPushButton::clicked, this, &LoginDialog::quit);
    // activated fires only on the user's choice, not when loadUsers() clears the selection.
    connect(m_userCombo, &QComboBox::activated, this, &LoginDialog::pickUser);
    m_userEdit->installEventFilter(this);
    m_passwordEdit->installEventFilter(this);
}

bool LoginDialog::run()
{
    // Reset so a run() that ends without signing in reports false.
    m_signedIn = false;
    loadUsers(); // the list is needed before the first paint of the drop-down
    m_signInButton->setFocus();
    exec();
    return m_signedIn;
}

void LoginDialog::loadUsers()
{
    // The store is read at most once per dialog. After a failure `m_loaded` stays false, so
    // signIn() or the next run() tries again.
    if (!m_loaded) {
        const auto users = m_users.all();
        // all() gives nothing on failure; the reason is in lastError().
        if (!users) {
            ui::showError(this, m_users.lastError());
        } else {
            m_loaded = true;
            // Combo rows are added in `m_accounts` order, so a combo index is an account index;
            // pickUser() relies on this.
            m_accounts = *users;
            QStringList names;
            for (const auto& u : std::as_const(m_accounts))
                names << u.name;
            // Cleared first so the names are not added twice.
            m_userCombo->clear();
            m_userCombo->addItems(names);
        }
    }
    // Runs on every call, loaded or not, so each activation shows no selection.
    m_userCombo->setCurrentIndex(-1);
}

bool LoginDialog::event(QEvent* e)
{
    // Only after a successful load: activation then just clears the selection. A failed load is
    // retried by signIn() or run(), not on every activation.
    if (e->type() == QEvent::WindowActivate && m_loaded)
        loadUsers();
    return QDialog::event(e);
}

bool LoginDialog::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == m_userEdit) {
                m_passwordEdit->setFocus();
                return true;
            }
            if (o == m_passwordEdit) {
                m_signInButton->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void LoginDialog::paintEvent(QPaintEvent*)
{
    // The stretched background picture: a deep blue sky over a road.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(18, 58, 112));
    g.setColorAt(0.62, QColor(52, 118, 186));
    g.setColorAt(0.63, QColor(70, 78, 90));
    g.setColorAt(1, QColor(40, 44, 52));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(230, 230, 230), 3, Qt::DashLine));
    p.drawLine(0, static_cast<int>(height() * 0.8), width(), static_cast<int>(height() * 0.8));
}

void LoginDialog::pickUser(int index)
{
    // -1 (no choice) and any index past the loaded accounts are ignored.
    if (index < 0 || index >= m_accounts.size())
        return;
    // Only the name is copied. signIn() finds the account again by name, so picking and typing
    // behave alike, and the first of two matching names wins.
    m_userEdit->setText(m_accounts[index].name);
}

// The account of the typed (or picked) name: the first of that name, compared as
// sign-in compares names; -1 when no account has it.
int LoginDialog::accountOf(const QString& typed) const
{
    // A linear scan; the earliest match is returned.
    for (int i = 0; i < m_accounts.size(); ++i)
        if (data::sameUserName(m_accounts[i].name, typed))
            return i;
    return -1;
}

void LoginDialog::signIn()
{
    // Gives a failed load one more try before checking.
    if (!m_loaded)
        loadUsers();
    const QString typed = m_userEdit->text();
    const int at = typed.isEmpty() ? -1 : accountOf(typed);
    // With no account at all there is nobody to check against: any name signs in,
    // with no right (the user table of a file emptied outside the program).
    const bool noAccounts = m_loaded && m_accounts.isEmpty();
    const data::UserRecord none;
    const data::UserRecord& user = at >= 0 ? m_accounts[at] : none;
    // Starting at Wrong means a non-empty name that matches no account fails without checkLogin().
    // For example, with accounts {Admin}, typing "Bob" gives at = -1 and noAccounts false, so the
    // password message is shown.
    LoginResult result = LoginResult::Wrong;
    if (typed.isEmpty())
        result = LoginResult::EmptyUser;
    else if (at >= 0 || noAccounts)
        result = checkLogin(typed, m_passwordEdit->text(), at >= 0 ? QVariant(user.name) : QVariant(), user.password);
    switch (result) {
    case LoginResult::EmptyUser:
        ui::warn(this, u"信息"_s, u"请先选择或者输入用户ID!"_s);
        m_userEdit->setFocus();
        return;
    case LoginResult::Wrong:
        m_passwordEdit->setFocus();
        ui::warn(this, u"信息"_s, u"密码不正确,请重新输入!"_s);
        return;
    case LoginResult::Ok:
        break;
    }
    m_signedIn = true;
    // Emitted before accept(), while exec() is still running; with no accounts this is the empty
    // record's key.
    emit signedIn(user.key);
    accept();
}

void LoginDialog::quit()
{
    m_signedIn = false;
    // The base reject ends exec(); calling reject() here would loop back through the override.
    QDialog::reject();
}

void LoginDialog::reject()
{
    // Esc and the window manager's close act as 退出.
    quit();
}

} // namespace shell
