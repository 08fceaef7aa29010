// A seat whose server restarts: while the server is gone every action says that it
// cannot be reached, naming it; the typed values stay and are stored at the first
// action once it answers again, on a connection made anew; the rows held are read
// again then; the close-time copy says it could not be made. A transaction the
// restart cut off is not carried on over the new connection.
#include "admin/backup.h"
#include "cars/cardetailwindow.h"
#include "cars/carfixture.h"
#include "cars/carlistfilter.h"
#include "cars/carstatements.h"
#include "data/appdata.h"
#include "data/backuprecordstore.h"
#include "data/connection.h"
#include "data/heldrows.h"
#include "data/query.h"
#include "data/transaction.h"
#include "pg/pgengine.h"
#include "support/serverseats.h"
#include "ui/scripteddialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kUnreachable = u"无法连接数据库服务器。"_s;
constexpr int kDeadline = 30000;

} // namespace

class TestPgRestart : public QObject, testing::ServerSeats {
    Q_OBJECT

    // The message names the server and the database, whatever else it says.
    void namesTheServer(const QString& message)
    {
        QVERIFY2(message.startsWith(kUnreachable), qPrintable(message));
        QVERIFY2(message.contains(u"数据库服务器："_s + QDir::tempPath()), qPrintable(message));
        QVERIFY2(message.contains(u"数据库：restart"_s), qPrintable(message));
    }
    void restartSoon()
    {
        if (!server.isRunning())
            QVERIFY2(server.startAgain(), qPrintable(server.error()));
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }
    void init() { QVERIFY2(freshDatabase(u"restart"_s), qPrintable(server.error())); }
    void cleanup() { restartSoon(); } // a failed test leaves the server running for the next

    // The dataset's edit outlives the restart: refused with the server's name while
    // it is gone (every time, not "not open"), stored once it is back; the held rows
    // then hold what another seat did meanwhile.
    void anEditIsStoredOnceTheServerIsBack()
    {
        auto other = seat();
        QVERIFY(other->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (1, '在售', '宝马'), "
                            u"(2, '在售', '奥迪')"_s));
        auto mine = seat();
        data::HeldRows held(*mine, u"cust_sp"_s, cars::heldTexts(), cars::heldOthers(), u"汽车状态"_s);
        QVERIFY2(held.reload(), qPrintable(held.lastError()));
        data::Query cars(mine.get());
        cars.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY2(cars.open(), qPrintable(cars.lastError()));
        QVERIFY(cars.setValue(u"名称"_s, u"宝马X5"_s));

        QVERIFY2(server.stopForNow(), qPrintable(server.error()));
        other.reset();
        for (int attempt = 0; attempt < 2; ++attempt) {
            QVERIFY(!cars.post());
            namesTheServer(cars.lastError());
            QCOMPARE(cars.lastErrorKind(), data::ErrorKind::Gone);
            QCOMPARE(cars.state(), data::Query::Edit);
            QCOMPARE(cars.value(u"名称"_s).toString(), u"宝马X5"_s);
        }
        QVERIFY(mine->isOpen()); // open for the program: the next action connects again

        QVERIFY2(server.startAgain(), qPrintable(server.error()));
        // Another seat changes a car before this one does anything: no note of it
        // reaches this seat, whose connection is not made yet.
        other = seat();
        QVERIFY(other->exec(u"update cust_sp set 名称 = '奥迪A6' where id = 2"_s));
        QVERIFY(other->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (3, '在售', '大众')"_s));
        QVERIFY2(cars.post(), qPrintable(cars.lastError()));
        QCOMPARE(stored(*other, u"select 名称 from cust_sp where id = 1"_s), u"宝马X5"_s);
        QVERIFY(held.hasChanges()); // everything read again
        QVERIFY2(held.sync(), qPrintable(held.lastError()));
        QCOMPARE(held.rows().keys.size(), 3);

        // The new connection hears the other seat again.
        QVERIFY(other->exec(u"delete from cust_sp where id = 3"_s));
        QTRY_VERIFY_WITH_TIMEOUT(held.hasChanges(), kDeadline);
    }

