// The user accounts window: its layout, accounts added and edited through the boxes,
// passwords kept only as hashes, the checks before storing and deleting, the moves
// that store the pending account, and what showing the window again does.
#include "admin/useraccountswindow.h"
#include "data/password.h"
#include "data/userstore.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

// Known fault, kept visible: only an edit that starts with the whole mask selected or
// types after its end replaces it. Typed before the mask ("abc******") or begun with a
// Backspace at its end ("*****", "*****abc"), the stars are stored as password.

namespace {

// The refusal texts are shared by the data rows and the checks, and they are compared word for
// word.
const QString kNameRequired = u"用户名不能为空，请输入用户名。"_s;
const QString kLastAdminRight = u"至少要保留一个管理权限的用户!这是最后一个有“管理”权限的用户，不能改成别的权限。"_s;
const QString kLastAdminDelete = u"至少要保留一个管理权限的用户!这是最后一个有“管理”权限的用户，不能删除。"_s;
const QString kDeleteQuestion = u"您是否真的要删除这笔用户记录吗?"_s;

// Takes the name as the existing account stores it, not as typed. Typing "aDMIN" gives a message
// naming "Admin".
QString duplicateText(const QString& stored)
{
    return u"已经有名为“%1”的用户了，同名的用户不能分别登录，请换一个用户名。"_s.arg(stored);
}

} // namespace

