// The window "公司信息": the settings row's shop details read into the boxes and
// stored back, the logo chosen from a file (with the photo chooser's checks),
// shown scaled and removed, and closing with changes pending.
#include "admin/shopdetailswindow.h"
#include "data/settingsstore.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Each test function, and each data row of it, runs on a fresh temporary program with its own
// database and folder, plus scripted dialogs that record what is shown and answer from queues
// filled beforehand.
class TestShopDetails : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempProgram> t;
    std::unique_ptr<ui::ScriptedDialogs> dialogs;
    // The window holds the settings store of t's program, so it must go before t. cleanup resets
    // the members in this order, and the declaration order gives the same order when they are
    // destroyed.
    std::unique_ptr<admin::ShopDetailsWindow> w;

    // Runs the query against the database file on disk rather than through the window, so the
    // checks see only what was really written. Its output is text, with columns joined by '|' as
    // the comparisons below expect.
    QString tool(const QString& sql) const { return testing::sqlite3Tool(t->dbPath(), sql); }
    data::SettingsStore& settings() { return t->app->settings(); }

    // A picture file of `size` pixels; its bytes.
    QByteArray writePicture(const QString& path, const QSize& size, const char* format = "PNG")
    {
        // An image of a single colour is enough: the tests care about the pixel size and the exact
        // bytes, not the picture.
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        // An empty result means the picture could not be written or read back. Callers check
        // isEmpty before relying on it.
        if (!img.save(path, format))
            return {};
        QFile f(path);
        // The bytes read back are the file exactly as saved. The logo test compares the stored
        // logo with them to prove the file went in unchanged.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file a test writes lives in the temporary folder, so it goes away with t.
    QString file(const QString& name) const { return t->dir.filePath(name); }

    void openWindow()
    {
        // The window is built on the program's settings store, so it reads whatever the test
        // stored or inserted before this call.
        w = std::make_unique<admin::ShopDetailsWindow>(settings());
        w->show();
        // Waiting for exposure makes later mouse clicks reach a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void init()
    {
        // init runs before every data row as well, so an insert made by one row never shows up in
        // the next.
        t = std::make_unique<testing::TempProgram>();
        dialogs = std::make_unique<ui::ScriptedDialogs>();
    }
    void cleanup()
    {
        // Same order as the destruction of the members: window, then dialogs, then the program
        // that owns the database.
        w.reset();
        dialogs.reset();
        t.reset();
    }

    // Every field is found by its label's words and reached by its Alt key.
    void layout()
    {
        openWindow();
        QCOMPARE(w->windowTitle(), u"公司信息"_s);
        const QList<QPair<QString, QWidget*>> rows { { u"中文名称(&N)："_s, w->nameEdit() },
            { u"公司地址(&A)："_s, w->addressEdit() }, { u"公司电话(&T)："_s, w->phoneEdit() },
            { u"联系人(&C)："_s, w->contactEdit() }, { u"手机(&M)："_s, w->mobileEdit() },
            { u"公司图标："_s, w->chooseLogoButton() } };
        QFormLayout* form = w->form();
        // The row count must match exactly, so an added or dropped row fails here before the
        // per-row checks.
        QCOMPARE(form->rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            // The label of each row must be a QLabel. Its buddy, the field it names, is what makes
            // the label's &-letter move the focus there.
            auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), rows[r].first);
            QCOMPARE(label->buddy(), rows[r].second);
        }
        // The & in each button caption gives the button its Alt key.
        QCOMPARE(w->saveButton()->text(), u"保存&S"_s);
        QCOMPARE(w->closeButton()->text(), u"关闭&X"_s);
        // With no logo stored, the view shows its placeholder text and there is nothing to remove.
        QCOMPARE(w->logoView()->text(), u"（无图标）"_s);
        QVERIFY(!w->removeLogoButton()->isEnabled());
        // Also the limit of the company name box: at most 255 characters can be typed.
        QCOMPARE(w->nameEdit()->maxLength(), 255);
    }

    // What is stored shows; what is typed is stored, and the row's other columns
    // (the on-sale setting) stay as they were. A table without a row gets one.
    void loadAndSave_data()
    {
        QTest::addColumn<bool>("rowThere");
        // With a row, the window must update that row in place; without one, saving has to insert
        // it.
        QTest::newRow("settings row there") << true;
        QTest::newRow("no settings row") << false;
    }
    void loadAndSave()
    {
        QFETCH(bool, rowThere);
        // The inserted row also fills columns the window never shows (是否按客户, 中文简称), so the end of
        // the test can prove saving leaves them alone.
        if (rowThere)
            QVERIFY(t->exec(u"insert into 销货单位 (中文名称, 公司地址, 联系人, 是否按客户, 中文简称) "
                            "values ('老店', '旧地址', '老王', 1, '简称')"_s));
        openWindow();
        // Without a row, every box starts empty instead of failing to load.
        QCOMPARE(w->nameEdit()->text(), rowThere ? u"老店"_s : QString());
        QCOMPARE(w->addressEdit()->text(), rowThere ? u"旧地址"_s : QString());
        QCOMPARE(w->contactEdit()->text(), rowThere ? u"老王"_s : QString());
        // Filling the boxes on load must not count as a change. Only the setText calls below may
        // set the flag.
        QVERIFY(!w->isModified());

        w->nameEdit()->setText(u"澄舟二手车行"_s);
        w->addressEdit()->setText(u"江城市滨江路 8 号"_s);
        w->phoneEdit()->setText(u"0571-8888 6666"_s);
        w->contactEdit()->setText(u"李经理"_s);
        w->mobileEdit()->setText(u"139 0000 1111"_s);
        QVERIFY(w->isModified());
        // A click on save both stores the data and shows the saved notice; afterwards nothing is
        // pending.
        QTest::mouseClick(w->saveButton(), Qt::LeftButton);
        QCOMPARE(dialogs->lastText(), u"资料已保存!"_s);
        QVERIFY(!w->isModified());
        QCOMPARE(tool(u"select 中文名称 || '|' || 公司地址 || '|' || 公司电话 || '|' || 联系人 || '|' || 手机 "
                      "from 销货单位"_s),
            u"澄舟二手车行|江城市滨江路 8 号|0571-8888 6666|李经理|139 0000 1111"_s);
        // One row in both cases: the existing row was updated, and the missing one was created
        // only once.
        QCOMPARE(tool(u"select count(*) from 销货单位"_s), u"1"_s);
        if (rowThere)
            QCOMPARE(tool(u"select 是否按客户 || '|' || 中文简称 from 销货单位"_s), u"1|简称"_s);
    }

    // The logo: the file's bytes unchanged, shown within its box in proportion;
    // removed, the column is emptied.
    void logoChosenShownAndRemoved()
    {
        openWindow();
        // A 1200×300 picture has a 4:1 ratio. The file name has a blank and non-ASCII letters, so
        // the path must reach the chooser unaltered.
        const QByteArray bytes = writePicture(file(u"标志 大.png"_s), { 1200, 300 });
        QVERIFY(!bytes.isEmpty());
        // The queued path answers the window's file chooser in place of a user picking a file.
        dialogs->files.enqueue({ file(u"标志 大.png"_s) });
        QTest::mouseClick(w->chooseLogoButton(), Qt::LeftButton);
        QVERIFY(w->isModified());
        const QPixmap shown = w->logoView()->pixmap();
        // Shown at 240×60, one fifth of each side, so the 4:1 ratio is kept while it fits the
        // view.
        QCOMPARE(shown.size(), QSize(240, 60));
        QVERIFY(w->removeLogoButton()->isEnabled());
        QVERIFY(w->saveDetails());
        // The stored logo is the file's bytes, not the picture encoded again.
        QCOMPARE(settings().shopDetails()->logo, bytes);

        // Shown again from the stored bytes.
        w->hide();
        // Showing the window again reloads it from the store, so the pixmap now comes from the
        // stored bytes.
        w->show();
        QCOMPARE(w->logoView()->pixmap().size(), QSize(240, 60));

        QTest::mouseClick(w->removeLogoButton(), Qt::LeftButton);
        // Removing a logo clears the pixmap and brings back the placeholder text.
        QVERIFY(w->logoView()->pixmap().isNull());
        QCOMPARE(w->logoView()->text(), u"（无图标）"_s);
        QVERIFY(w->saveDetails());
        // quote() prints NULL only for SQL NULL, so removal stores no value rather than an empty
        // blob.
        QCOMPARE(tool(u"select quote(公司图标) from 销货单位"_s), u"NULL"_s);
    }

    // A file that cannot be a logo is refused with its reason; the logo stays.
    void logoRefused_data()
    {
        // Each kind names a way to make the bad path. For "missing", nothing is created at all.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe") << u"fifo"_s << u"不是普通文件（管道、设备或套接字），不能作为照片读取"_s;
        QTest::newRow("folder") << u"folder"_s << u"这是一个文件夹，不是文件"_s;
        QTest::newRow("missing") << u"missing"_s << u"文件不存在"_s;
        QTest::newRow("not a picture") << u"text"_s << u"不是可以识别的图片格式"_s;
    }
    void logoRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // A small logo is stored first, so the test can show it survives the refused choice.
        const QByteArray logo = writePicture(file(u"logo.png"_s), { 40, 40 });
        QVERIFY(settings().setShopDetails({ u"店"_s, {}, {}, {}, {}, logo }));
        openWindow();
        // The same path serves every kind, with a blank in its name.
        const QString path = file(u"坏的 图标"_s);
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"folder"_s)
            QVERIFY(QDir().mkpath(path));
        else if (kind == u"text"_s) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Text bytes make a regular file that no image reader recognises.
            f.write("not a picture at all");
        }
        dialogs->files.enqueue({ path });
        // chooseLogo returns false when the chosen file is refused.
        QVERIFY(!w->chooseLogo());
        QCOMPARE(dialogs->lastShown().icon, ui::Icon::Warning);
        // The warning names the full path and then the reason from the data row.
        QCOMPARE(dialogs->lastText(), u"“%1”不能作为公司图标：%2"_s.arg(path, reason));
        QVERIFY(!w->isModified());
        // The old 40×40 logo is still shown, at its own size and not enlarged.
        QCOMPARE(w->logoView()->pixmap().size(), QSize(40, 40));
    }

    // 关闭 with changes: Yes stores them, No drops them; the window closes either
    // way. Without changes nothing is asked. A store that fails keeps it open.
    void closing_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("breakStore");
        // breakStore makes the store itself fail after the user answers Yes.
        QTest::newRow("nothing changed") << false << false << false;
        QTest::newRow("stored") << true << true << false;
        QTest::newRow("dropped") << true << false << false;
        QTest::newRow("store fails") << true << true << true;
    }
    void closing()
    {
        QFETCH(bool, change);
        QFETCH(bool, answer);
        QFETCH(bool, breakStore);
        // A settings row must exist, so that saving is an update, which is what the trigger below
        // refuses.
        QVERIFY(settings().setShopDetails({ u"老店"_s, {}, {}, {}, {}, {} }));
        openWindow();
        if (change)
            w->nameEdit()->setText(u"新店"_s);
        // The trigger is created after the window has loaded. Only the store on closing meets it,
        // and it aborts the update with an error.
        if (breakStore)
            QVERIFY(t->exec(u"create trigger refuse before update on 销货单位 "
                            "begin select raise(abort, '不允许修改'); end"_s));
        // An answer is queued in every row. When nothing changed no question is asked, so it is
        // never used, and the check below sees no dialog at all.
        dialogs->answers.enqueue(answer);
        QTest::mouseClick(w->closeButton(), Qt::LeftButton);
        if (!change) {
            QVERIFY(dialogs->shown.isEmpty());
            QVERIFY(!w->isVisible());
            return;
        }
        QCOMPARE(dialogs->shown.first().kind, u"ask"_s);
        QCOMPARE(dialogs->shown.first().text, u"公司信息已修改，是否保存？"_s);
        if (breakStore) {
            // Two dialogs: the question, then the error from the failed store.
            QCOMPARE(dialogs->shown.size(), 2);
            QCOMPARE(dialogs->lastShown().icon, ui::Icon::Critical);
            QVERIFY(w->isVisible());
            QCOMPARE(w->nameEdit()->text(), u"新店"_s);
            // The aborted update left the stored name as it was, while the box still holds the
            // typed one.
            QCOMPARE(settings().shopDetails()->name, u"老店"_s);
            return;
        }
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(!w->isVisible());
        // Yes stores the typed name; No leaves the stored one.
        QCOMPARE(settings().shopDetails()->name, answer ? u"新店"_s : u"老店"_s);
        w->show();
        // Showing the window again reloads from the store, so a dropped change is gone and nothing
        // is pending.
        QCOMPARE(w->nameEdit()->text(), answer ? u"新店"_s : u"老店"_s);
        QVERIFY(!w->isModified());
    }
};

// QTEST_MAIN supplies the application and main(). The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestShopDetails)
#include "test_shopdetails.moc"
