// Several seats on one server: every row carries a version that every write moves,
// a save writes only over the version it read, and a row another seat changed
// meanwhile is refused with the typed values kept, never overwritten.
#include "cars/cardetailwindow.h"
#include "cars/carfixture.h"
#include "cars/carlistfilter.h"
#include "data/appdata.h"
#include "data/brandstore.h"
#include "data/connection.h"
#include "data/query.h"
#include "data/schema.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "support/serverseats.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kChanged = u"该资料已被其他用户修改，请刷新后再改。"_s;

} // namespace

class TestRowVersion : public QObject, testing::ServerSeats {
    Q_OBJECT

    static QVariant stored(data::Connection& c, const QString& sql, qint64 key)
    {
        data::Query q(&c);
        q.setSql({ sql });
        q.setParam(u"key"_s, key);
        if (!q.open() || q.rowCount() != 1)
            return u"<no row: %1>"_s.arg(q.lastError());
        return q.value(0, 0);
    }
    static QVariant car(data::Connection& c, qint64 id, const QString& column)
    {
        return stored(c, u"select %1 from cust_sp where id = :key"_s.arg(column), id);
    }
    static qint64 carVersion(data::Connection& c, qint64 id)
    {
        return stored(c, u"select _rowversion as v from cust_sp where id = :key"_s, id).toLongLong();
    }

    static qint64 addCar(data::Connection& c, const QString& name, const QString& owner)
    {
        data::Query q(&c);
        q.setSql({ u"select * from cust_sp where 1=0"_s });
        if (!q.open() || !q.append() || !q.setValue(u"名称"_s, name) || !q.setValue(u"车主名称"_s, owner)
            || !q.setValue(u"客户名称"_s, u"宝马"_s) || !q.post())
            qFatal("cannot add a car: %s", qPrintable(q.lastError()));
        return q.rowKey();
    }

    static bool openCars(data::Query& q)
    {
        q.setSql({ u"select * from cust_sp order by id"_s });
        return q.open();
    }

private slots:
    void initTestCase() { PG_SERVER_REQUIRED(server); }

    void init() { QVERIFY2(freshDatabase(u"rows"_s), qPrintable(server.error())); }

    // Whatever statement writes a row, of any table, moves its version by one; a
    // version the statement sets itself is no way back.
    void everyWriteMovesTheVersion_data()
    {
        QTest::addColumn<QString>("table");
        for (const auto& t : data::tables())
            QTest::newRow(qPrintable(t.name)) << t.name;
    }
    void everyWriteMovesTheVersion()
    {
        QFETCH(QString, table);
        auto e = engine();
        pg::Server& s = e->server();
        const QString key = pg::quoted(pg::keyColumn(*data::findTable(table)));
        pg::Rows made;
        QVERIFY2(
            s.exec(u"INSERT INTO %1 DEFAULT VALUES RETURNING %2, _rowversion"_s.arg(pg::quoted(table), key), {}, &made),
            qPrintable(s.lastError()));
        const QVariant k = made.value(0, 0);
        QCOMPARE(made.value(0, 1).toLongLong(), 1);
        const auto versionAfter = [&](const QString& update) {
            pg::Rows r;
            if (!s.exec(update.arg(pg::quoted(table), key), { k })
                || !s.exec(u"SELECT _rowversion FROM %1 WHERE %2 = $1"_s.arg(pg::quoted(table), key), { k }, &r))
                qFatal("%s", qPrintable(s.lastError()));
            return r.value(0, 0).toLongLong();
        };
        QCOMPARE(versionAfter(u"UPDATE %1 SET %2 = %2 WHERE %2 = $1"_s), 2);
        QCOMPARE(versionAfter(u"UPDATE %1 SET _rowversion = 1 WHERE %2 = $1"_s), 3);
        QCOMPARE(versionAfter(u"UPDATE %1 SET _rowversion = _rowversion + 10 WHERE %2 = $1"_s), 4);
    }

