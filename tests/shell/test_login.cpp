/*
 * Tests the sign-in in two layers: checkLogin is driven through a table of typed name and password
 * against one stored account, and LoginDialog is run on a TempProgram's accounts with a step
 * queued to act once its event loop is running. init makes a fresh temporary program and
 * ScriptedDialogs for each test, and cleanup drops them in the reverse order. Messages the code
 * shows are read back from dialogs->shown. Some tests write plain passwords with SQL and then open
 * the folder's data again, because that opening turns them into argon2id hashes before anyone
 * signs in.
 */
#include "data/password.h"
#include "shell/logincheck.h"
#include "shell/logindialog.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using shell::LoginResult;

// Lets LoginResult be a column type of check_data and be read back with QFETCH.
Q_DECLARE_METATYPE(shell::LoginResult)

class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;

    // Runs the window, doing `step` once it is up; returns whether the login succeeded.
    // The account it accepts is signed in, as the program wires it.
    bool runWith(shell::LoginDialog& w, std::function<void()> step)
    {
        // Wires signedIn to AppData::signIn as the program does, so a successful sign-in can be
        // seen through isSignedIn and signedInRight.
        connect(&w, &shell::LoginDialog::signedIn, t->app.get(), &data::AppData::signIn);
        // A zero-delay single shot runs only after w.run() has entered its loop. It captures w by
        // reference, which is fine because w lives in the caller until run returns.
        QTimer::singleShot(0, &w, [&w, step] {
            step();
            // If the step left the window open, quit ends the run so no test waits for input. run
            // then returns false, which the refusing tests rely on.
            if (w.isVisible())
                w.quit(); // give up if the step did not close it
        });
        return w.run();
    }

