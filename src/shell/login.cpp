/*
 * The login window over the shared user query `userqry`. Its drop-down lists the query's 用户
 * column, and picking a name moves the query's current record to that user. run() opens the query,
 * shows the window modally and returns whether sign-in succeeded. dlbtnClick() checks the typed
 * name and password against whatever record is current, turns an old plain-text password into a
 * hash, and stores the record's key in AppData before accepting. Esc, the window manager's close
 * and 退出 all end in BitBtn2Click(), which leaves the result false.
 */
#include "login.h"

#include "logincheck.h"
#include "password.h"

#include "data/appdata.h"
#include "data/querymodel.h"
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

// The size is in pixels, not points. The second family is used where the named one is not
// installed.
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

// CustomizeWindowHint drops the default title-bar buttons and only WindowTitleHint is added back,
// so the frame has a title but no close button.
TloginForm::TloginForm(data::AppData& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_app(app)
{
    setObjectName(u"loginForm"_s);
    setWindowTitle(u"登录"_s);
    setFixedSize(502, 317);
    setFont(pixelFont(u"华文细黑"_s, 15));

    auto* Label1 = new QLabel(u"用 户:"_s, this);
    auto* Label2 = new QLabel(u"密 码:"_s, this);
    for (auto* l : { Label1, Label2 }) {
        l->setFont(pixelFont(u"方正姚体"_s, 16));
        l->setStyleSheet(u"color: white; background: transparent;"_s);
    }
    UID = new QLineEdit(u"Admin"_s, this);
    UID->setObjectName(u"UID"_s);
    UID->setFixedWidth(105);
    SUID = new QComboBox(this);
    SUID->setObjectName(u"SUID"_s);
    SUID->setFixedWidth(23);
    SUID->setAccessibleName(u"选择用户"_s);
    SUID->setToolTip(u"选择用户"_s);
    // The drop-down reads the same query that dlbtnClick() checks, so a combo row index is a row
    // of `userqry`.
    m_users = new data::QueryModel(&app.userqry, { { u"用户"_s, u"用户"_s, 123 } }, this);
    SUID->setModel(m_users);
    SUID->view()->setMinimumWidth(123);
    // No row is selected, so the user field keeps its "Admin" text until a name is picked.
    SUID->setCurrentIndex(-1);
    upass = new QLineEdit(this);
    upass->setObjectName(u"upass"_s);
    upass->setEchoMode(QLineEdit::Password);
    upass->setFixedWidth(128);
    Label1->setBuddy(UID);
    Label2->setBuddy(upass);

    dlbtn = new QPushButton(u"&L 登录"_s, this);
    dlbtn->setObjectName(u"dlbtn"_s);
    BitBtn2 = new QPushButton(u"&X 退出"_s, this);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    for (auto* b : { dlbtn, BitBtn2 }) {
        b->setFixedSize(90, 30);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(true);
    }

    auto* Label3 = new QLabel(u" V1.8"_s, this);
    auto* Label4 = new QLabel(u"专业版"_s, this);
    for (auto* l : { Label3, Label4 }) {
        l->setFont(pixelFont(u"方正姚体"_s, 20, true, true));
        l->setStyleSheet(u"color: yellow; background: transparent;"_s);
    }
    auto* title = new QLabel(u"澄舟二手车销售管理软件"_s, this);
    title->setFont(pixelFont(u"方正姚体"_s, 26, true));
    title->setStyleSheet(u"color: white; background: transparent;"_s);

    auto* StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(new QLabel(u"澄舟软件"_s));
    StatusBar1->addWidget(new QLabel(u"初始密码为空。"_s), 1);

    // Fixed places, as on the picture the window was designed on.
    title->setGeometry(40, 28, 330, 40);
    Label3->setGeometry(370, 34, 70, 30);
    Label4->setGeometry(430, 34, 70, 30);
    Label1->setGeometry(140, 110, 60, 26);
    UID->setGeometry(205, 110, 105, 26);
    SUID->setGeometry(310, 110, 23, 26);
    Label2->setGeometry(140, 150, 60, 26);
    upass->setGeometry(205, 150, 128, 26);
    dlbtn->setGeometry(150, 205, 90, 30);
    BitBtn2->setGeometry(265, 205, 90, 30);
    // 317 - 22 = 295 puts the 22-pixel bar flush with the bottom of the 317-pixel fixed height.
    StatusBar1->setGeometry(0, 317 - 22, 502, 22);

    // The chain starts at 登录 because run() gives it the first focus; the name field is reached
    // last.
    setTabOrder(dlbtn, BitBtn2);
    setTabOrder(BitBtn2, upass);
    setTabOrder(upass, SUID);
    setTabOrder(SUID, UID);

    connect(dlbtn, &QPushButton::clicked, this, &TloginForm::dlbtnClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TloginForm::BitBtn2Click);
    // activated fires only on the user's choice, not on the setCurrentIndex(-1) calls, so clearing
    // the selection never overwrites the typed name.
    connect(SUID, &QComboBox::activated, this, &TloginForm::SUIDClick);
    // Both fields need the filter: Enter walks name, then password, then the 登录 button, and only a
    // further Enter on that auto-default button signs in.
    UID->installEventFilter(this);
    upass->installEventFilter(this);
}

bool TloginForm::run()
{
    // Reset so that a second run() which ends without signing in reports false.
    m_signedIn = false;
    FormActivate(); // the query is needed before the first paint of the drop-down
    dlbtn->setFocus();
    // Blocks until accept() from dlbtnClick() or the reject in BitBtn2Click(); each of these sets
    // `m_signedIn` first.
    exec();
    return m_signedIn;
}

void TloginForm::FormActivate()
{
    // The query is opened only when closed. On failure the error is shown but the window stays,
    // and dlbtnClick() tries again.
    if (!m_app.userqry.isOpen() && !m_app.userqry.open())
        ui::showError(this, m_app.userqry.lastError());
    // Every activation leaves no row selected, so the narrow combo shows nothing and the name
    // field's text stands.
    SUID->setCurrentIndex(-1);
}

bool TloginForm::event(QEvent* e)
{
    // Each time the window gains focus, for example back from an error box, the query is reopened
    // if it was closed.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

bool TloginForm::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Return on the main keyboard and Enter on the keypad are treated alike; other keys and
        // other objects fall through to QDialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == UID) {
                upass->setFocus();
                return true;
            }
            if (o == upass) {
                dlbtn->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TloginForm::paintEvent(QPaintEvent*)
{
    // The stretched background picture: a deep blue sky over a road.
    QPainter p(this);
    // The stops at 0.62 and 0.63 make a hard edge between sky and road. For the fixed 317-pixel
    // height, the dashed line sits at int(253.6) = 253.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(18, 58, 112));
    g.setColorAt(0.62, QColor(52, 118, 186));
    g.setColorAt(0.63, QColor(70, 78, 90));
    g.setColorAt(1, QColor(40, 44, 52));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(230, 230, 230), 3, Qt::DashLine));
    p.drawLine(0, static_cast<int>(height() * 0.8), width(), static_cast<int>(height() * 0.8));
}