    // The version is read with every row but is none of the result's columns, also
    // where "select *" of a join brings it in the middle of a row.
    void theVersionIsNoColumnOfAResult()
    {
        auto c = seat();
        const qint64 id = addCar(*c, u"宝马320i"_s, u"张三"_s);
        data::Query q(c.get());
        QVERIFY(openCars(q));
        QStringList names;
        for (const auto& col : data::findTable(u"cust_sp"_s)->columns)
            names << pg::serverName(col.name);
        QCOMPARE(q.columns(), names);
        QCOMPARE(q.value(u"名称"_s).toString(), u"宝马320i"_s);
        QCOMPARE(q.rowKey(), id);
        QCOMPARE(q.rowVersion(), 1);

        QVERIFY(c->exec(u"insert into zlmc (zid, 名称) values (1, '老刘')"_s));
        data::Query join(c.get());
        join.setSql({ u"select * from zllb inner join zlmc on zllb.zid = zlmc.zid"_s });
        QVERIFY2(join.open(), qPrintable(join.lastError()));
        QVERIFY(!join.columns().contains(u"_rowversion"_s, Qt::CaseInsensitive));
        QCOMPARE(join.columns().size(),
            data::findTable(u"zllb"_s)->columns.size() + data::findTable(u"zlmc"_s)->columns.size());
        QCOMPARE(join.rowCount(), 1);
        QCOMPARE(join.value(u"资料类别"_s).toString(), u"业务员"_s);
        QCOMPARE(join.value(u"名称"_s).toString(), u"老刘"_s);
    }

    // Two seats read the same car; the first saves. The second's save is refused and
    // keeps what was typed; nothing of the first seat's change is lost. Read again,
    // the second seat saves over the new version.
    void aSaveOverAnotherSeatsChangeIsRefused()
    {
        auto first = seat();
        auto second = seat();
        const qint64 id = addCar(*first, u"宝马320i"_s, u"张三"_s);
        data::Query a(first.get()), b(second.get());
        QVERIFY(openCars(a));
        QVERIFY(openCars(b));

        QVERIFY(a.setValue(u"名称"_s, u"宝马325i"_s));
        QVERIFY2(a.post(), qPrintable(a.lastError()));
        QCOMPARE(a.rowVersion(), 2); // the saved row read back
        QCOMPARE(carVersion(*first, id), 2);

        QVERIFY(b.setValue(u"名称"_s, u"宝马330i"_s));
        QVERIFY(b.setValue(u"车主手机"_s, u"13900000000"_s));
        QVERIFY(!b.post());
        QCOMPARE(b.lastError(), kChanged);
        QCOMPARE(b.lastErrorKind(), data::ErrorKind::Conflict);
        QCOMPARE(b.state(), data::Query::Edit);
        QCOMPARE(b.value(u"名称"_s).toString(), u"宝马330i"_s);
        QCOMPARE(b.value(u"车主手机"_s).toString(), u"13900000000"_s);
        QCOMPARE(car(*second, id, u"名称"_s).toString(), u"宝马325i"_s);
        QVERIFY(car(*second, id, u"车主手机"_s).isNull());
        QCOMPARE(carVersion(*second, id), 2);
        // A move stores first: refused the same way, and the row stays current.
        QVERIFY(!b.save());
        QCOMPARE(b.lastErrorKind(), data::ErrorKind::Conflict);

        QVERIFY2(b.refreshRow(), qPrintable(b.lastError()));
        QCOMPARE(b.state(), data::Query::Browse);
        QVERIFY(!b.isModified());
        QCOMPARE(b.value(u"名称"_s).toString(), u"宝马325i"_s);
        QCOMPARE(b.rowVersion(), 2);
        QVERIFY(b.setValue(u"车主手机"_s, u"13900000000"_s));
        QVERIFY2(b.post(), qPrintable(b.lastError()));
        QCOMPARE(b.rowVersion(), 3);
        QCOMPARE(car(*first, id, u"名称"_s).toString(), u"宝马325i"_s);
        QCOMPARE(car(*first, id, u"车主手机"_s).toString(), u"13900000000"_s);

        // Now the first seat holds the old version; dropping its edit shows the row
        // as stored now.
        QVERIFY(a.setValue(u"车主名称"_s, u"李四"_s));
        QVERIFY(!a.post());
        QCOMPARE(a.lastErrorKind(), data::ErrorKind::Conflict);
        a.cancel();
        QCOMPARE(a.value(u"车主手机"_s).toString(), u"13900000000"_s);
        QCOMPARE(a.value(u"车主名称"_s).toString(), u"张三"_s);
        QCOMPARE(a.rowVersion(), 3);
        QVERIFY(a.setValue(u"车主名称"_s, u"李四"_s));
        QVERIFY2(a.post(), qPrintable(a.lastError()));
        QCOMPARE(car(*second, id, u"车主名称"_s).toString(), u"李四"_s);
    }

