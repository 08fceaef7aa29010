/*
 * Lists the accounts read by the user store's accounts statement in a grid, and edits the current
 * one through boxes bound to its name, job and right columns; the password box is handled by hand.
 * Moving in the grid, adding, saving and closing all go through storePending. It checks that the
 * name is non-empty and unique and that one 管理 account is kept, hashes a typed password, and
 * saves. The password box shows a fixed mask for a stored password, and m_passwordTyped records
 * whether it now holds the user's own text. Only then is the password column written, and
 * showPassword resets that state whenever a row loads or a save succeeds.
 */
#include "useraccountswindow.h"

#include "data/password.h"
#include "data/query.h"
#include "data/userstore.h"
#include "ui/binder.h"
#include "ui/dialogs.h"
#include "ui/gridsync.h"
#include "ui/querymodel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {
namespace {

// These are the column names of the accounts query. kAdmin is also the first item of the right
// combo and the value that both last-administrator checks compare against, so they must keep the
// same text.
const QString kName = u"用户"_s;
const QString kPassword = u"密码"_s;
const QString kRight = u"权限"_s;
const QString kAdmin = u"管理"_s;

} // namespace

// buildUi hands m_accounts to the grid model, so the query exists first. The binder and grid sync
// come after buildUi because they need the boxes and the grid.
UserAccountsWindow::UserAccountsWindow(data::UserStore& users, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_users(users)
    , m_accounts(new data::Query(&users.connection(), this))
{
    setObjectName(u"userAccountsWindow"_s);
    setWindowTitle(u"增加用户、设置权限、密码"_s);
    m_accounts->setSql(users.accountsStatement());
    buildUi();

    m_binder = new ui::Binder(m_accounts, this);
    m_binder->bind(m_userEdit, kName);
    m_binder->bind(m_jobEdit, u"职务"_s);
    m_binder->bind(m_rightCombo, kRight);
    // The password box is not bound: it shows a mask, and only typing counts.
    connect(m_binder, &ui::Binder::loaded, this, &UserAccountsWindow::showPassword);
    // textEdited fires only on user edits, not on setText, so the mask that showPassword puts in
    // never counts as typed.
    connect(m_passwordEdit, &QLineEdit::textEdited, this, &UserAccountsWindow::passwordTyped);
    // The filter empties the mask before the first changing key reaches the box.
    m_passwordEdit->installEventFilter(this);

    m_sync = new ui::GridSync(m_grid, m_accounts, this);
    // A click on another account stores the one being edited first, with its checks.
    m_sync->setBeforeMove([this] { return storePending(); });

    connect(m_addButton, &QPushButton::clicked, this, &UserAccountsWindow::addAccount);
    connect(m_editButton, &QPushButton::clicked, this, &UserAccountsWindow::editAccount);
    connect(m_saveButton, &QPushButton::clicked, this, &UserAccountsWindow::saveAccount);
    connect(m_deleteButton, &QPushButton::clicked, this, &UserAccountsWindow::deleteAccount);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

UserAccountsWindow::~UserAccountsWindow() = default;

void UserAccountsWindow::buildUi()
{
    QFont f(u"新宋体"_s);
    f.setFamilies({ u"新宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    resize(505, 361);

    const auto button = [this](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFixedSize(75, 25);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        return b;
    };
    m_addButton = button(u"&A增加"_s, u"addButton"_s);
    m_editButton = button(u"&E修改"_s, u"editButton"_s);
    m_saveButton = button(u"&S保存"_s, u"saveButton"_s);
    m_deleteButton = button(u"&D删除"_s, u"deleteButton"_s);
    m_closeButton = button(u"&X关闭"_s, u"closeButton"_s);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    for (auto* b : { m_addButton, m_editButton, m_saveButton, m_deleteButton, m_closeButton })
        strip->addWidget(b);
    strip->addStretch(1);

    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName(u"userEdit"_s);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(u"passwordEdit"_s);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_jobEdit = new QLineEdit(this);
    m_jobEdit->setObjectName(u"jobEdit"_s);
    m_rightCombo = new QComboBox(this);
    m_rightCombo->setObjectName(u"rightCombo"_s);
    m_rightCombo->setEditable(true);
    // The trailing empty item lets the right be left blank. Index -1 keeps the box empty until a
    // row loads, and NoInsert keeps typed text out of the item list.
    m_rightCombo->addItems({ kAdmin, u"财务"_s, u"操作"_s, QString() });
    m_rightCombo->setCurrentIndex(-1);
    m_rightCombo->setInsertPolicy(QComboBox::NoInsert);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(6);
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    form->addWidget(label(u"用户："_s, m_userEdit), 0, 0);
    form->addWidget(m_userEdit, 0, 1);
    form->addWidget(label(u"密码"_s, m_passwordEdit), 0, 2);
    form->addWidget(m_passwordEdit, 0, 3);
    form->addWidget(label(u"职务："_s, m_jobEdit), 1, 0);
    form->addWidget(m_jobEdit, 1, 1);
    form->addWidget(label(u"权限："_s, m_rightCombo), 1, 2);
    form->addWidget(m_rightCombo, 1, 3);
    m_note = new QLabel(u"(管理权限可以操作所有功能)"_s, this);
    m_note->setObjectName(u"note"_s);
    m_note->setStyleSheet(u"color: red;"_s);
    form->addWidget(m_note, 2, 1, 1, 3);

    m_model = new ui::QueryModel(
        m_accounts, { { kName, kName, 120 }, { u"职务"_s, u"职务"_s, 100 }, { kRight, kRight, 100 } }, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"grid"_s);
    m_grid->setModel(m_model);
    m_grid->setAccessibleName(u"用户列表"_s);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Row height is the font's line height plus 8 pixels, so rows follow the window font set
    // above.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    // Widths come from the model's column list in column order, here 120, 100 and 100 pixels.
    const auto& cols = m_model->gridColumns();
    for (int i = 0; i < cols.size(); ++i)
        m_grid->setColumnWidth(i, cols[i].width);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(strip);
    layout->addLayout(form);
    layout->addWidget(m_grid, 1);
    layout->addWidget(status);
}

// Each showing lists the accounts afresh, standing on the first; an account being
// edited keeps its changes instead.
void UserAccountsWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous shows, such as restoring a minimized window, come from the window system and
    // leave the list as it is. An account being edited is never reopened under the user.
    if (e->spontaneous() || m_accounts->isEditing())
        return;
    if (!m_accounts->reopen())
        ui::showError(this, m_accounts->lastError());
    // The grid's selection is lined up with the query even when the reopen failed.
    m_sync->syncGrid();
}

void UserAccountsWindow::closeEvent(QCloseEvent* e)
{
    // Ignoring the event keeps the window open on an account its checks refused.
    if (storeOrDropPending())
        QWidget::closeEvent(e);
    else
        e->ignore();
}

bool UserAccountsWindow::hasPending() const
{
    const data::Query& q = *m_accounts;
    // A closed query, or one not editing, has nothing pending.
    if (!q.isOpen() || !q.isEditing())
        return false;
    // A new row with nothing in it counts only once a non-empty password was typed. Otherwise it
    // is dropped without asking.
    if (q.isBlankNewRow())
        return m_passwordTyped && !m_passwordEdit->text().isEmpty();
    // An inserted row, a changed field or a touched password box counts as pending.
    return q.state() == data::Query::Insert || q.isModified() || m_passwordTyped;
}

// A refused account neither stays pending in a closed window nor shows in the grid
// as if it were stored: it is stored now, or dropped.
bool UserAccountsWindow::storeOrDropPending()
{
    if (!hasPending())
        return storePending(); // drops a new account nothing was put into
    if (ui::dialogs().ask(this, u"信息"_s, u"用户资料已修改，是否保存？"_s, ui::Icon::Question))
        return storePending(); // refused: the window stays on the account
    // cancel discards the edits, and showPassword puts back the stored row's mask and clears
    // m_passwordTyped.
    m_accounts->cancel();
    showPassword();
    return true;
}

bool UserAccountsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The mask is no text of the user's: the first key that changes the box starts
    // from an empty box, wherever the cursor stands.
    if (watched == m_passwordEdit && !m_passwordTyped && m_passwordEdit->text() == passwordMask()) {
        // The select-all is queued so it runs after the line edit has handled the focus-in itself.
        // With everything selected, a typed key replaces the mask.
        if (event->type() == QEvent::FocusIn)
            QMetaObject::invokeMethod(m_passwordEdit, &QLineEdit::selectAll, Qt::QueuedConnection);
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Deleting keys and Cut empty the whole box and consume the event, so the key does not
            // act again on the empty box. passwordTyped is called by hand because clear() emits no
            // textEdited.
            if (ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete || ke->matches(QKeySequence::Cut)) {
                m_passwordEdit->clear();
                passwordTyped(); // an emptied box: no password
                return true;
            }
            // A printable character without Ctrl or Alt, or a Paste, clears the box and is passed
            // on. For example, typing "a" over the mask leaves "a", and textEdited then calls
            // passwordTyped.
            const bool typesText = !ke->text().isEmpty() && ke->text().at(0).isPrint()
                && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
            if (typesText || ke->matches(QKeySequence::Paste))
                m_passwordEdit->clear(); // the key then types into the empty box
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UserAccountsWindow::showPassword()
{
    const QVariant stored = m_accounts->isOpen() ? m_accounts->value(kPassword) : QVariant();
    // A null or empty stored value leaves the box empty. Anything else shows the mask, never the
    // stored hash.
    m_passwordEdit->setText(stored.isNull() || stored.toString().isEmpty() ? QString() : passwordMask());
    m_passwordTyped = false;
}

void UserAccountsWindow::passwordTyped()
{
    if (!m_passwordTyped) {
        m_passwordTyped = true;
        // An edit that reached the box another way (a drop, the context menu's paste)
        // keeps only what it brought.
        QString t = m_passwordEdit->text();
        // A drop of "abc" at the end of the mask gives "******abc", which becomes "abc". The bare
        // mask is left alone.
        const qsizetype at = t.indexOf(passwordMask());
        if (at >= 0 && t != passwordMask()) {
            t.remove(at, passwordMask().size());
            m_passwordEdit->setText(t);
        }
    }
    // A password edit alone puts the query into edit mode, so the change is pending even when no
    // bound box changed.
    if (m_accounts->isOpen() && !m_accounts->isEditing() && !m_accounts->edit())
        ui::showError(this, m_accounts->lastError());
}

// It always returns false, so each check can return refuse(...) as its own failure.
bool UserAccountsWindow::refuse(const QString& text, QWidget* focus)
{
    ui::warn(this, u"信息"_s, text);
    if (focus)
        focus->setFocus();
    return false;
}

bool UserAccountsWindow::storePending()
{
    data::Query& q = *m_accounts;
    if (!q.isOpen() || !q.isEditing())
        return true;
    // This follows the same blank-row rule as hasPending.
    if (q.isBlankNewRow() && (!m_passwordTyped || m_passwordEdit->text().isEmpty())) {
        q.cancel(); // a new account nothing was put into is dropped
        return true;
    }
    // The name must sign in to this account alone.
    const QString name = data::trimControls(q.value(kName).toString());
    // Control characters are trimmed before the test, so a name made only of them is refused.
    if (name.isEmpty())
        return refuse(u"用户名不能为空，请输入用户名。"_s, m_userEdit);
    // With key 0 the own-record branch never fires, so the name is compared with every stored
    // account.
    const qint64 key = q.rowKey();
    const auto users = m_users.all();
    if (!users) {
        ui::showError(this, m_users.lastError());
        return false;
    }
    QString storedRight;
    for (const data::UserRecord& u : *users) {
        // The account's own stored record is left out of the name test and supplies its right as
        // stored, before this edit.
        if (u.key == key && key != 0)
            storedRight = u.right;
        else if (data::sameUserName(u.name, name))
            return refuse(
                u"已经有名为“%1”的用户了，同名的用户不能分别登录，请换一个用户名。"_s.arg(u.name), m_userEdit);
    }
    // Nobody may lose the administration: the last "管理" account keeps its right.
    if (key != 0 && storedRight == kAdmin && q.value(kRight).toString() != kAdmin) {
        // Only a stored 管理 account moving to another right is checked. A count of 0 refuses the
        // change, and a failed count stops the save as well.
        const auto others = m_users.adminCount(key);
        if (!others) {
            ui::showError(this, m_users.lastError());
            return false;
        }
        if (*others == 0)
            return refuse(
                u"至少要保留一个管理权限的用户!这是最后一个有“管理”权限的用户，不能改成别的权限。"_s, m_rightCombo);
    }
    if (m_passwordTyped) {
        // Sign-in compares the typed text without its outer blanks: so is it hashed.
        // An empty box means no password.
        const QString typed = data::trimControls(m_passwordEdit->text());
        QVariant stored;
        if (!typed.isEmpty()) {
            stored = data::hashPassword(typed);
            // An empty hash is treated as a failure rather than stored, since an empty value would
            // read back as no password.
            if (stored.toString().isEmpty()) {
                ui::showError(this, u"无法加密保存密码。"_s);
                return false;
            }
        }
        // A null value, from an emptied box, clears the stored password.
        if (!q.setValue(kPassword, stored)) {
            ui::showError(this, q.lastError());
            return false;
        }
    }
    if (!q.save()) {
        // The typed values stay unless the user reads the account again (the boxes then
        // show what is stored, the password box its mask).
        ui::tellNotStored(this, q, u"要重新读取这个用户现在的资料吗？"_s);
        return false;
    }
    // After a successful save, the box shows the mask for what is now stored.
    showPassword();
    return true;
}

void UserAccountsWindow::addAccount()
{
    // The pending account must be stored or dropped before a new row is appended.
    if (!storePending())
        return;
    // The query is opened first when it is closed, for example after a failed reopen.
    if ((!m_accounts->isOpen() && !m_accounts->open()) || !m_accounts->append()) {
        ui::showError(this, m_accounts->lastError());
        return;
    }
    m_userEdit->setFocus();
}

void UserAccountsWindow::editAccount()
{
    if (!m_accounts->edit()) {
        ui::showError(this, m_accounts->lastError());
        return;
    }
    m_userEdit->setFocus();
}

bool UserAccountsWindow::saveAccount()
{
    if (!storePending())
        return false;
    // This message also shows when nothing was pending.
    ui::dialogs().message(this, u"信息"_s, u"资料已保存!"_s, ui::Icon::None);
    return true;
}

void UserAccountsWindow::deleteAccount()
{
    if (!ui::dialogs().ask(this, u"信息"_s, u"您是否真的要删除这笔用户记录吗?"_s, ui::Icon::Question))
        return;
    data::Query& q = *m_accounts;
    const qint64 key = q.rowKey();
    // The last-administrator check runs only for a stored row of an open, non-empty query. An
    // inserted row or key 0 goes straight to remove.
    if (q.isOpen() && q.state() != data::Query::Insert && key != 0 && q.rowCount() > 0) {
        const auto user = m_users.byKey(key);
        if (user && user->right == kAdmin) {
            // A count of 0 for this key refuses the delete, and a failed count stops it as well.
            const auto others = m_users.adminCount(key);
            if (!others) {
                ui::showError(this, m_users.lastError());
                return;
            }
            if (*others == 0) {
                refuse(u"至少要保留一个管理权限的用户!这是最后一个有“管理”权限的用户，不能删除。"_s, nullptr);
                return;
            }
        }
    }
    // A failed remove shows the query's error and leaves the row in place.
    if (!q.remove())
        ui::showError(this, q.lastError());
}

} // namespace admin
