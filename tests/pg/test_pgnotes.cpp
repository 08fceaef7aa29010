// Seats on one server see each other's work: a write of one seat reaches the other
// seat's connection as a change note (and its own at once), the held rows pick up
// the other seat's cars, the in-memory search matches as the server's ILIKE does,
// and the car list and brand tree follow the other seat without disturbing what the
// user is doing.
#include "cars/brandpanel.h"
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "cars/carstatements.h"
#include "cars/seatrefresh.h"
#include "data/brandstore.h"
#include "data/connection.h"
#include "data/heldrows.h"
#include "data/query.h"
#include "data/settingsstore.h"
#include "data/sqliteengine.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"
#include "ui/scripteddialogs.h"

#include <QDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Waiting for another seat's note: far longer than it takes, so that a slow machine
// never fails the test.
constexpr int kDeadline = 30000;

// A note as it was told.
struct Heard {
    QByteArray table;
    QList<qint64> keys; // ascending
    bool whole = false;
    bool otherSeat = false;
};

// Keeps every note an engine tells.
class Ear {
public:
    explicit Ear(data::Engine& engine)
    {
        m_link = QObject::connect(
            engine.changeNotes(), &data::ChangeNotes::rowsChanged, [this](const data::RowChanges& n) {
                Heard h { n.table.toByteArray(), QList<qint64>(n.keys.begin(), n.keys.end()), n.whole, n.otherSeat };
                std::sort(h.keys.begin(), h.keys.end());
                heard << h;
            });
    }
    ~Ear() { QObject::disconnect(m_link); }
    Ear(const Ear&) = delete;
    Ear& operator=(const Ear&) = delete;

    QList<Heard> heard;

private:
    QMetaObject::Connection m_link;
};

} // namespace

class TestPgNotes : public QObject {
    Q_OBJECT

    testing::PgServer server;
    int databases = 0;
    qint64 markers = 900000;

    // A new database with the program's tables; its connection string.
    QString freshDatabase()
    {
        const QString info = server.createDatabase(u"notes%1"_s.arg(++databases));
        if (info.isEmpty())
            qFatal("cannot make a database: %s", qPrintable(server.error()));
        pg::PgEngine engine;
        QString message;
        if (!engine.open(info) || pg::createSchema(engine.server(), &message) != pg::SchemaResult::Created)
            qFatal("cannot make the tables: %s %s", qPrintable(engine.lastError()), qPrintable(message));
        return info;
    }

    // One seat: a connection whose statements go to the server.
    static std::unique_ptr<data::Connection> seat(const QString& info)
    {
        auto engine = std::make_unique<pg::PgEngine>();
        if (!engine->open(info))
            qFatal("cannot connect: %s", qPrintable(engine->lastError()));
        auto c = std::make_unique<data::Connection>();
        c->useEngine(std::move(engine));
        return c;
    }

    // A brand row whose note marks a point in the stream of notes.
    qint64 mark(data::Connection& c)
    {
        const qint64 key = ++markers;
        if (!c.exec(u"insert into cust (psid, 客户名称) values (%1, 'marker')"_s.arg(key)))
            qFatal("marker: %s", qPrintable(c.lastError()));
        return key;
    }
    static bool isMark(const Heard& h) { return h.table == "cust" && h.keys.size() == 1 && h.keys[0] > 900000; }
    static bool heardMark(const Ear& ear, qint64 key)
    {
        return std::any_of(ear.heard.begin(), ear.heard.end(),
            [&](const Heard& h) { return h.table == "cust" && h.keys == QList<qint64> { key }; });
    }
    static QList<Heard> withoutMarks(const QList<Heard>& heard)
    {
        QList<Heard> out;
        for (const auto& h : heard)
            if (!isMark(h))
                out << h;
        return out;
    }

    static int rowOfCar(data::Query& cars, qint64 id)
    {
        for (int r = 0; r < cars.rowCount(); ++r)
            if (cars.value(r, u"id"_s).toLongLong() == id)
                return r;
        return -1;
    }

    // Both seats of one database, for the notes test.
    QString notesInfo;
    std::unique_ptr<data::Connection> writer, reader;

private slots:
    void initTestCase()
    {
        PG_SERVER_REQUIRED(server);
        notesInfo = freshDatabase();
        writer = seat(notesInfo);
        reader = seat(notesInfo);
    }
    void cleanupTestCase()
    {
        writer.reset();
        reader.reset();
    }