    // A row another seat deleted: deleting it too simply drops it; a save of it says
    // it is gone (no conflict to reload), and reading it again fails.
    void aRowAnotherSeatDeleted()
    {
        auto first = seat();
        auto second = seat();
        addCar(*first, u"宝马320i"_s, u"张三"_s);
        addCar(*first, u"奥迪A4"_s, u"李四"_s);
        data::Query a(first.get()), b(second.get());
        QVERIFY(openCars(a));
        QVERIFY(openCars(b));
        QVERIFY(a.remove());

        QVERIFY2(b.remove(), qPrintable(b.lastError()));
        QCOMPARE(b.lastError(), QString());
        QCOMPARE(b.rowCount(), 1);

        QVERIFY(a.setValue(u"名称"_s, u"奥迪A6"_s)); // now on the second car
        QVERIFY(b.remove());
        QVERIFY(!a.post());
        QVERIFY(a.lastErrorKind() != data::ErrorKind::Conflict);
        QVERIFY2(a.lastError().contains(u"已被删除"_s), qPrintable(a.lastError()));
        QVERIFY(!a.refreshRow());
        QCOMPARE(a.value(u"名称"_s).toString(), u"奥迪A6"_s); // still as typed
    }

    // The car detail window: a refused save offers to read the car again. No keeps
    // the typed values in the boxes; Yes shows the stored ones, and the next save
    // goes through.
    void theCarWindowOffersToReadTheCarAgain()
    {
        auto other = seat();
        const qint64 id = addCar(*other, u"宝马320i"_s, u"张三"_s);
        QTemporaryDir dir;
        data::AppData app(dir.path());
        app.useServer(engine());
        cars::CarListFilter filter(app.cars());
        QVERIFY2(filter.showAll(), qPrintable(filter.lastError()));
        ui::ScriptedDialogs dlg;
        cars::CarDetailWindow form(filter, app.brands(), app.optionLists(), app.photos());
        form.showCar();
        QLineEdit* name = form.edit(u"名称"_s);
        QLineEdit* owner = form.edit(u"车主名称"_s);
        QCOMPARE(name->text(), u"宝马320i"_s);

        data::Query b(other.get());
        QVERIFY(openCars(b));
        QVERIFY(b.setValue(u"车主名称"_s, u"王五"_s));
        QVERIFY(b.post());

        carstest::clearText(name);
        carstest::typeText(name, u"宝马330i"_s);
        form.saveCar();
        QCOMPARE(dlg.lastShown().kind, u"ask"_s);
        QVERIFY2(dlg.lastShown().text.startsWith(kChanged), qPrintable(dlg.lastShown().text));
        QCOMPARE(name->text(), u"宝马330i"_s); // No: as typed
        QCOMPARE(owner->text(), u"张三"_s);
        QVERIFY(app.cars().isModified());
        QCOMPARE(car(*other, id, u"名称"_s).toString(), u"宝马320i"_s);
        QCOMPARE(car(*other, id, u"车主名称"_s).toString(), u"王五"_s);

        dlg.answers.enqueue(true);
        form.saveCar();
        QCOMPARE(dlg.lastShown().kind, u"ask"_s);
        QCOMPARE(name->text(), u"宝马320i"_s); // Yes: as stored now
        QCOMPARE(owner->text(), u"王五"_s);
        QVERIFY(!app.cars().isModified());

        carstest::clearText(name);
        carstest::typeText(name, u"宝马330i"_s);
        form.saveCar();
        QCOMPARE(dlg.lastShown().text, u"资料已保存!"_s);
        QCOMPARE(car(*other, id, u"名称"_s).toString(), u"宝马330i"_s);
        QCOMPARE(car(*other, id, u"车主名称"_s).toString(), u"王五"_s);
    }