private slots:
    void init()
    {
        t = std::make_unique<testing::TempProgram>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void cleanup()
    {
        dialogs.reset();
        t.reset();
    }

    // Each row holds the typed user and password, the stored 用户 and 密码 fields as QVariants, and
    // the expected result.
    void check_data()
    {
        QTest::addColumn<QString>("typedUser");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<LoginResult>("result");
        // A default QVariant stands for a Null field, unlike QVariant(u""_s), an empty text. The
        // rows below show that the two are handled differently.
        const QVariant null;
        QTest::newRow("Admin without password")
            << u"Admin"_s << u""_s << QVariant(u"Admin"_s) << null << LoginResult::Ok;
        // An empty name box gives EmptyUser, even on an account with a Null password.
        QTest::newRow("empty user box first")
            << u""_s << u""_s << QVariant(u"Admin"_s) << null << LoginResult::EmptyUser;
        // With a Null stored password the typed name is not compared: someone is let in on Admin's
        // record.
        QTest::newRow("Null password, any name")
            << u"someone"_s << u""_s << QVariant(u"Admin"_s) << null << LoginResult::Ok;
        // With a Null password, though, the box must be empty: two blanks give Wrong, whereas the
        // same blanks against an empty text password further down give Ok.
        QTest::newRow("Null password, blanks typed")
            << u"Admin"_s << u"  "_s << QVariant(u"Admin"_s) << null << LoginResult::Wrong;
        // Names are compared with outer blanks dropped and a-z without case, so "  admin " matches
        // Admin.
        QTest::newRow("name in small letters and blanks")
            << u"  admin "_s << u"cw123"_s << QVariant(u"Admin"_s) << QVariant(u"cw123"_s) << LoginResult::Ok;
        QTest::newRow("password case counts")
            << u"财务员"_s << u"CW123"_s << QVariant(u"财务员"_s) << QVariant(u"cw123"_s) << LoginResult::Wrong;
        // Outer blanks and tabs are trimmed on both sides of a plain password: " cw123\t" and
        // "cw123 " both reduce to cw123.
        QTest::newRow("password blanks trimmed")
            << u"财务员"_s << u" cw123\t"_s << QVariant(u"财务员"_s) << QVariant(u"cw123 "_s) << LoginResult::Ok;
        QTest::newRow("other name typed")
            << u"操作员"_s << u"cw123"_s << QVariant(u"财务员"_s) << QVariant(u"cw123"_s) << LoginResult::Wrong;
        // An empty text password, unlike a Null one, needs the typed name to match the record. The
        // other-name row below gives Wrong.
        QTest::newRow("empty text password needs the name")
            << u"操作员"_s << u""_s << QVariant(u"操作员"_s) << QVariant(u""_s) << LoginResult::Ok;
        QTest::newRow("empty text password, blank box")
            << u"操作员"_s << u"   "_s << QVariant(u"操作员"_s) << QVariant(u""_s) << LoginResult::Ok;
        QTest::newRow("empty text password, other name")
            << u"Admin"_s << u""_s << QVariant(u"操作员"_s) << QVariant(u""_s) << LoginResult::Wrong;
        // Case folding covers only a-z, so ÄDMIN does not match ädmin.
        QTest::newRow("only a-z fold") << u"ÄDMIN"_s << u""_s << QVariant(u"ädmin"_s) << QVariant(u""_s)
                                       << LoginResult::Wrong;
        // One hash is shared by the two rows. The inner blank counts: "秘密 123" matches it and
        // "秘密123" is refused.
        const QString hash = data::hashPassword(u"秘密 123"_s);
        QTest::newRow("hash matches") << u"财务员"_s << u"秘密 123"_s << QVariant(u"财务员"_s) << QVariant(hash)
                                      << LoginResult::Ok;
        QTest::newRow("hash refuses") << u"财务员"_s << u"秘密123"_s << QVariant(u"财务员"_s) << QVariant(hash)
                                      << LoginResult::Wrong;
        // Both fields Null stands for a missing user table, and any name is let in with an empty
        // password.
        QTest::newRow("no user table") << u"anyone"_s << u""_s << QVariant() << QVariant() << LoginResult::Ok;
    }
    void check()
    {
        QFETCH(QString, typedUser);
        QFETCH(QString, typedPassword);
        QFETCH(QVariant, user);
        QFETCH(QVariant, password);
        QFETCH(LoginResult, result);
        QCOMPARE(shell::checkLogin(typedUser, typedPassword, user, password), result);
    }

    // Reads the focused widget before the key press, to prove the window opens with focus on the
    // sign-in button, so Return at once signs in with the starting account's right 管理.
    void enterAtOnceSignsInAsAdmin()
    {
        shell::LoginDialog w(t->app->users());
        QString focused;
        const bool ok = runWith(w, [&] {
            focused = w.focusWidget() ? w.focusWidget()->objectName() : QString();
            QTest::keyClick(w.signInButton(), Qt::Key_Return);
        });
        QVERIFY(ok);
        QCOMPARE(focused, u"signInButton"_s);
        QVERIFY(t->app->isSignedIn());
        QCOMPARE(t->app->signedInRight(), u"管理"_s);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void wrongPasswordKeepsTheWindowOpen()
    {
        // Replaces every account with one whose password is plain text. The data is not opened
        // again, so the password stays unhashed.
        QVERIFY(t->exec(
            u"delete from usertable; insert into usertable (用户, 密码, 权限) values ('财务员', 'cw123', '财务')"_s));
        shell::LoginDialog w(t->app->users());
        QString focusAfter;
        bool stillOpen = false;
        const bool ok = runWith(w, [&] {
            w.userEdit()->setText(u"财务员"_s);
            w.passwordEdit()->setText(u"wrong"_s);
            // The first click, with a wrong password, warns and moves focus to the password box.
            // The second click, with the name cleared, gives the empty-name message. Neither click
            // closes the window.
            w.signInButton()->click();
            stillOpen = w.isVisible();
            focusAfter = w.focusWidget() ? w.focusWidget()->objectName() : QString();
            w.userEdit()->clear();
            w.signInButton()->click();
        });
        QVERIFY(!ok);
        QVERIFY(stillOpen);
        QCOMPARE(focusAfter, u"passwordEdit"_s);
        QCOMPARE(dialogs->shown.size(), 2);
        QCOMPARE(dialogs->shown[0].caption, u"信息"_s);
        QCOMPARE(dialogs->shown[0].text, u"密码不正确,请重新输入!"_s);
        QCOMPARE(dialogs->shown[0].icon, ui::Icon::Warning);
        QCOMPARE(dialogs->shown[1].text, u"请先选择或者输入用户ID!"_s);
        QCOMPARE(w.passwordEdit()->text(), u"wrong"_s); // typed texts stay
        QVERIFY(!t->app->isSignedIn());
    }

    void theDropDownFillsTheNameAndPlainPasswordsBecomeHashesOnOpening()
    {
        // 财务员's password is stored with outer blanks. The typed cw123 below still matches after
        // hashing, so blanks do not count.
        QVERIFY(t->exec(u"insert into usertable (用户, 密码, 职务, 权限) values ('财务员', ' cw123 ', '会计', '财务'), "
                        "('操作员', '', '销售顾问', '操作')"_s));
        // The next opening of the file hashes every password kept in plain text.
        const QString folder = t->app->programFolder();
        // A new AppData on the same folder opens the file again, and that opening hashes plain
        // passwords. Replacing t->app also destroys the old object first.
        t->app = std::make_unique<data::AppData>(folder);
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Opened);
        const QString stored = testing::sqlite3Tool(t->dbPath(), u"select 密码 from usertable where 用户='财务员'"_s);
        QVERIFY2(stored.startsWith(u"$argon2id$"_s), qPrintable(stored));
        QVERIFY(!stored.contains(u"cw123"_s));
        // Searches the raw bytes of the file as well, so the plain text must be gone from the file
        // and not only from the column.
        QFile file(t->dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("cw123"));
        // The empty-text password of 操作员 is no secret and stays as it is.
        QCOMPARE(
            testing::sqlite3Tool(t->dbPath(), u"select quote(密码) from usertable where 用户='操作员'"_s), u"''"_s);

        shell::LoginDialog w(t->app->users());
        const bool ok = runWith(w, [&] {
            // Three entries: Admin at index 0 and the two inserted accounts, so index 1 is 财务员.
            QCOMPARE(w.userCombo()->count(), 3);
            w.pickUser(1);
            QCOMPARE(w.userEdit()->text(), u"财务员"_s);
            w.passwordEdit()->setText(u"cw123"_s);
            // Return in the password box only moves focus; a second Return on the button signs in.
            QTest::keyClick(w.passwordEdit(), Qt::Key_Return); // to the 登录 button
            QCOMPARE(w.focusWidget(), w.signInButton());
            QTest::keyClick(w.signInButton(), Qt::Key_Return);
        });
        QVERIFY(ok);
        QCOMPARE(t->app->signedInRight(), u"财务"_s);
    }

    void anEmptyUserTableSignsInWithoutRights()
    {
        // With no accounts at all, any name is let in and the signed-in right is an empty string.
        QVERIFY(t->exec(u"delete from usertable"_s));
        shell::LoginDialog w(t->app->users());
        const bool ok = runWith(w, [&] {
            w.userEdit()->setText(u"谁都行"_s);
            w.signInButton()->click();
        });
        QVERIFY(ok);
        QVERIFY(t->app->isSignedIn());
        QCOMPARE(t->app->signedInRight(), QString());
    }

    // The account is looked up by the name typed or picked, the first of that name,
    // compared as names always were (outer blanks ignored, a-z without case). A name
    // no account has is refused, even when the first account has no password.
    void theAccountIsLookedUpByName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("password");
        // An empty expected right means the sign-in must be refused.
        QTest::addColumn<QString>("right"); // empty: refused
        QTest::newRow("typed name") << u"财务员"_s << -1 << u"old"_s << u"操作"_s;
        QTest::newRow("typed with blanks") << u" 财务员 "_s << -1 << u"old"_s << u"操作"_s;
        // Index 2 is the second 财务员 in the drop-down, yet the first account of that name is used,
        // so its password old gives its right 操作.
        QTest::newRow("picked: the first of that name") << QString() << 2 << u"old"_s << u"操作"_s;
        // The second 财务员's own password is refused, because only the first account of a name is
        // checked.
        QTest::newRow("second of the name's password") << u"财务员"_s << -1 << u"cw123"_s << QString();
        QTest::newRow("Admin in small letters") << u"admin"_s << -1 << QString() << u"管理"_s;
        QTest::newRow("a name no account has") << u"nobody"_s << -1 << QString() << QString();
        // 谁 has no account. Although Admin has no password, which checkLogin alone would accept
        // for any name, the dialog refuses the name.
        QTest::newRow("no account, but the first has no password") << u"谁"_s << -1 << QString() << QString();
    }
    void theAccountIsLookedUpByName()
    {
        QFETCH(QString, typed);
        QFETCH(int, picked);
        QFETCH(QString, password);
        QFETCH(QString, right);
        QVERIFY(t->exec(
            u"insert into usertable (用户, 密码, 权限) values ('财务员', 'old', '操作'), ('财务员', 'cw123', '财务')"_s));
        const QString folder = t->app->programFolder();
        t->app = std::make_unique<data::AppData>(folder); // the opening hashes them
        QCOMPARE(t->app->openDatabase(), data::Connection::Result::Opened);
        shell::LoginDialog w(t->app->users());
        const bool ok = runWith(w, [&] {
            if (picked >= 0)
                w.pickUser(picked);
            else
                w.userEdit()->setText(typed);
            w.passwordEdit()->setText(password);
            w.signInButton()->click();
            // A refused sign-in leaves the window up; 退出 ends the run so ok comes back false.
            if (w.isVisible())
                w.quitButton()->click();
        });
        QCOMPARE(ok, !right.isEmpty());
        if (ok) {
            QCOMPARE(t->app->signedInRight(), right);
            QVERIFY(dialogs->shown.isEmpty());
        } else {
            QCOMPARE(dialogs->shown.size(), 1);
            // An unknown name gets the wrong-password text, not the empty-name one.
            QCOMPARE(dialogs->lastText(), u"密码不正确,请重新输入!"_s);
        }
    }

    void escapeActsAsQuit()
    {
        shell::LoginDialog w(t->app->users());
        // Escape ends the run with false and signs no one in.
        const bool ok = runWith(w, [&] { QTest::keyClick(&w, Qt::Key_Escape); });
        QVERIFY(!ok);
        QVERIFY(!t->app->isSignedIn());
    }

    void controlsCarryTheirOnScreenWords()
    {
        shell::LoginDialog w(t->app->users());
        // Shown so the checks see the window as it is on screen; it is hidden again at the end.
        w.show();
        QAccessibleInterface* user = QAccessible::queryAccessibleInterface(w.userEdit());
        QVERIFY(user);
        // Each edit's accessible name is its label's text, inner blank included.
        QCOMPARE(user->text(QAccessible::Name), u"用 户:"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.passwordEdit())->text(QAccessible::Name), u"密 码:"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.signInButton())->text(QAccessible::Name), u"L 登录"_s);
        QCOMPARE(w.windowTitle(), u"登录"_s);
        QCOMPARE(w.size(), QSize(502, 317));
        // There is no close button in the title bar; leaving goes through 退出 or Escape.
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        // Tab order: 登录, 退出, password, drop-down, user box.
        const auto nextTab = [](QWidget* from) {
            QWidget* n = from->nextInFocusChain();
            while (n != from && !(n->focusPolicy() & Qt::TabFocus))
                n = n->nextInFocusChain();
            return n;
        };
        // The five checks form a closed ring, so Tab cycles through exactly these controls.
        QCOMPARE(nextTab(w.signInButton()), static_cast<QWidget*>(w.quitButton()));
        QCOMPARE(nextTab(w.quitButton()), static_cast<QWidget*>(w.passwordEdit()));
        QCOMPARE(nextTab(w.passwordEdit()), static_cast<QWidget*>(w.userCombo()));
        QCOMPARE(nextTab(w.userCombo()), static_cast<QWidget*>(w.userEdit()));
        QCOMPARE(nextTab(w.userEdit()), static_cast<QWidget*>(w.signInButton()));
        w.hide();
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