    void notesReachTheOtherSeat_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QList<qint64>>("keys");
        QTest::addColumn<bool>("whole");
        const QList<qint64> none;
        QTest::newRow("a car added") << QStringList() << u"insert into cust_sp (id, 名称) values (101, '帕萨特')"_s
                                     << QByteArray("cust_sp") << QList<qint64> { 101 } << false;
        QTest::newRow("two brands renamed")
            << QStringList { u"insert into cust (psid, 客户名称) values (201, '大众'), (202, '丰田')"_s }
            << u"update cust set 客户名称 = 客户名称 || '汽车' where psid in (201, 202)"_s << QByteArray("cust")
            << QList<qint64> { 201, 202 } << false;
        QTest::newRow("a car's key changed, both keys") << QStringList { u"insert into cust_sp (id) values (102)"_s }
                                                        << u"update cust_sp set id = 103 where id = 102"_s
                                                        << QByteArray("cust_sp") << QList<qint64> { 102, 103 } << false;
        QTest::newRow("a photo deleted")
            << QStringList { u"insert into qctp (tpid, id, 图片) values (301, 101, '\\x00ff')"_s }
            << u"delete from qctp where tpid = 301"_s << QByteArray("qctp") << QList<qint64> { 301 } << false;
        QTest::newRow("more cars than a note holds: the whole table")
            << QStringList() << u"insert into cust_sp (id, 名称) select 1000 + g, '车' from generate_series(1, 400) g"_s
            << QByteArray("cust_sp") << none << true;
        QTest::newRow("photos emptied: the whole table")
            << QStringList { u"insert into qctp (tpid, id) values (302, 101)"_s } << u"truncate qctp"_s
            << QByteArray("qctp") << none << true;
        QTest::newRow("no row changed: no note")
            << QStringList() << u"update cust_sp set 名称 = 'x' where id = -1"_s << QByteArray() << none << false;
        QTest::newRow("a table no seat shows: no note")
            << QStringList() << u"insert into zlmc (zid, 名称) values (1, '老刘')"_s << QByteArray() << none << false;
    }
    void notesReachTheOtherSeat()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, sql);
        QFETCH(QByteArray, table);
        QFETCH(QList<qint64>, keys);
        QFETCH(bool, whole);
        Ear own(writer->engine());
        Ear other(reader->engine());
        for (const auto& s : before)
            QVERIFY2(writer->exec(s), qPrintable(writer->lastError()));
        const qint64 ready = mark(*writer);
        QTRY_VERIFY_WITH_TIMEOUT(heardMark(other, ready), kDeadline);
        own.heard.clear();
        other.heard.clear();

        QVERIFY2(writer->exec(sql), qPrintable(writer->lastError()));
        // The seat's own note comes with its statement, before any event is handled.
        const QList<Heard> ownNotes = withoutMarks(own.heard);
        const qint64 done = mark(*writer);
        QTRY_VERIFY_WITH_TIMEOUT(heardMark(other, done), kDeadline);
        const QList<Heard> otherNotes = withoutMarks(other.heard);

        if (table.isEmpty()) {
            QCOMPARE(ownNotes.size(), 0);
            QCOMPARE(otherNotes.size(), 0);
            return;
        }
        QCOMPARE(ownNotes.size(), 1);
        QCOMPARE(otherNotes.size(), 1);
        for (const Heard& h : { ownNotes[0], otherNotes[0] }) {
            QCOMPARE(h.table, table);
            QCOMPARE(h.keys, keys);
            QCOMPARE(h.whole, whole);
        }
        QVERIFY(!ownNotes[0].otherSeat);
        QVERIFY(otherNotes[0].otherSeat);
    }

    // Notes of a transaction come when it commits, and none when it rolls back.
    void notesComeAtTheCommit()
    {
        Ear own(writer->engine());
        Ear other(reader->engine());
        data::Engine& e = writer->engine();
        QVERIFY(e.begin());
        QVERIFY(e.exec(u"insert into cust_sp (id) values (501)"_s));
        QVERIFY(e.exec(u"insert into cust_sp (id) values (502)"_s));
        QCOMPARE(own.heard.size(), 0);
        QVERIFY(e.commit());
        QCOMPARE(withoutMarks(own.heard).size(), 2);
        QVERIFY(e.begin());
        QVERIFY(e.exec(u"delete from cust_sp where id = 501"_s));
        QVERIFY(e.rollback());
        const qint64 done = mark(*writer);
        QTRY_VERIFY_WITH_TIMEOUT(heardMark(other, done), kDeadline);
        const QList<Heard> notes = withoutMarks(other.heard);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].keys, QList<qint64> { 501 });
        QCOMPARE(notes[1].keys, QList<qint64> { 502 });
    }

    void noteTexts_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QList<qint64>>("keys");
        QTest::addColumn<bool>("whole");
        QTest::newRow("keys") << QByteArray("cust_sp:3,17,9000000000") << true << QByteArray("cust_sp")
                              << QList<qint64> { 3, 17, 9000000000 } << false;
        QTest::newRow("the whole table") << QByteArray("qctp:*") << true << QByteArray("qctp") << QList<qint64>()
                                         << true;
        QTest::newRow("no table") << QByteArray(":1") << false << QByteArray() << QList<qint64>() << false;
        QTest::newRow("no colon") << QByteArray("cust") << false << QByteArray() << QList<qint64>() << false;
        QTest::newRow("a key that is no number")
            << QByteArray("cust:1,x") << false << QByteArray() << QList<qint64>() << false;
        QTest::newRow("no keys") << QByteArray("cust:") << false << QByteArray() << QList<qint64>() << false;
    }
    // What the engine makes of a note's text; one it cannot read stands for
    // "everything changed".
    void noteTexts()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, read);
        QByteArray table;
        QVector<qint64> keys;
        bool whole = false;
        QCOMPARE(pg::PgEngine::parseNote(payload, &table, &keys, &whole), read);
        if (!read)
            return;
        QTEST(table, "table");
        QTEST(QList<qint64>(keys.begin(), keys.end()), "keys");
        QTEST(whole, "whole");
    }

    // The held rows of one seat pick up the cars another seat adds, changes and
    // deletes, and the seat's own writes without waiting for the event loop.
    void heldRowsFollowTheOtherSeat()
    {
        const QString info = freshDatabase();
        auto mine = seat(info);
        auto theirs = seat(info);
        data::HeldRows held(*mine, u"cust_sp"_s, cars::heldTexts(), cars::heldOthers(), u"汽车状态"_s);
        QVERIFY2(held.reload(), qPrintable(held.lastError()));
        QCOMPARE(held.rows().rows.size(), 0);

        const auto keysHeld = [&] { return QList<qint64>(held.rows().keys.begin(), held.rows().keys.end()); };
        QVERIFY(theirs->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (7, '在售', 'Ａｕｄｉ Ä6')"_s));
        QTRY_VERIFY_WITH_TIMEOUT(held.hasChanges(), kDeadline);
        QVERIFY2(held.sync(), qPrintable(held.lastError()));
        QCOMPARE(keysHeld(), QList<qint64> { 7 });

        // Found as the engine's LIKE finds it: ASCII letters without case, full-width
        // and accented ones as they are (as the server's statements and the file do).
        data::HeldRows::Selection search;
        search.test = data::HeldRows::Test::Like;
        search.value = u"%ｕｄｉ Ä6%"_s.toUtf8();
        search.columns = { held.textIndex(u"名称"_s) };
        QVector<int> picked;
        QVERIFY(data::HeldRows::select(held.rows(), search, &picked));
        QCOMPARE(picked.size(), 1);

        QVERIFY(theirs->exec(u"update cust_sp set 名称 = '途观' where id = 7"_s));
        QTRY_VERIFY_WITH_TIMEOUT(held.hasChanges(), kDeadline);
        QVERIFY(held.sync());
        QVERIFY(data::HeldRows::select(held.rows(), search, &picked));
        QCOMPARE(picked.size(), 0);

        QVERIFY(mine->exec(u"insert into cust_sp (id, 汽车状态) values (8, '已卖出')"_s));
        QVERIFY(held.hasChanges()); // told with the statement
        QVERIFY(held.sync());
        QCOMPARE(keysHeld(), (QList<qint64> { 7, 8 }));

        QVERIFY(theirs->exec(u"delete from cust_sp where id = 7"_s));
        QTRY_VERIFY_WITH_TIMEOUT(held.hasChanges(), kDeadline);
        QVERIFY(held.sync());
        QCOMPARE(keysHeld(), QList<qint64> { 8 });
    }

    // The server engine's LIKE is the file's: ASCII letters without case, every other
    // letter as it is, no escape character (so that a search gives the same cars on
    // both, and the held rows' matcher is the same for both).
    void likeMatchesAsEachEngine_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ASCII letters") << u"%bmw%"_s << u"BMW X5"_s << true;
        QTest::newRow("full-width letters") << u"%ａｕｄｉ%"_s << u"ＡＵＤＩ Ａ6"_s << false;
        QTest::newRow("full-width letters as typed") << u"%ａｕｄｉ%"_s << u"ａｕｄｉ Ａ6"_s << true;
        QTest::newRow("full-width pattern") << u"%ＢＭＷ%"_s << u"ｂｍｗ"_s << false;
        QTest::newRow("accented letters") << u"%märz%"_s << u"MÄRZ"_s << false;
        QTest::newRow("accented letters, ASCII ones in other case") << u"%märz%"_s << u"MäRZ"_s << true;
        QTest::newRow("Cyrillic") << u"лада%"_s << u"ЛАДА Нива"_s << false;
        QTest::newRow("Chinese as it is") << u"%大众%"_s << u"上汽大众"_s << true;
        QTest::newRow("one character is one Chinese character") << u"大_"_s << u"大众"_s << true;
        QTest::newRow("one character, not two") << u"大_"_s << u"大众汽车"_s << false;
        QTest::newRow("capital I with a dot") << u"%istanbul%"_s << u"İSTANBUL"_s << false;
        QTest::newRow("sigma") << u"%ος"_s << u"ΟΔΟΣ"_s << false;
        QTest::newRow("a backslash is no escape") << u"%10\\%%"_s << u"九折10%"_s << false;
        QTest::newRow("a backslash is a backslash") << u"%a\\b%"_s << u"a\\b"_s << true;
        QTest::newRow("no text is like a longer pattern") << u"_%"_s << u""_s << false;
        QTest::newRow("percent alone") << u"%"_s << u""_s << true;
    }
    // The held rows' matcher keeps the rows each engine keeps, checked against the
    // engine itself (its LIKE as the program writes it).
    void likeMatchesAsEachEngine()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);

        testing::TempProgram file;
        data::Engine& sqlite = file.app->connection().engine();
        const QByteArray t = text.toUtf8();
        for (data::Engine* engine : { &writer->engine(), &sqlite }) {
            auto st = engine->prepare(u"SELECT "_s + engine->likeNoCase(u":text"_s, u":pattern"_s));
            QVERIFY2(
                st && st->bind(u"text"_s, text) && st->bind(u"pattern"_s, pattern), qPrintable(engine->lastError()));
            QCOMPARE(st->step(), data::Statement::Step::Row);
            QCOMPARE(st->integer(0) == 1, matches);
            QCOMPARE(data::SqliteEngine::like(pattern.toUtf8().constData(), t.constData()), matches);
        }
    }

    // The car list follows another seat's new car only once the car being edited
    // is stored, then stands on the same car at the same place.
    void carListWaitsForTheEditThenFollows()
    {
        ui::ScriptedDialogs dialogs;
        const QString info = freshDatabase();
        auto mine = seat(info);
        auto theirs = seat(info);
        QVERIFY(mine->exec(u"insert into cust_sp (id, 汽车状态, 名称) select g, '在售', '车' || g "
                           u"from generate_series(1, 60) g"_s));
        data::Query carsQuery(mine.get());
        data::SettingsStore settings(*mine);
        cars::CarListFilter filter(carsQuery);
        cars::CarListPage page(filter, settings);
        page.resize(900, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.showInitialList());
        QCOMPARE(carsQuery.rowCount(), 60);

        QVERIFY(carsQuery.moveTo(rowOfCar(carsQuery, 40)));
        QScrollBar* scroll = page.grid()->verticalScrollBar();
        QVERIFY(scroll->maximum() > 10);
        scroll->setValue(scroll->maximum() / 2);
        const int top = scroll->value();
        QVERIFY(carsQuery.setValue(u"汽车备注"_s, u"刚打的字"_s));

        QVERIFY(theirs->exec(u"insert into cust_sp (id, 汽车状态, 名称) values (61, '在售', '新到的车')"_s));
        QTRY_VERIFY_WITH_TIMEOUT(page.isRefreshWaiting(), kDeadline);
        QTest::qWait(cars::SeatRefresh::kGatherMs + 3 * cars::SeatRefresh::kRetryMs);
        QVERIFY(page.isRefreshWaiting());
        QCOMPARE(carsQuery.rowCount(), 60);
        QVERIFY(carsQuery.isEditing());
        QCOMPARE(carsQuery.value(u"汽车备注"_s).toString(), u"刚打的字"_s);

        QVERIFY2(carsQuery.post(), qPrintable(carsQuery.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(carsQuery.rowCount(), 61, kDeadline);
        QVERIFY(!page.isRefreshWaiting());
        QCOMPARE(carsQuery.value(u"id"_s).toLongLong(), 40);
        QCOMPARE(carsQuery.value(u"汽车备注"_s).toString(), u"刚打的字"_s);
        QCOMPARE(page.grid()->currentIndex().row(), carsQuery.currentRow());
        QCOMPARE(scroll->value(), top);
        QVERIFY(rowOfCar(carsQuery, 61) >= 0);
        QVERIFY(dialogs.shown.isEmpty());

        // A car the other seat deleted leaves the list; the list stays on the row
        // where the current car stood.
        const int row = carsQuery.currentRow();
        QVERIFY(theirs->exec(u"delete from cust_sp where id = 40"_s));
        QTRY_COMPARE_WITH_TIMEOUT(carsQuery.rowCount(), 60, kDeadline);
        QCOMPARE(carsQuery.currentRow(), row);
        QVERIFY(rowOfCar(carsQuery, 40) < 0);
    }

    // The brand tree follows another seat's brands with the same brand chosen and
    // the same branches folded; a renamed chosen brand is renamed for new cars too;
    // while a dialog is open it waits.
    void brandTreeFollowsTheOtherSeat()
    {
        ui::ScriptedDialogs dialogs;
        const QString info = freshDatabase();
        auto mine = seat(info);
        auto theirs = seat(info);
        QVERIFY(mine->exec(u"insert into cust (psid, fatherid, 客户名称) values (1, 0, '德系'), (2, 1, '大众'), "
                           u"(3, 0, '日系'), (4, 3, '丰田')"_s));
        data::BrandStore brands(*mine);
        cars::BrandPanel panel(brands);
        panel.resize(225, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.buildTree();
        panel.tree()->setCurrentItem(panel.findNode(2));
        panel.findNode(3)->setExpanded(false);
        QSignalSpy chosen(&panel, &cars::BrandPanel::brandChosen);
        QSignalSpy renamed(&panel, &cars::BrandPanel::brandRenamed);

        QVERIFY(theirs->exec(u"insert into cust (psid, fatherid, 客户名称) values (5, 3, '本田')"_s));
        QTRY_VERIFY_WITH_TIMEOUT(panel.findNode(5), kDeadline);
        QCOMPARE(panel.findNode(5)->parent(), panel.findNode(3));
        QCOMPARE(panel.tree()->currentItem(), panel.findNode(2));
        QVERIFY(!panel.findNode(3)->isExpanded());
        QVERIFY(panel.findNode(1)->isExpanded());
        QCOMPARE(chosen.size(), 0);
        QCOMPARE(renamed.size(), 0);

        QVERIFY(theirs->exec(u"update cust set 客户名称 = '一汽-大众' where psid = 2"_s));
        QTRY_COMPARE_WITH_TIMEOUT(panel.findNode(2)->text(0), u"一汽-大众"_s, kDeadline);
        QCOMPARE(renamed.size(), 1);
        QCOMPARE(renamed[0], (QVariantList { qint64(2), u"一汽-大众"_s }));

        QDialog dialog(&panel);
        dialog.setModal(true);
        dialog.show();
        QVERIFY(cars::SeatRefresh::dialogOpen());
        QVERIFY(theirs->exec(u"insert into cust (psid, fatherid, 客户名称) values (6, 0, '美系')"_s));
        QTRY_VERIFY_WITH_TIMEOUT(panel.isRefreshWaiting(), kDeadline);
        QTest::qWait(cars::SeatRefresh::kGatherMs + 3 * cars::SeatRefresh::kRetryMs);
        QVERIFY(!panel.findNode(6));
        dialog.hide();
        QTRY_VERIFY_WITH_TIMEOUT(panel.findNode(6), kDeadline);
        QVERIFY(dialogs.shown.isEmpty());
    }
};

QTEST_MAIN(TestPgNotes)
#include "test_pgnotes.moc"