// Every test starts from a fresh program. From the grids checked below, that program already holds
// one account, Admin, with the right 管理 and no password.
class TestUserAccounts : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    // Declared last so it is destroyed first. It uses the user store of t's program.
    std::unique_ptr<admin::UserAccountsWindow> w;

    QString tool(const QString& sql) const { return testing::sqlite3Tool(t->dbPath(), sql); }
    // Every stored account, as the file holds it.
    QString table() const
    {
        // quote() keeps NULL and '' apart and prints every change to a hash. Ordering by rowid
        // gives a fixed order, so two snapshots taken with it compare as equal text only if
        // nothing at all was stored.
        return tool(u"select quote(用户), quote(密码), quote(职务), quote(权限) from usertable order by rowid"_s);
    }
    QString storedPassword(const QString& name) const
    {
        // Prints a NULL and an empty string alike, as empty output. Checks that must tell them
        // apart use quote() instead.
        return tool(u"select 密码 from usertable where 用户 = '%1'"_s.arg(name));
    }
    QByteArray fileBytes() const
    {
        // The raw bytes of the whole database file, searched for a password's UTF-8 text to prove
        // it was never written anywhere in plain form.
        QFile f(t->dbPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool openWindow()
    {
        w = std::make_unique<admin::UserAccountsWindow>(t->app->users());
        // The tester is parented to the window, so it lives as long as the window does. Any
        // inconsistency in the grid's model during the test is reported as a test failure.
        new QAbstractItemModelTester(
            w->grid()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, w.get());
        w->show();
        w->activateWindow();
        // Waits for the window to be active, not just exposed, because the tests check which
        // widget has the focus. Callers wrap the call in QVERIFY.
        return QTest::qWaitForWindowActive(w.get());
    }

    // Names and rights down the grid, as it shows them.
    QStringList gridRows() const
    {
        const QAbstractItemModel* m = w->grid()->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + u'/' + m->index(r, 2).data().toString();
        return rows;
    }
    int rowOf(const QString& name) const
    {
        // Searches the query's rows rather than the view's. The tests treat the two as having the
        // same row numbers, as the gridRow checks show.
        data::Query& q = w->accounts();
        for (int r = 0; r < q.rowCount(); ++r)
            if (q.value(r, u"用户"_s).toString() == name)
                return r;
        // -1 when no account has that exact name; standOn fails on it.
        return -1;
    }
    // -1 when the view has no current index.
    int gridRow() const { return w->grid()->currentIndex().isValid() ? w->grid()->currentIndex().row() : -1; }

    void clickRow(int row)
    {
        QTableView* g = w->grid();
        const QRect r = g->visualRect(g->model()->index(row, 0));
        // An invalid rectangle means the row is not laid out in view, and a click would miss it.
        QVERIFY(r.isValid());
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents(); // a refused move goes back once the view is done
    }
    void standOn(const QString& name)
    {
        const int row = rowOf(name);
        QVERIFY(row >= 0);
        // Clicks only when another row is current, so standing on the current account makes no
        // move and stores nothing.
        if (w->accounts().currentRow() != row)
            clickRow(row);
        QCOMPARE(w->accounts().currentRow(), row);
    }

    // The box takes the focus, as from a click or Tab (queued work of the focus runs).
    static void focus(QWidget* box)
    {
        box->setFocus();
        // The data row "all selected on focus" depends on this: what the password box does on
        // gaining focus runs from the event queue.
        QCoreApplication::processEvents();
    }
    // Types at the cursor, key by key; control characters, which no key types into
    // a line box, arrive as an insertion (a paste).
    static void type(QLineEdit* box, const QString& text)
    {
        for (const QChar c : text) {
            // Key_unknown with the character as text makes the line edit insert it through its key
            // handling, as real typing does, so input masks and the window's reactions see a key.
            if (c.isPrint())
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
            else
                box->insert(QString(c));
        }
    }
    // What a user does to put `text` in a box: select everything, then type or erase.
    static void replaceText(QLineEdit* box, const QString& text)
    {
        focus(box);
        // Ctrl+A selects the whole text. Typing then replaces the selection, and a Backspace
        // deletes it, which is how an empty text clears the box.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            type(box, text);
    }
    // The right combo box is editable. Its line edit is where rights are typed, including the
    // empty right.
    QLineEdit* rightBox() const { return w->rightCombo()->lineEdit(); }

    int warnings() const
    {
        int n = 0;
        for (const auto& s : dialogs->shown)
            n += s.kind == u"message"_s && s.icon == ui::Icon::Warning;
        return n;
    }

private slots:
    void init()
    {
        t = std::make_unique<testing::TempProgram>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void cleanup()
    {
        w.reset();
        dialogs.reset();
        t.reset();
    }

    void windowLayout()
    {
        QVERIFY(openWindow());
        QCOMPARE(w->windowTitle(), u"增加用户、设置权限、密码"_s);
        // A fixed starting size of 505×361 pixels.
        QCOMPARE(w->size(), QSize(505, 361));

        const QList<QPair<QPushButton*, QString>> buttons { { w->addButton(), u"&A增加"_s },
            { w->editButton(), u"&E修改"_s }, { w->saveButton(), u"&S保存"_s }, { w->deleteButton(), u"&D删除"_s },
            { w->closeButton(), u"&X关闭"_s } };
        for (const auto& [button, caption] : buttons) {
            QCOMPARE(button->text(), caption);
            // Every button is 75×25 pixels.
            QCOMPARE(button->size(), QSize(75, 25));
            QVERIFY(button->isVisible());
        }

        // Each box is named by its label, for the mnemonic and for a screen reader.
        const QList<QPair<QWidget*, QString>> boxes { { w->userEdit(), u"用户"_s }, { w->passwordEdit(), u"密码"_s },
            { w->jobEdit(), u"职务"_s }, { w->rightCombo(), u"权限"_s } };
        // Takes a copy, so the label's own text is not touched. It strips full-width and ASCII
        // colons and the outer blanks, so "用户：" compares as "用户".
        const auto words = [](QString s) { return s.remove(u'：').remove(u':').trimmed(); };
        for (const auto& [box, word] : boxes) {
            QLabel* label = nullptr;
            // Finds the label whose buddy is the box. If several matched, the last one would win.
            for (auto* l : w->findChildren<QLabel*>())
                if (l->buddy() == box)
                    label = l;
            QVERIFY2(label, qPrintable(word));
            QCOMPARE(words(label->text()), word);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
            QVERIFY(a);
            QStringList labelledBy;
            // Collects the names of every label related to the box. Exactly one, the box's own
            // word, must come back.
            for (const auto& [other, relation] : a->relations(QAccessible::Label))
                labelledBy << words(other->text(QAccessible::Name));
            QCOMPARE(labelledBy, QStringList { word });
            // On Linux a combo box's name is its value; the label relation names it.
            if (qobject_cast<QLineEdit*>(box))
                QCOMPARE(words(a->text(QAccessible::Name)), word);
        }
        QCOMPARE(w->passwordEdit()->echoMode(), QLineEdit::Password);

        QStringList rights;
        for (int i = 0; i < w->rightCombo()->count(); ++i)
            rights << w->rightCombo()->itemText(i);
        // Three rights and an empty fourth entry, which is the empty right that the "given no
        // right" refusal types.
        QCOMPARE(rights, (QStringList { u"管理"_s, u"财务"_s, u"操作"_s, QString() }));
        QVERIFY(w->rightCombo()->isEditable());

        QLabel* note = nullptr;
        for (auto* l : w->findChildren<QLabel*>())
            if (l->text() == u"(管理权限可以操作所有功能)"_s)
                note = l;
        QVERIFY(note);
        QVERIFY(note->isVisible());
        // The note is drawn in red through the label's palette.
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(Qt::red));

        QTableView* g = w->grid();
        QCOMPARE(g->model()->columnCount(), 3);
        const QStringList titles { u"用户"_s, u"职务"_s, u"权限"_s };
        const QList<int> widths { 120, 100, 100 };
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(g->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            QCOMPARE(g->columnWidth(c), widths[c]);
            const QVariant align = g->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
            // The model may give no alignment for a header. In that case the header's default
            // alignment is used, and only its horizontal part is compared.
            const auto a = align.isValid() ? Qt::Alignment(align.toInt()) : g->horizontalHeader()->defaultAlignment();
            QCOMPARE(a & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        }
        // The grid's rows come from this one query, which sorts by name and then by right.
        QCOMPARE(w->accounts().lines(), QStringList { u"select * from usertable order by 用户,权限"_s });
    }

    // Equal names (letter case aside) come in the order of their rights.
    void gridListsByNameThenRight()
    {
        // Five accounts whose names differ only in letter case or not at all, added to the
        // starting Admin.
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('carol', '销售', '操作'), "
                        "('Bob', '经理', '管理'), ('bob', '会计', '财务'), ('Bob', '库管', '操作'), "
                        "('amy', '出纳', '财务')"_s));
        QVERIFY(openWindow());
        // Names are compared without regard to case, so "Admin" comes before "amy", and bob and
        // Bob form one group. Within that group the rights run 财务, 操作, 管理.
        QCOMPARE(gridRows(),
            (QStringList {
                u"Admin/管理"_s, u"amy/财务"_s, u"bob/财务"_s, u"Bob/操作"_s, u"Bob/管理"_s, u"carol/操作"_s }));
        // Row 2 is bob, whose job is 会计, so the job column follows the sorted rows.
        QCOMPARE(w->grid()->model()->index(2, 1).data().toString(), u"会计"_s);
        // After opening, the first row is current in both the query and the grid, and the boxes
        // show it.
        QCOMPARE(w->accounts().currentRow(), 0);
        QCOMPARE(gridRow(), 0);
        QCOMPARE(w->userEdit()->text(), u"Admin"_s);
    }

    // Neither a double-click, F2 nor typing edits a cell: accounts change in the boxes.
    void gridIsReadOnly()
    {
        QVERIFY(openWindow());
        const QString before = table();
        QTableView* g = w->grid();
        const QPoint at = g->visualRect(g->model()->index(0, 0)).center();
        // A double-click, F2 and a typed letter are the usual ways to open a cell editor.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F2);
        QTest::keyClick(g, Qt::Key_X);
        // Any visible child of the viewport would be a cell editor.
        for (auto* ed : g->viewport()->findChildren<QWidget*>())
            QVERIFY2(!ed->isVisible(), "an editor opened in the grid");
        // The query did not start editing either, so a move afterwards would have nothing to
        // store.
        QVERIFY(!w->accounts().isEditing());
        QCOMPARE(table(), before);
    }

    void addAccountStoresAHash()
    {
        QVERIFY(openWindow());
        // Typed with outer blanks; the password that must then be accepted has none.
        const QString typed = u" Cw-2024秘钥 "_s;
        const QString password = u"Cw-2024秘钥"_s;
        QTest::mouseClick(w->addButton(), Qt::LeftButton);
        // 增加 puts the query into the insert state, empties the boxes and puts the cursor in the
        // name box.
        QCOMPARE(w->accounts().state(), data::Query::Insert);
        QCOMPARE(w->userEdit()->text(), QString());
        QCOMPARE(w->passwordEdit()->text(), QString());
        QCOMPARE(QApplication::focusWidget(), w->userEdit());
        // Typed directly, without selecting first, because the name box is empty and already has
        // the focus.
        type(w->userEdit(), u"财务员"_s);
        replaceText(w->passwordEdit(), typed);
        replaceText(w->jobEdit(), u"出纳"_s);
        replaceText(rightBox(), u"财务"_s);
        // The right typed into the combo's line edit becomes its current text.
        QCOMPARE(w->rightCombo()->currentText(), u"财务"_s);
        QTest::mouseClick(w->saveButton(), Qt::LeftButton);

        // One dialog only, the saved notice, with no icon.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastText(), u"资料已保存!"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::None);
        QVERIFY(!w->accounts().isEditing());

        QCOMPARE(tool(u"select 用户, 职务, 权限 from usertable where 用户 = '财务员'"_s), u"财务员|出纳|财务"_s);
        const QString stored = storedPassword(u"财务员"_s);
        // The stored value is an encoded hash beginning "$argon2id$", not the typed text.
        QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
        QVERIFY(data::isPasswordHash(stored));
        QVERIFY(data::passwordMatches(stored, password)); // sign-in drops the outer blanks too
        // A different letter case and a shorter text are both rejected, so the hash covers the
        // whole password.
        QVERIFY(!data::passwordMatches(stored, u"cw-2024秘钥"_s));
        QVERIFY(!data::passwordMatches(stored, u"Cw-2024"_s));
        // The file holds the password's text nowhere.
        QVERIFY(!fileBytes().contains(password.toUtf8()));

        // After saving, the box shows the fixed mask, never the password.
        QCOMPARE(w->passwordEdit()->text(), admin::UserAccountsWindow::passwordMask());
        QCOMPARE(w->userEdit()->text(), u"财务员"_s);
    }

    // After each change the file holds no password as typed, and the box only the mask.
    void passwordKeptReplacedOrCleared_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("password"); // typed into the box; "-" = left alone, "visit" = focused only
        QTest::addColumn<QString>("outcome"); // "kept", "replaced" or "none"
        QTest::newRow("only the job") << u"主管"_s << u"-"_s << u"kept"_s;
        QTest::newRow("job, password box only visited") << u"主管"_s << u"visit"_s << u"kept"_s;
        QTest::newRow("new password") << QString() << u"Neu-Pass 77"_s << u"replaced"_s;
        QTest::newRow("new password and job") << u"主管"_s << u"另一个密码9"_s << u"replaced"_s;
        QTest::newRow("box cleared") << QString() << QString() << u"none"_s;
    }
    void passwordKeptReplacedOrCleared()
    {
        QFETCH(QString, job);
        QFETCH(QString, password);
        QFETCH(QString, outcome);
        const QString old = u"Alt-Pass 42"_s;
        // The account starts with the hash of old, as a file written by this program would hold
        // it.
        QVERIFY(t->exec(u"insert into usertable (用户, 密码, 职务, 权限) values ('会计', '%1', '记账', '财务')"_s.arg(
            data::hashPassword(old))));
        QVERIFY(openWindow());
        standOn(u"会计"_s);
        // The hash's bytes in hex, so "kept" can be checked byte for byte.
        const QString oldHex = tool(u"select hex(密码) from usertable where 用户 = '会计'"_s);
        // An account with a password shows the mask when it becomes current.
        QCOMPARE(w->passwordEdit()->text(), admin::UserAccountsWindow::passwordMask());

        if (!job.isEmpty())
            replaceText(w->jobEdit(), job);
        if (password == u"visit"_s)
            focus(w->passwordEdit());
        else if (password != u"-"_s)
            replaceText(w->passwordEdit(), password);
        // Each row leaves an edit pending, even "new password", where only the password box was
        // changed.
        QVERIFY(w->accounts().isEditing());
        QVERIFY(w->saveAccount());
        QCOMPARE(dialogs->lastText(), u"资料已保存!"_s);

        QCOMPARE(tool(u"select 职务 from usertable where 用户 = '会计'"_s), job.isEmpty() ? u"记账"_s : job);
        const QString stored = storedPassword(u"会计"_s);
        if (outcome == u"kept"_s) {
            QCOMPARE(tool(u"select hex(密码) from usertable where 用户 = '会计'"_s), oldHex);
        } else if (outcome == u"replaced"_s) {
            QVERIFY(data::isPasswordHash(stored));
            QVERIFY(data::passwordMatches(stored, password));
            QVERIFY(!data::passwordMatches(stored, old));
            QVERIFY(!fileBytes().contains(password.toUtf8()));
        } else {
            QCOMPARE(tool(u"select quote(密码) from usertable where 用户 = '会计'"_s), u"NULL"_s);
        }
        // No stored password, Admin's included, may be anything other than NULL or an argon2id
        // hash.
        QCOMPARE(
            tool(u"select count(*) from usertable where 密码 is not null and 密码 not like '$argon2id$%'"_s), u"0"_s);
        // Old's text must not be in the file, whether its hash was kept or replaced.
        QVERIFY(!fileBytes().contains(old.toUtf8()));
        // The box goes back to the mask, or stays empty when the password was cleared.
        QCOMPARE(
            w->passwordEdit()->text(), outcome == u"none"_s ? QString() : admin::UserAccountsWindow::passwordMask());
    }

    // Typing into the box replaces the mask wherever the cursor stands: the stored
    // password is what was typed, never the mask's stars with it.
    void typingReplacesTheMask_data()
    {
        QTest::addColumn<QList<int>>("keys"); // pressed after the box took the focus
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("password"); // what sign-in must then accept; Null = no password
        // A null QVariant: the account must end with no password at all.
        const QVariant none;
        QTest::newRow("all selected on focus") << QList<int> {} << u"abc"_s << QVariant(u"abc"_s);
        QTest::newRow("cursor at the end") << QList<int> { Qt::Key_End } << u"abc"_s << QVariant(u"abc"_s);
        QTest::newRow("cursor at the start") << QList<int> { Qt::Key_Home } << u"abc"_s << QVariant(u"abc"_s);
        QTest::newRow("Backspace at the end, then typing")
            << QList<int> { Qt::Key_End, Qt::Key_Backspace } << u"abc"_s << QVariant(u"abc"_s);
        // Backspace at the end with nothing typed after it leaves no password.
        QTest::newRow("Backspace alone") << QList<int> { Qt::Key_End, Qt::Key_Backspace } << QString() << none;
        // The first Backspace, with the mask still wholly selected from the focus, erases it
        // entirely.
        QTest::newRow("everything erased") << QList<int> { Qt::Key_Backspace } << QString() << none;
    }
    void typingReplacesTheMask()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, typed);
        QFETCH(QVariant, password);
        QVERIFY(t->exec(u"insert into usertable (用户, 密码, 权限) values ('会计', '%1', '财务')"_s.arg(
            data::hashPassword(u"old"_s))));
        QVERIFY(openWindow());
        standOn(u"会计"_s);
        focus(w->passwordEdit());
        // The keys run after the focus work has run, so the data rows can move the cursor off the
        // selected mask.
        for (int k : keys)
            QTest::keyClick(w->passwordEdit(), Qt::Key(k));
        type(w->passwordEdit(), typed);
        QVERIFY(w->saveAccount());

        const QString quoted = tool(u"select quote(密码) from usertable where 用户 = '会计'"_s);
        const QString stored = storedPassword(u"会计"_s);
        if (password.isNull())
            QCOMPARE(quoted, u"NULL"_s);
        else
            QVERIFY(data::passwordMatches(stored, password.toString()));
        // In every row the old password no longer signs in.
        QVERIFY(!data::passwordMatches(stored, u"old"_s));
    }

    // Files of older versions keep passwords as typed: opening one hashes them.
    void plainPasswordsAreHashedWhenOpened()
    {
        // Four ways a file can hold a password: plain text, plain text with blanks, an empty
        // string, and NULL.
        QVERIFY(t->exec(u"insert into usertable (用户, 密码, 权限) values ('amy', 'amy-pass', '财务'), "
                        "('bob', ' 秘密 123 ', '操作'), ('carol', '', '操作'), ('dave', NULL, '操作')"_s));
        const QString hashed = data::hashPassword(u"eve-pass"_s);
        QVERIFY(t->exec(u"insert into usertable (用户, 密码, 权限) values ('eve', '%1', '管理')"_s.arg(hashed)));

        // A second AppData on the same folder opens the same file. Opening it converts the plain
        // passwords.
        data::AppData again(t->dir.path());
        QCOMPARE(again.openDatabase(), data::Connection::Result::Opened);
        const QString amy = storedPassword(u"amy"_s);
        const QString bob = storedPassword(u"bob"_s);
        QVERIFY(data::isPasswordHash(amy));
        QVERIFY(data::passwordMatches(amy, u"amy-pass"_s));
        QVERIFY(!data::passwordMatches(amy, u"AMY-pass"_s));
        QVERIFY(data::isPasswordHash(bob));
        // The padded " 秘密 123 " was hashed as "秘密 123", without its outer blanks.
        QVERIFY(data::passwordMatches(bob, u"秘密 123"_s)); // as sign-in compares: outer blanks dropped
        // Sorted by name these rows are Admin, carol and dave. The empty string stays '' and the
        // NULLs stay NULL, so neither is turned into a hash.
        QCOMPARE(tool(u"select quote(密码) from usertable where 用户 in ('carol', 'dave', 'Admin') order by 用户"_s),
            u"NULL\n''\nNULL"_s);
        QCOMPARE(storedPassword(u"eve"_s), hashed); // a hash is not hashed again

        // Opening once more changes nothing.
        const QString before = table();
        data::AppData third(t->dir.path());
        QCOMPARE(third.openDatabase(), data::Connection::Result::Opened);
        // A hashed file opened again is left byte for byte as it was.
        QCOMPARE(table(), before);
    }

    // Each refusal: one warning with its reason, nothing stored, the typed values kept.
    void refusals_data()
    {
        QTest::addColumn<QString>("account"); // edited account, empty for a new one
        QTest::addColumn<QString>("name"); // typed into 用户; "-" = left alone
        QTest::addColumn<QString>("right"); // typed into 权限; "-" = left alone
        QTest::addColumn<bool>("remove"); // 删除 (answered Yes) instead of 保存
        QTest::addColumn<QString>("warning");
        // Each row edits a new account or an existing one, and ends either with 保存 or with 删除
        // answered Yes.
        QTest::newRow("new account, empty name") << QString() << QString() << u"操作"_s << false << kNameRequired;
        QTest::newRow("new account, blank name") << QString() << u"  \t "_s << u"操作"_s << false << kNameRequired;
        QTest::newRow("name erased") << u"bob"_s << QString() << u"-"_s << false << kNameRequired;
        QTest::newRow("same name") << QString() << u"Admin"_s << u"财务"_s << false << duplicateText(u"Admin"_s);
        QTest::newRow("other letter case")
            << QString() << u"aDMIN"_s << u"财务"_s << false << duplicateText(u"Admin"_s);
        QTest::newRow("outer blanks") << QString() << u" admin\t"_s << u"财务"_s << false << duplicateText(u"Admin"_s);
        QTest::newRow("renamed onto another")
            << u"bob"_s << u"ADMIN "_s << u"-"_s << false << duplicateText(u"Admin"_s);
        QTest::newRow("renamed onto a Chinese name")
            << u"bob"_s << u" 王五"_s << u"-"_s << false << duplicateText(u"王五"_s);
        QTest::newRow("last 管理 demoted") << u"Admin"_s << u"-"_s << u"财务"_s << false << kLastAdminRight;
        QTest::newRow("last 管理 given no right") << u"Admin"_s << u"-"_s << QString() << false << kLastAdminRight;
        QTest::newRow("last 管理 renamed and demoted")
            << u"Admin"_s << u"Boss"_s << u"操作"_s << false << kLastAdminRight;
        QTest::newRow("last 管理 deleted") << u"Admin"_s << u"-"_s << u"-"_s << true << kLastAdminDelete;
        QTest::newRow("last 管理 deleted while demoted")
            << u"Admin"_s << u"-"_s << u"操作"_s << true << kLastAdminDelete;
    }
    void refusals()
    {
        QFETCH(QString, account);
        QFETCH(QString, name);
        QFETCH(QString, right);
        QFETCH(bool, remove);
        QFETCH(QString, warning);
        // bob and 王五 give existing names that renames can clash with.
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('王五', '销售', '财务')"_s));
        QVERIFY(openWindow());
        const QString before = table();
        // While a new account is refused it stays in the query as an extra row, hence rows + 1
        // below.
        const int rows = w->accounts().rowCount();
        if (account.isEmpty()) {
            QTest::mouseClick(w->addButton(), Qt::LeftButton);
            QVERIFY(w->accounts().state() == data::Query::Insert);
        } else {
            standOn(account);
        }
        if (name != u"-"_s)
            replaceText(w->userEdit(), name);
        // The job is always changed, so an edit is pending and the test can check the typed job is
        // kept.
        replaceText(w->jobEdit(), u"新职务"_s);
        if (right != u"-"_s)
            replaceText(rightBox(), right);
        // Taken after typing, so the checks compare against what the boxes showed, blanks and case
        // included.
        const QString shownName = w->userEdit()->text();
        const QString shownRight = w->rightCombo()->currentText();

        if (remove) {
            dialogs->answers.enqueue(true);
            QTest::mouseClick(w->deleteButton(), Qt::LeftButton);
            // The question, answered Yes, then the refusal.
            QCOMPARE(dialogs->shown.size(), 2); // the question, then why not
            QCOMPARE(dialogs->shown[0].text, kDeleteQuestion);
        } else {
            QTest::mouseClick(w->saveButton(), Qt::LeftButton);
            // Only the refusal shows; no saved notice follows it.
            QCOMPARE(dialogs->shown.size(), 1); // no "资料已保存!" after it
        }
        QCOMPARE(warnings(), 1);
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastText(), warning);

        // Nothing reached the file.
        QCOMPARE(table(), before);
        QVERIFY(w->accounts().isEditing());
        QCOMPARE(w->accounts().rowCount(), rows + (account.isEmpty() ? 1 : 0));
        QCOMPARE(w->userEdit()->text(), shownName);
        QCOMPARE(w->jobEdit()->text(), u"新职务"_s);
        QCOMPARE(w->rightCombo()->currentText(), shownRight);
        // The grid's current row stays on the refused account.
        QCOMPARE(gridRow(), w->accounts().currentRow());

        // Put right, the same account is stored.
        if (!remove) {
            dialogs->clear();
            // The last-管理 rows are put right by restoring the right. The name rows, empty or
            // clashing, are put right by a name no account has.
            if (warning == kLastAdminRight)
                replaceText(rightBox(), u"管理"_s);
            else
                replaceText(w->userEdit(), u"新用户"_s);
            QVERIFY(w->saveAccount());
            QCOMPARE(warnings(), 0);
            // Exactly one row has the new job, so the refused account itself was stored and not a
            // second copy.
            QCOMPARE(tool(u"select count(*) from usertable where 职务 = '新职务'"_s), u"1"_s);
            // A new account adds one row; an edited one keeps the count.
            QCOMPARE(tool(u"select count(*) from usertable"_s), QString::number(account.isEmpty() ? rows + 1 : rows));
        }
    }

    // Sign-in folds only a to z: names that differ otherwise are two accounts, and an
    // account may change the case of its own name.
    void namesAccepted_data()
    {
        QTest::addColumn<QString>("account"); // empty for a new one
        QTest::addColumn<QString>("name");
        QTest::newRow("own name, other case") << u"Admin"_s << u"ADMIN"_s;
        QTest::newRow("other case beyond a to z") << QString() << u"äda"_s;
        QTest::newRow("full-width letters") << QString() << u"Ａdmin"_s;
        QTest::newRow("inner blank") << QString() << u"Ad min"_s;
    }
    void namesAccepted()
    {
        QFETCH(QString, account);
        QFETCH(QString, name);
        // Äda differs from äda only outside a to z, so the two count as different names.
        QVERIFY(t->exec(u"insert into usertable (用户, 权限) values ('Äda', '操作')"_s));
        QVERIFY(openWindow());
        if (account.isEmpty())
            w->addAccount();
        else
            standOn(account);
        replaceText(w->userEdit(), name);
        QVERIFY(w->saveAccount());
        QCOMPARE(warnings(), 0);
        // Two rows when Admin is renamed, Admin and Äda. Three when an account is added.
        QCOMPARE(tool(u"select count(*) from usertable"_s), account.isEmpty() ? u"3"_s : u"2"_s);
        // The user store finds the account by the name as it was typed.
        QCOMPARE(t->app->users().find(name).has_value(), true);
    }

    // With a second 管理 account the first may lose the right, or go.
    void secondAdminAllowsDemotingAndDeleting_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("demote") << false;
        QTest::newRow("delete") << true;
    }
    void secondAdminAllowsDemotingAndDeleting()
    {
        QFETCH(bool, remove);
        // A second account with 管理, so Admin is no longer the last.
        QVERIFY(t->exec(u"insert into usertable (用户, 权限) values ('Boss', '管理')"_s));
        QVERIFY(openWindow());
        standOn(u"Admin"_s);
        if (remove) {
            dialogs->answers.enqueue(true);
            w->deleteAccount();
            // Only Boss is left.
            QCOMPARE(tool(u"select 用户 from usertable"_s), u"Boss"_s);
        } else {
            replaceText(rightBox(), u"财务"_s);
            QVERIFY(w->saveAccount());
            QCOMPARE(tool(u"select 权限 from usertable where 用户 = 'Admin'"_s), u"财务"_s);
        }
        QCOMPARE(warnings(), 0);

        // Now Boss is the last one.
        dialogs->clear();
        // Boss is now the only account with 管理, so deleting it is refused even though Yes is
        // queued.
        standOn(u"Boss"_s);
        dialogs->answers.enqueue(true);
        w->deleteAccount();
        QCOMPARE(dialogs->lastText(), kLastAdminDelete);
        // Boss is still stored with its right.
        QCOMPARE(tool(u"select count(*) from usertable where 用户 = 'Boss' and 权限 = '管理'"_s), u"1"_s);
    }

    void deleteAnsweredNo()
    {
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('carol', '销售', '操作')"_s));
        QVERIFY(openWindow());
        standOn(u"bob"_s);
        // A snapshot taken after the move to bob, so only the delete question can change anything.
        const QString before = table();
        const int row = w->accounts().currentRow();
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);

        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().kind, u"ask"_s);
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastText(), kDeleteQuestion);
        // The delete question shows the question icon and the 信息 caption.
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Question);
        QCOMPARE(table(), before);
        // The grid, the current row and the boxes all stay on bob.
        QCOMPARE(gridRows(), (QStringList { u"Admin/管理"_s, u"bob/操作"_s, u"carol/操作"_s }));
        QCOMPARE(w->accounts().currentRow(), row);
        QCOMPARE(gridRow(), row);
        QCOMPARE(w->userEdit()->text(), u"bob"_s);
    }

    void deleteAnsweredYes_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("neighbour");
        QTest::addColumn<QStringList>("left");
        // Deleting a middle row makes the next one current; deleting the last row makes the one
        // before it current.
        QTest::newRow("a middle row: the next one")
            << u"bob"_s << u"carol"_s << QStringList { u"Admin/管理"_s, u"carol/操作"_s };
        QTest::newRow("the last row: the one before")
            << u"carol"_s << u"bob"_s << QStringList { u"Admin/管理"_s, u"bob/操作"_s };
    }
    void deleteAnsweredYes()
    {
        QFETCH(QString, account);
        QFETCH(QString, neighbour);
        QFETCH(QStringList, left);
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('carol', '销售', '操作')"_s));
        QVERIFY(openWindow());
        standOn(account);
        dialogs->answers.enqueue(true);
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);

        // Only the question shows; no notice follows a delete.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(tool(u"select count(*) from usertable where 用户 = '%1'"_s.arg(account)), u"0"_s);
        QCOMPARE(tool(u"select count(*) from usertable"_s), u"2"_s);
        QCOMPARE(gridRows(), left);
        QCOMPARE(w->accounts().currentRow(), rowOf(neighbour));
        QCOMPARE(gridRow(), rowOf(neighbour));
        QCOMPARE(w->userEdit()->text(), neighbour);
        // Nothing is pending after the delete, and the boxes show the new current row.
        QVERIFY(!w->accounts().isEditing());
    }

    void deletingANewAccountDiscardsIt()
    {
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作')"_s));
        QVERIFY(openWindow());
        const QString before = table();
        w->addAccount();
        // The new account has a name and a password, yet it was never stored.
        replaceText(w->userEdit(), u"临时"_s);
        replaceText(w->passwordEdit(), u"tmp-pass"_s);
        dialogs->answers.enqueue(true);
        // Deleting a pending new account still asks first.
        QTest::mouseClick(w->deleteButton(), Qt::LeftButton);

        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastText(), kDeleteQuestion);
        // Nothing was written: the unstored row is simply dropped.
        QCOMPARE(table(), before);
        QCOMPARE(gridRows(), (QStringList { u"Admin/管理"_s, u"bob/操作"_s }));
        QVERIFY(!w->accounts().isEditing());
        QCOMPARE(gridRow(), w->accounts().currentRow());
        // The boxes show the stored account that became current, not the dropped one.
        QCOMPARE(w->userEdit()->text(), w->accounts().value(u"用户"_s).toString());
        QVERIFY(w->userEdit()->text() != u"临时"_s);
    }

    // A move by mouse or key stores the account left, with its typed password.
    void moveStoresThePendingAccount_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("arrow key") << true;
    }
    void moveStoresThePendingAccount()
    {
        QFETCH(bool, byKey);
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('carol', '销售', '操作')"_s));
        QVERIFY(openWindow());
        standOn(u"bob"_s);
        replaceText(w->jobEdit(), u"仓库主管"_s);
        replaceText(w->passwordEdit(), u"Bob-Pass 1"_s);
        // Down from bob goes to carol, the next row in the sorted grid.
        if (byKey) {
            w->grid()->setFocus();
            QTest::keyClick(w->grid(), Qt::Key_Down);
            QCoreApplication::processEvents();
        } else {
            clickRow(rowOf(u"carol"_s));
        }

        // A move stores the pending account without any dialog, not even the saved notice.
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(w->accounts().currentRow(), rowOf(u"carol"_s));
        QCOMPARE(gridRow(), rowOf(u"carol"_s));
        QCOMPARE(w->userEdit()->text(), u"carol"_s);
        QCOMPARE(w->jobEdit()->text(), u"销售"_s);
        // carol has no password, so the box is empty, not masked.
        QCOMPARE(w->passwordEdit()->text(), QString()); // carol has none
        QVERIFY(!w->accounts().isEditing());
        QCOMPARE(tool(u"select 职务 from usertable where 用户 = 'bob'"_s), u"仓库主管"_s);
        // bob's typed password was stored as a hash that accepts it.
        QVERIFY(data::passwordMatches(storedPassword(u"bob"_s), u"Bob-Pass 1"_s));
        QVERIFY(!fileBytes().contains("Bob-Pass 1"));

        // Coming back shows the mask, and moving on without typing stores nothing.
        const QString before = table();
        clickRow(rowOf(u"bob"_s));
        // Back on bob, the box shows the mask over the stored hash.
        QCOMPARE(w->passwordEdit()->text(), admin::UserAccountsWindow::passwordMask());
        clickRow(rowOf(u"Admin"_s));
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(table(), before);
    }

    void refusedMoveKeepsTheRow()
    {
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('carol', '销售', '操作')"_s));
        QVERIFY(openWindow());
        standOn(u"bob"_s);
        const QString before = table();
        const int bobRow = w->accounts().currentRow();
        // "Carol " clashes with carol once its trailing blank is dropped and its case folded.
        replaceText(w->userEdit(), u"Carol "_s);
        clickRow(rowOf(u"Admin"_s));

        // The move was refused with the clash warning, which names carol as stored.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastText(), duplicateText(u"carol"_s));
        QCOMPARE(w->accounts().currentRow(), bobRow);
        QCOMPARE(gridRow(), bobRow);
        QCOMPARE(w->grid()->selectionModel()->selectedRows().size(), 1);
        // The selection is the single row bob, so the view went back after the refused move.
        QCOMPARE(w->grid()->selectionModel()->selectedRows().value(0).row(), bobRow);
        // The typed text is kept exactly, trailing blank included.
        QCOMPARE(w->userEdit()->text(), u"Carol "_s);
        QVERIFY(w->accounts().isEditing());
        QCOMPARE(table(), before);
    }

    void saveWithNothingPending()
    {
        QVERIFY(openWindow());
        const QString before = table();
        // Saving with nothing pending still shows the saved notice and stores nothing.
        QTest::mouseClick(w->saveButton(), Qt::LeftButton);
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->lastShown().caption, u"信息"_s);
        QCOMPARE(dialogs->lastText(), u"资料已保存!"_s);
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::None);
        QCOMPARE(table(), before);

        // 修改 then 保存 without typing: the same.
        QTest::mouseClick(w->editButton(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w->userEdit());
        QVERIFY(w->saveAccount());
        QCOMPARE(dialogs->shown.size(), 2);
        QCOMPARE(dialogs->lastText(), u"资料已保存!"_s);
        QCOMPARE(table(), before);
        // Admin has no password, so the box stays empty after saving.
        QCOMPARE(w->passwordEdit()->text(), QString()); // Admin has no password
    }

    // Hidden without closing (the main window going away hides it), the window keeps
    // the account being edited; showing it again keeps that.
    void showingAgainKeepsTheAccountBeingEdited()
    {
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作')"_s));
        QVERIFY(openWindow());
        standOn(u"bob"_s);
        replaceText(w->jobEdit(), u"仓库主管"_s);
        replaceText(w->passwordEdit(), u"Pending-1"_s);
        // While hidden, amy is added to the file behind the window's back.
        w->hide();
        QVERIFY(t->exec(u"insert into usertable (用户, 权限) values ('amy', '操作')"_s));

        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->accounts().isEditing());
        // The pending edit keeps the old list: amy is not shown until after it is stored.
        QCOMPARE(gridRows(), (QStringList { u"Admin/管理"_s, u"bob/操作"_s }));
        // Row 1 is still bob, the account being edited.
        QCOMPARE(w->accounts().currentRow(), 1);
        QCOMPARE(w->userEdit()->text(), u"bob"_s);
        QCOMPARE(w->jobEdit()->text(), u"仓库主管"_s);
        // The typed password, not the mask, is still in the box.
        QCOMPARE(w->passwordEdit()->text(), u"Pending-1"_s);
        QVERIFY(dialogs->shown.isEmpty());

        QVERIFY(w->saveAccount());
        QCOMPARE(tool(u"select 职务 from usertable where 用户 = 'bob'"_s), u"仓库主管"_s);
        // Stored only now, and the password kept while hidden is the one that works.
        QVERIFY(data::passwordMatches(storedPassword(u"bob"_s), u"Pending-1"_s));
    }

    // 关闭 with an account pending asks whether to store it. Yes stores it with its
    // checks (a refused one keeps the window open on the typed values); No drops it:
    // a new one leaves the grid, an edited one shows what is stored, and nothing
    // brings a refusal back afterwards.
    void closingWithAPendingAccount_data()
    {
        QTest::addColumn<QString>("account"); // edited account, empty for a new one
        QTest::addColumn<QString>("name"); // typed into 用户
        QTest::addColumn<bool>("store"); // the answer to the question
        QTest::addColumn<QString>("warning"); // the refusal, if any
        QTest::newRow("edited, stored") << u"bob"_s << u"bob"_s << true << QString();
        QTest::newRow("edited, dropped") << u"bob"_s << u"bobby"_s << false << QString();
        QTest::newRow("new, stored") << QString() << u"carol"_s << true << QString();
        QTest::newRow("new, empty name, refused") << QString() << QString() << true << kNameRequired;
        QTest::newRow("new, empty name, dropped") << QString() << QString() << false << QString();
        QTest::newRow("new, same name, refused") << QString() << u"admin"_s << true << duplicateText(u"Admin"_s);
        QTest::newRow("new, same name, dropped") << QString() << u"admin"_s << false << QString();
        QTest::newRow("edited, name erased, refused") << u"bob"_s << QString() << true << kNameRequired;
        QTest::newRow("edited, name erased, dropped") << u"bob"_s << QString() << false << QString();
    }
    void closingWithAPendingAccount()
    {
        QFETCH(QString, account);
        QFETCH(QString, name);
        QFETCH(bool, store);
        QFETCH(QString, warning);
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作')"_s));
        QVERIFY(openWindow());
        const QString before = table();
        // The grid's rows before any edit, to compare with after a drop.
        const QStringList storedRows = gridRows();
        if (account.isEmpty())
            QTest::mouseClick(w->addButton(), Qt::LeftButton);
        else
            standOn(account);
        replaceText(w->userEdit(), name);
        replaceText(w->jobEdit(), u"新职务"_s);
        // A password is typed in every row, so something is always pending when 关闭 is clicked.
        replaceText(w->passwordEdit(), u"Secret-1"_s);

        dialogs->answers.enqueue(store);
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
        // One dialog, the question, unless Yes runs into a refusal, which adds its warning.
        QCOMPARE(dialogs->shown.size(), warning.isEmpty() ? 1 : 2);
        QCOMPARE(dialogs->shown[0].kind, u"ask"_s);
        QCOMPARE(dialogs->shown[0].text, u"用户资料已修改，是否保存？"_s);
        if (!warning.isEmpty()) {
            QCOMPARE(dialogs->lastText(), warning);
            QCOMPARE(table(), before);
            // A refused store keeps the window open with the edit still pending.
            QVERIFY(w->isVisible());
            QVERIFY(w->accounts().isEditing());
            QCOMPARE(w->userEdit()->text(), name);
            QCOMPARE(w->jobEdit()->text(), u"新职务"_s);
            return;
        }
        QVERIFY(!w->isVisible());
        // Whether the account was stored or dropped, nothing is pending once the window has
        // closed.
        QVERIFY(!w->accounts().isEditing());
        if (store) {
            // The account is stored under the typed name, with its typed password hashed.
            QCOMPARE(tool(u"select 职务 from usertable where 用户 = '%1'"_s.arg(name)), u"新职务"_s);
            QVERIFY(data::passwordMatches(storedPassword(name), u"Secret-1"_s));
            return;
        }
        QCOMPARE(table(), before);
        // A dropped new account is gone from the grid; a dropped edit shows what is stored.
        QCOMPARE(gridRows(), storedRows);
        // Shown again and moved about, nothing brings the dropped account back.
        dialogs->clear();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        standOn(u"bob"_s);
        standOn(u"Admin"_s);
        // Moving between accounts asks nothing and warns of nothing, so the dropped edit left no
        // pending state behind.
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(gridRows(), storedRows);
        QCOMPARE(table(), before);
    }

    // Nothing typed, nothing asked: 关闭 just closes (a new account left empty goes).
    void closingWithNothingPending()
    {
        QVERIFY(openWindow());
        const QStringList storedRows = gridRows();
        // 增加 alone, with nothing typed, is not a pending account.
        QTest::mouseClick(w->addButton(), Qt::LeftButton);
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(dialogs->shown.isEmpty());
        // The empty new row went away with the close.
        QCOMPARE(gridRows(), storedRows);
    }

    void showingAgainListsAfresh()
    {
        QVERIFY(t->exec(u"insert into usertable (用户, 职务, 权限) values ('bob', '库管', '操作'), "
                        "('carol', '销售', '操作')"_s));
        QVERIFY(openWindow());
        standOn(u"carol"_s);
        // Hidden with nothing pending. Then another account and a changed job are written straight
        // to the file.
        w->hide();
        QVERIFY(t->exec(u"insert into usertable (用户, 权限) values ('amy', '财务')"_s));
        QVERIFY(t->exec(u"update usertable set 职务 = '总经理' where 用户 = 'Admin'"_s));

        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // With nothing pending, showing the window again reads the accounts afresh, so amy is
        // listed.
        QCOMPARE(gridRows(), (QStringList { u"Admin/管理"_s, u"amy/财务"_s, u"bob/操作"_s, u"carol/操作"_s }));
        // The list starts again at its first row, Admin, whose new job now shows.
        QCOMPARE(w->accounts().currentRow(), 0);
        QCOMPARE(gridRow(), 0);
        QCOMPARE(w->userEdit()->text(), u"Admin"_s);
        QCOMPARE(w->jobEdit()->text(), u"总经理"_s);
        QVERIFY(!w->accounts().isEditing());
        QVERIFY(dialogs->shown.isEmpty());
    }
};

// QTEST_MAIN supplies the application and main(). The .moc include is needed for the Q_OBJECT
// class declared in this .cpp file.
QTEST_MAIN(TestUserAccounts)
#include "test_useraccounts.moc"
