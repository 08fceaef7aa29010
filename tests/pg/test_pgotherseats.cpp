// The windows of one seat beside another seat on the same server: the car window's
// photo strip follows the photos the other seat adds to the shown car and deletes
// from it, and the accounts window and the option lists answer a save over the
// other seat's change with the question the car window asks.
#include "admin/useraccountswindow.h"
#include "cars/cardetailwindow.h"
#include "cars/carfixture.h"
#include "cars/carlistfilter.h"
#include "cars/optionlistsdialog.h"
#include "cars/photostrip.h"
#include "cars/seatrefresh.h"
#include "cars/thumbnailmaker.h"
#include "data/appdata.h"
#include "data/connection.h"
#include "data/password.h"
#include "data/photostore.h"
#include "data/query.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "support/serverseats.h"
#include "ui/scripteddialogs.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kChanged = u"该资料已被其他用户修改，请刷新后再改。"_s;
// Waiting for another seat's note: far longer than it takes.
constexpr int kDeadline = 30000;

QByteArray png(QRgb colour)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

class TestPgOtherSeats : public QObject, testing::ServerSeats {
    Q_OBJECT

    // A photo of the car, stored by `c`; its key.
    static qint64 addPhoto(data::Connection& c, qint64 car, QRgb colour = qRgb(200, 30, 30))
    {
        data::Query q(&c);
        q.setSql({ u"select * from qctp where 1=0"_s });
        if (!q.open() || !q.append() || !q.setValue(u"id"_s, car) || !q.setValue(u"图片"_s, png(colour)) || !q.post())
            qFatal("cannot add a photo: %s", qPrintable(q.lastError()));
        return q.rowKey();
    }
    static QList<qint64> keysShown(data::Query& photos)
    {
        QList<qint64> keys;
        for (int r = 0; r < photos.rowCount(); ++r)
            keys << photos.value(r, u"tpid"_s).toLongLong();
        return keys;
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    void init() { QVERIFY2(freshDatabase(u"seats"_s), qPrintable(server.error())); }

    // The strip shows the photos the other seat adds to the shown car and deletes
    // from it, on the same photo and scroll position; photos of other cars and the
    // seat's own photos read nothing again; an open dialog makes it wait.
    void photoStripFollowsTheOtherSeat()
    {
        ui::ScriptedDialogs dialogs;
        auto other = seat();
        QVERIFY(other->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (1, '在售', '宝马'), "
                            u"(2, '在售', '奥迪')"_s));
        QList<qint64> keys;
        for (int i = 0; i < 8; ++i)
            keys << addPhoto(*other, 1);
        addPhoto(*other, 2);

        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        cars::CarListFilter filter(app.cars());
        QVERIFY2(filter.showAll(), qPrintable(filter.lastError()));
        data::Query& carsQuery = app.cars();
        for (int r = 0; r < carsQuery.rowCount(); ++r)
            if (carsQuery.value(r, u"id"_s).toLongLong() == 1)
                QVERIFY(carsQuery.moveTo(r));
        QCOMPARE(carsQuery.value(u"id"_s).toLongLong(), 1);
        cars::CarDetailWindow form(filter, app.brands(), app.optionLists(), app.photos());
        form.showCar();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        data::Query& photos = form.photos();
        cars::PhotoStrip* strip = form.photoStrip();
        QCOMPARE(keysShown(photos), keys);
        QCOMPARE(strip->panelCount(), 8);

        QVERIFY(photos.moveTo(5));
        QScrollBar* scroll = strip->verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0);
        scroll->setValue(scroll->maximum() / 2);
        const int top = scroll->value();
        QVERIFY(top > 0);
        QSignalSpy reads(&photos, &data::Query::reset);