void TloginForm::SUIDClick(int index)
{
    // -1 means no row was chosen.
    if (index < 0)
        return;
    // Reads the picked row by index without moving the current record.
    const QString name = m_app.userqry.value(index, u"用户"_s).toString();
    // The first record with that name becomes the current user record.
    if (!m_app.userqry.locate(u"用户"_s, name))
        m_app.userqry.moveTo(index);
    UID->setText(name);
}

void TloginForm::dlbtnClick()
{
    data::Query& q = m_app.userqry;
    // Covers a query closed since the window was shown, so the values below come from an open
    // record.
    if (!q.isOpen())
        FormActivate();
    const QVariant storedUser = q.value(u"用户"_s);
    const QVariant storedPassword = q.value(u"密码"_s);
    // checkLogin() compares the typed name with the current record's 用户, so typing a different
    // name than the selected record fails as Wrong.
    switch (checkLogin(UID->text(), upass->text(), storedUser, storedPassword)) {
    case LoginResult::EmptyUser:
        ui::warn(this, u"信息"_s, u"请先选择或者输入用户ID!"_s);
        UID->setFocus();
        return;
    case LoginResult::Wrong:
        upass->setFocus();
        ui::warn(this, u"信息"_s, u"密码不正确,请重新输入!"_s);
        return;
    case LoginResult::Ok: break;
    }
    // A password still kept in plain text (older files) is replaced by its hash now.
    const QString stored = storedPassword.toString();
    // Only a non-Null, non-empty value that is not already a hash is rewritten. The trimmed text
    // is hashed, because checkLogin() compared trimmed text.
    if (!storedPassword.isNull() && !stored.isEmpty() && !isPasswordHash(stored)) {
        const QString hash = hashPassword(trimControls(stored));
        // An empty hash changes nothing. A failed post is cancelled, so the record is left as it
        // was. Sign-in goes on in every case.
        if (!hash.isEmpty() && q.setValue(u"密码"_s, hash) && !q.post())
            q.cancel();
    }
    // The key of the current record, the one just checked, marks who is signed in.
    m_app.signedInUser = q.rowKey();
    m_app.signedIn = true;
    m_signedIn = true;
    accept();
}

void TloginForm::BitBtn2Click()
{
    m_signedIn = false;
    // Calls the base reject directly; calling this class's reject() would come back here without
    // end.
    QDialog::reject();
}

// Routes Esc and the window manager's close through 退出, so `m_signedIn` is always false for them.
void TloginForm::reject() { BitBtn2Click(); }

} // namespace shell