    // The car window: 保存 while the server is gone tells it and keeps the typed
    // name in its box; 保存 once it is back stores it.
    void theCarWindowKeepsTheTypedValuesOverARestart()
    {
        ui::ScriptedDialogs dialogs;
        auto other = seat();
        QVERIFY(other->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (1, '在售', '宝马')"_s));
        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        cars::CarListFilter filter(app.cars());
        QVERIFY2(filter.showAll(), qPrintable(filter.lastError()));
        cars::CarDetailWindow form(filter, app.brands(), app.optionLists(), app.photos());
        form.showCar();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit* name = form.edit(u"名称"_s);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, u"X"_s);

        QVERIFY2(server.stopForNow(), qPrintable(server.error()));
        form.saveButton()->click();
        QVERIFY(!dialogs.shown.isEmpty());
        namesTheServer(dialogs.lastText());
        QCOMPARE(name->text(), u"X"_s);

        QVERIFY2(server.startAgain(), qPrintable(server.error()));
        dialogs.clear();
        form.saveButton()->click();
        QCOMPARE(dialogs.lastText(), u"资料已保存!"_s);
        QCOMPARE(name->text(), u"X"_s);
        QCOMPARE(stored(*other, u"select 名称 from cust_sp where id = 1"_s), u"X"_s);
    }

    // The close-time copy with the server gone says it was not made; with the
    // server back (the connection not yet made again) it is made.
    void theCloseTimeCopyTellsAServerThatIsGone()
    {
        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        const QDateTime now(QDate(2026, 12, 13), QTime(18, 0));
        const QString folder = admin::dayFolder(dir.path(), now.date());

        QVERIFY2(server.stopForNow(), qPrintable(server.error()));
        QVERIFY(app.isReady()); // not skipped as if there were no database
        QString error;
        QVERIFY(!admin::backUp(app.connection(), app.backupRecord(), now, folder, &error));
        namesTheServer(error);
        QVERIFY2(error.contains(u"原有的备份文件和备份记录没有改动"_s), qPrintable(error));
        QVERIFY(!QFileInfo::exists(folder + u"/trfp.mdb"_s));

        QVERIFY2(server.startAgain(), qPrintable(server.error()));
        QVERIFY2(admin::backUp(app.connection(), app.backupRecord(), now, folder, &error), qPrintable(error));
        QVERIFY(QFileInfo(folder + u"/trfp.mdb"_s).isFile());
    }

    // A transaction the restart cut off stays failed to its end: its later
    // statements and its commit do not run on a new connection (which would store
    // them without the statements the restart lost). The next one works.
    void aTransactionCutOffIsNotCarriedOn()
    {
        auto mine = seat();
        {
            data::Transaction tx(*mine);
            QVERIFY(tx.isActive());
            QVERIFY(mine->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (1, '在售', '宝马')"_s));
            QVERIFY2(server.stopForNow(), qPrintable(server.error()));
            QVERIFY2(server.startAgain(), qPrintable(server.error()));
            QVERIFY(!mine->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (2, '在售', '奥迪')"_s));
            QVERIFY2(mine->lastError().startsWith(u"与数据库服务器的连接已断开"_s), qPrintable(mine->lastError()));
            QVERIFY(mine->engine().inTransaction());
            QVERIFY(!tx.commit());
        }
        QVERIFY(!mine->engine().inTransaction());
        {
            data::Transaction tx(*mine);
            QVERIFY2(tx.isActive(), qPrintable(tx.lastError()));
            QVERIFY(mine->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (3, '在售', '大众')"_s));
            QVERIFY(tx.commit());
        }
        QCOMPARE(stored(*mine, u"select count(*) from cust_sp where id in (1, 2)"_s), u"0"_s);
        QCOMPARE(stored(*mine, u"select count(*) from cust_sp where id = 3"_s), u"1"_s);
    }

    // The first connection failing names the server it tried too.
    void aServerThatIsNotThereIsNamed()
    {
        QVERIFY2(server.stopForNow(), qPrintable(server.error()));
        pg::PgEngine e;
        QVERIFY(!e.open(info));
        namesTheServer(e.lastError());
        QVERIFY(!e.isOpen());
    }
};

QTEST_MAIN(TestPgRestart)
#include "test_pgrestart.moc"