        // Another car's photo: the strip is not read again.
        addPhoto(*other, 2);
        QTRY_VERIFY_WITH_TIMEOUT(form.isPhotoRefreshWaiting(), kDeadline);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isPhotoRefreshWaiting(), kDeadline);
        QCOMPARE(reads.size(), 0);

        // A photo of the shown car shows, the same photo current, the strip where it was.
        keys << addPhoto(*other, 1, qRgb(20, 20, 220));
        QTRY_COMPARE_WITH_TIMEOUT(keysShown(photos), keys, kDeadline);
        QCOMPARE(strip->panelCount(), 9);
        QCOMPARE(photos.currentRow(), 5);
        QVERIFY(strip->panel(5)->isCurrent());
        QCOMPARE(scroll->value(), top);
        {
            // Shown through its small picture, a JPEG: the colour within its rounding.
            const QRgb shown = strip->thumbnail(8).pixel(5, 5);
            QVERIFY(qAbs(qRed(shown) - 20) <= 3 && qAbs(qGreen(shown) - 20) <= 3 && qAbs(qBlue(shown) - 220) <= 3);
        }

        // The seat's own photo: shown as stored, nothing waits for notes.
        const QByteArray green = png(qRgb(0, 150, 0));
        const auto own = app.photos().add(carsQuery.value(u"id"_s), green, cars::makeThumbnail(green));
        QVERIFY2(own, qPrintable(app.photos().lastError()));
        QVERIFY(photos.reopen());
        QVERIFY(!form.isPhotoRefreshWaiting());
        keys << *own;
        QCOMPARE(keysShown(photos), keys);
        QVERIFY(photos.moveTo(5));

        // While a dialog is open the strip waits; the current photo deleted, the
        // current row stays where it stood.
        reads.clear();
        QDialog dialog(&form);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(other->exec(u"delete from qctp where tpid = %1"_s.arg(keys[5])));
        QTRY_VERIFY_WITH_TIMEOUT(form.isPhotoRefreshWaiting(), kDeadline);
        QTest::qWait(cars::SeatRefresh::kGatherMs + 3 * cars::SeatRefresh::kRetryMs);
        QVERIFY(form.isPhotoRefreshWaiting());
        QCOMPARE(strip->panelCount(), 10);
        QCOMPARE(reads.size(), 0);
        dialog.hide();
        keys.removeAt(5);
        QTRY_COMPARE_WITH_TIMEOUT(keysShown(photos), keys, kDeadline);
        QCOMPARE(strip->panelCount(), 9);
        QCOMPARE(photos.currentRow(), 5);
        QCOMPARE(photos.value(u"tpid"_s).toLongLong(), keys[5]);

        // Every photo of the car deleted: an empty strip.
        QVERIFY(other->exec(u"delete from qctp where id = 1"_s));
        QTRY_COMPARE_WITH_TIMEOUT(strip->panelCount(), 0, kDeadline);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A save over another seat's change of the account asks; No keeps the typed job
    // and password, Yes shows the stored account (its password as the mask), and the
    // next save goes through over the other seat's change.
    void accountsWindowAsksToReadTheAccountAgain()
    {
        ui::ScriptedDialogs dialogs;
        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        admin::UserAccountsWindow w(app.users());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.userEdit()->text(), u"Admin"_s);
        QCOMPARE(w.passwordEdit()->text(), QString());

        auto other = seat();
        const QString hash = data::hashPassword(u"别人设的"_s);
        data::Query theirs(other.get());
        theirs.setSql({ u"select * from usertable"_s });
        QVERIFY(theirs.open() && theirs.setValue(u"职务"_s, u"经理"_s) && theirs.setValue(u"密码"_s, hash)
            && theirs.post());

        w.editAccount();
        carstest::typeText(w.jobEdit(), u"老板"_s);
        w.passwordEdit()->setFocus();
        carstest::typeText(w.passwordEdit(), u"abc"_s);
        QVERIFY(!w.saveAccount());
        QCOMPARE(dialogs.lastShown().kind, u"ask"_s);
        QVERIFY2(dialogs.lastShown().text.startsWith(kChanged), qPrintable(dialogs.lastShown().text));
        QCOMPARE(w.jobEdit()->text(), u"老板"_s); // No: as typed
        QCOMPARE(w.passwordEdit()->text(), u"abc"_s);
        QVERIFY(w.accounts().isModified());
        QCOMPARE(stored(*other, u"select 职务 from usertable"_s), u"经理"_s);
        QCOMPARE(stored(*other, u"select 密码 from usertable"_s), hash);

        dialogs.answers.enqueue(true);
        QVERIFY(!w.saveAccount());
        QCOMPARE(dialogs.lastShown().kind, u"ask"_s);
        QCOMPARE(w.jobEdit()->text(), u"经理"_s); // Yes: as stored now
        QCOMPARE(w.passwordEdit()->text(), admin::UserAccountsWindow::passwordMask());
        QVERIFY(!w.accounts().isModified());

        w.editAccount();
        carstest::clearText(w.jobEdit());
        carstest::typeText(w.jobEdit(), u"老板"_s);
        QVERIFY(w.saveAccount());
        QCOMPARE(dialogs.lastShown().text, u"资料已保存!"_s);
        QCOMPARE(stored(*other, u"select 职务 from usertable"_s), u"老板"_s);
        QCOMPARE(stored(*other, u"select 密码 from usertable"_s), hash); // the password was not typed again
    }

    // An entry the other seat renamed: 保存 and a move to another entry ask; No
    // keeps the typed name where it is, Yes shows the stored name.
    void optionListsAskToReadTheEntryAgain()
    {
        ui::ScriptedDialogs dialogs;
        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        auto other = seat();
        QVERIFY(other->exec(u"insert into zlmc (zid, 名称) values (1, '张三'), (1, '李四'), (2, '脚垫'), "
                            u"(2, '座套')"_s));
        cars::OptionListsDialog form(app.optionLists());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        data::Query& entries = form.entries();
        QCOMPARE(entries.rowCount(), 2);
        const QString first = entries.value(u"名称"_s).toString();
        QVERIFY(other->exec(u"update zlmc set 名称 = 名称 || '（改）' where 名称 = '%1'"_s.arg(first)));

        QAbstractItemModel* model = form.entryGrid()->model();
        const int row = entries.currentRow();
        QVERIFY(model->setData(model->index(row, 0), u"我改的"_s));
        QVERIFY(!form.storeEntry());
        QCOMPARE(dialogs.lastShown().kind, u"ask"_s);
        QVERIFY2(dialogs.lastShown().text.startsWith(kChanged), qPrintable(dialogs.lastShown().text));
        QCOMPARE(model->index(row, 0).data().toString(), u"我改的"_s); // No: as typed

        // A move to the other entry stores first: the same question; No stays.
        dialogs.clear();
        form.entryGrid()->setCurrentIndex(model->index(1 - row, 0));
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.lastShown().kind, u"ask"_s);
        QCOMPARE(entries.currentRow(), row);
        QTRY_COMPARE(form.entryGrid()->currentIndex().row(), row);
        QCOMPARE(model->index(row, 0).data().toString(), u"我改的"_s);

        dialogs.answers.enqueue(true);
        QVERIFY(!form.storeEntry());
        QCOMPARE(model->index(row, 0).data().toString(), first + u"（改）"_s); // Yes: as stored now
        QVERIFY(!entries.isModified());
        QVERIFY(model->setData(model->index(row, 0), u"我改的"_s));
        QVERIFY(form.storeEntry());
        QCOMPARE(stored(*other, u"select count(*) from zlmc where 名称 = '我改的'"_s), u"1"_s);
        QCOMPARE(stored(*other, u"select count(*) from zlmc where 名称 like '%（改）'"_s), u"0"_s);
    }
};

QTEST_MAIN(TestPgOtherSeats)
#include "test_pgotherseats.moc"