    // A brand rename carries the brand's cars along only over the name read: after
    // another seat renamed it, it is refused and nothing changes. A brand without a
    // name (read as empty text) can be renamed.
    void brandRenameOverAnotherSeatsRename()
    {
        auto first = seat();
        auto second = seat();
        data::BrandStore a(*first), b(*second);
        const auto vw = a.add(0, u"大众"_s);
        QVERIFY2(vw, qPrintable(a.lastError()));
        QVERIFY(first->exec(u"insert into cust_sp (客户名称) values ('大众'), ('大众'), ('丰田')"_s));

        QVERIFY2(b.rename(*vw, u"大众"_s, u"上汽大众"_s), qPrintable(b.lastError()));
        QVERIFY(!a.rename(*vw, u"大众"_s, u"一汽大众"_s));
        QCOMPARE(a.lastError(), kChanged);
        QCOMPARE(a.names(), std::optional<QStringList>(QStringList { u"上汽大众"_s }));
        QCOMPARE(a.hasCars(u"上汽大众"_s), std::optional<bool>(true));
        QCOMPARE(a.hasCars(u"一汽大众"_s), std::optional<bool>(false));

        QVERIFY(b.remove(*vw));
        QVERIFY(!a.rename(*vw, u"上汽大众"_s, u"一汽大众"_s));
        QVERIFY2(a.lastError().contains(u"已被删除"_s), qPrintable(a.lastError()));

        QVERIFY(first->exec(u"insert into cust (psid, FatherId, 客户名称) values (50, 0, NULL)"_s));
        QVERIFY2(a.rename(50, QString(), u"德系"_s), qPrintable(a.lastError()));
        QCOMPARE(a.firstContaining(u"德系"_s), std::optional<QString>(u"德系"_s));
    }

    // The rename changes the brand and its cars together: when the cars cannot be
    // changed, the brand keeps its name.
    void brandRenameIsOneTransaction()
    {
        auto c = seat();
        data::BrandStore brands(*c);
        const auto vw = brands.add(0, u"大众"_s);
        QVERIFY(vw);
        QVERIFY(c->exec(u"insert into cust_sp (客户名称) values ('大众')"_s));
        QVERIFY(c->exec(u"create function refuse() returns trigger language plpgsql as "
                        u"$$ begin raise exception '不许改'; end $$"_s));
        QVERIFY(c->exec(u"create trigger refuse before update on cust_sp for each row execute function refuse()"_s));
        QVERIFY(!brands.rename(*vw, u"大众"_s, u"上汽大众"_s));
        QCOMPARE(brands.names(), std::optional<QStringList>(QStringList { u"大众"_s }));
        QVERIFY(c->exec(u"drop trigger refuse on cust_sp"_s));
        QVERIFY2(brands.rename(*vw, u"大众"_s, u"上汽大众"_s), qPrintable(brands.lastError()));
        QCOMPARE(brands.hasCars(u"上汽大众"_s), std::optional<bool>(true));
    }
};

QTEST_MAIN(TestRowVersion)
#include "test_pgrowversion.moc"
