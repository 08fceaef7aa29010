// The car list narrowed in memory shows exactly the rows, in exactly the order, of
// the statement the engine runs on the same data: for every kind of selection and
// a table of texts, also after cars are added, stored, deleted, renamed with their
// brand, and written by another dataset; and a search of the search box abandoned
// by the next one is never shown.
#include "carfixture.h"
#include "cars/carstatements.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Kind = cars::CarListFilter::Kind;

class TestCarSelections : public QObject {
    Q_OBJECT

    std::unique_ptr<carstest::Fixture> f;

    // The keys the car list shows, in its order.
    QList<qint64> listed()
    {
        QList<qint64> keys;
        data::Query& q = f->app->cars();
        for (int r = 0; r < q.rowCount(); ++r)
            keys << q.value(r, u"id"_s).toLongLong();
        return keys;
    }
    const data::Engine& dialect() { return f->app->connection().engine(); }
    // The keys the engine returns for the same statement.
    QList<qint64> engine(const cars::CarSelection& sel)
    {
        data::Query q(&f->app->connection());
        q.setSql(sel.lines);
        for (const auto& p : q.paramNames())
            q.setParam(p, sel.valueOf(p));
        QList<qint64> keys;
        if (!q.open())
            return { -1 };
        for (int r = 0; r < q.rowCount(); ++r)
            keys << q.value(r, u"id"_s).toLongLong();
        return keys;
    }
    // Every selection of every text: the list and the engine agree.
    void compareAll(const char* when)
    {
        const QStringList texts { QString(), u"在售"_s, u"已卖出"_s, u"大众"_s, u"13"_s, u"2019-0"_s, u"2012"_s, u"%"_s,
            u"_"_s, u"宝%6"_s, u"凯美_"_s, u"'"_s, u"\""_s, u"  帕萨特 "_s, u" "_s, u"abc"_s, u"ABC"_s, u"\\"_s,
            u"[a]"_s, u"没有"_s, u"苏A12345"_s, u"苏A·12345"_s, u"苏a 123"_s, u"京B.66"_s, u"."_s, u"·"_s,
            u"lsvam4187"_s, u"C2184847"_s };
        for (const QString& text : texts) {
            const struct {
                Kind kind;
                cars::CarSelection sel;
            } cases[] = {
                { Kind::Search, cars::smartSearch(dialect(), text) },
                { Kind::DetailSearch, cars::detailSearch(dialect(), text) },
                { Kind::OneBrand, cars::oneBrand(dialect(), text) },
                { Kind::BrandSearch, cars::brandSearch(dialect(), text) },
            };
            for (const auto& c : cases) {
                bool ok = false;
                switch (c.kind) {
                case Kind::Search:
                    ok = f->filter->search(text);
                    break;
                case Kind::DetailSearch:
                    ok = f->filter->detailSearch(text);
                    break;
                case Kind::OneBrand:
                    ok = f->filter->showBrand(1, text);
                    break;
                default:
                    ok = f->filter->searchBrand(text);
                }
                QVERIFY2(ok, qPrintable(f->filter->lastError()));
                const QString what = u"%1, %2, text [%3]"_s.arg(QString::fromLatin1(when),
                    QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(c.kind))), text);
                QVERIFY2(listed() == engine(c.sel), qPrintable(what));
            }
        }
        QVERIFY(f->filter->showAll());
        QCOMPARE(listed(), engine(cars::allCars(dialect())));
        QVERIFY(f->filter->showOnSale());
        QCOMPARE(listed(), engine(cars::carsOnSale(dialect())));
    }

    qint64 add(const QString& status, const QString& name, const QString& brand, const QString& owner = {},
        const QString& mobile = {}, const QString& bought = {}, const QString& sold = {})
    {
        QHash<QString, QVariant> v { { u"名称"_s, name }, { u"客户名称"_s, brand } };
        if (!status.isNull())
            v.insert(u"汽车状态"_s, status);
        if (!owner.isNull())
            v.insert(u"车主名称"_s, owner);
        if (!mobile.isNull())
            v.insert(u"车主手机"_s, mobile);
        if (!bought.isNull())
            v.insert(u"购车日期"_s, bought);
        if (!sold.isNull())
            v.insert(u"卖出日期"_s, sold);
        return f->addCar(v);
    }

private slots:
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        QVERIFY(f->ok);
        add(u"在售"_s, u"凯美瑞 2.0"_s, u"丰田"_s, u"王芳"_s, u"13700001111"_s, u"2019-03-05"_s);
        add(u"已卖出"_s, u"宝来 1.6"_s, u"一汽-大众"_s, u"李雷"_s, u"13512345678"_s, u"2012-01-02"_s, u"2012-06-01"_s);
        add(u"在售"_s, u"思域_A%"_s, u"本田"_s, {}, {}, u"2020-11-30"_s);
        add(QString(), u"没有状态"_s, u"abc"_s); // Null status: never on sale, last in the list
        add(u""_s, u"空状态"_s, u"ABC"_s, u"  "_s);
        add(u"已卖出"_s, u"帕萨特"_s, u"上汽大众"_s, u"韩梅梅"_s, {}, u"2012-05-05"_s, u"2013-01-01"_s);
        add(u"在售"_s, u"雅阁 2012款"_s, u"[a]"_s, u"O'Neil"_s, u"\\"_s);
        add(u"ZAI"_s, u"asc"_s, u"丰田"_s);
        add(u"zai"_s, u"ASC"_s, u"丰田"_s);
        add(u"在售"_s, u"卡罗拉"_s, u"丰田"_s, {}, {}, u"2019-08-08"_s);
        // Plates with a middle dot, a blank, a dot; a VIN; a car with only a plate.
        QVERIFY(f->addCar({ { u"名称"_s, u"朗逸"_s }, { u"车牌号码"_s, u"苏A·12345"_s },
                    { u"车架号"_s, u"LSVAM4187C2184847"_s } })
            > 0);
        QVERIFY(f->addCar({ { u"名称"_s, u"速腾"_s }, { u"车牌号码"_s, u"苏A 12345"_s } }) > 0);
        QVERIFY(f->addCar({ { u"车牌号码"_s, u"京B.66666"_s } }) > 0);
        // None of the searched texts: not even the empty search finds it.
        QVERIFY(f->addCar({ { u"汽车备注"_s, u"只有备注"_s } }) > 0);
        // A brand stored as bytes: LIKE reads it as text, = never equals it.
        QVERIFY(f->app->connection().exec(
            u"insert into cust_sp (汽车状态, 名称, 客户名称) values ('在售', '存成字节', cast('丰田' as blob))"_s));
        QVERIFY(f->filter->showAll());
    }
    void cleanup() { f.reset(); }

    void theListEqualsTheStatement() { compareAll("fresh"); }

    // The smart search finds a car by its plate with or without the plate's blank or
    // dot, and by a part of its VIN in any case; a text of only dots finds no plate.
    void theSmartSearchFindsPlatesAndVins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found"); // 名称 of the cars, in the list's order
        const QString langyi = u"朗逸"_s, suteng = u"速腾"_s;
        QTest::newRow("plate without its dot") << u"苏A12345"_s << QStringList { langyi, suteng };
        QTest::newRow("plate with its dot") << u"苏A·12345"_s << QStringList { langyi, suteng };
        QTest::newRow("plate with a blank, lower case") << u"苏a 12345"_s << QStringList { langyi, suteng };
        QTest::newRow("a dot in the plate") << u"京B66"_s << QStringList { QString() };
        QTest::newRow("part of a VIN") << u"c2184847"_s << QStringList { langyi };
        QTest::newRow("only a middle dot") << u"·"_s << QStringList();
    }
    void theSmartSearchFindsPlatesAndVins()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QVERIFY(f->filter->search(text));
        QStringList names;
        data::Query& q = f->app->cars();
        for (int r = 0; r < q.rowCount(); ++r)
            names << q.value(r, u"名称"_s).toString();
        names.sort();
        found.sort();
        QCOMPARE(names, found);
    }

    // A plate holding every character a plate search drops: the list and the
    // statement drop the same ones, whichever of them the text holds.
    void everyDroppedCharacterAgrees()
    {
        const qint64 jetta
            = f->addCar({ { u"名称"_s, u"捷达"_s }, { u"车牌号码"_s, u"浙C\u3000\uFF0E1\u30FB2\u2022 .3\u00B7"_s } });
        QVERIFY(jetta > 0);
        QVERIFY(f->filter->showAll());
        const struct {
            QString text;
            bool found;
        } cases[] = {
            { u"浙C123"_s, true }, { u"浙c\u2022123"_s, true }, { u"浙C\uFF0E1\u3000 2\u00B7"_s, true },
            { u"C.12.3"_s, true }, { u"\u30FB\u3000"_s, false }, // nothing left of it: no plate matches
        };
        for (const auto& c : cases) {
            QVERIFY(f->filter->search(c.text));
            QCOMPARE(listed(), engine(cars::smartSearch(dialect(), c.text)));
            QVERIFY2(listed().contains(jetta) == c.found, qPrintable(c.text));
        }
    }

    void theListFollowsEveryChange()
    {
        data::Query& cars = f->app->cars();
        // Added in the list and stored.
        QVERIFY(f->filter->search(u"丰田"_s));
        QVERIFY(cars.append());
        QVERIFY(cars.setValue(u"名称"_s, u"新车"_s));
        QVERIFY(cars.setValue(u"客户名称"_s, u"丰田"_s));
        QVERIFY(cars.setValue(u"汽车状态"_s, u"在售"_s));
        QVERIFY(cars.post());
        compareAll("added");

        // Sold: its status and place in the order change.
        QVERIFY(f->filter->showAll());
        QVERIFY(cars.locate(u"名称"_s, u"凯美瑞 2.0"_s));
        QVERIFY(cars.setValue(u"汽车状态"_s, u"已卖出"_s));
        QVERIFY(cars.setValue(u"卖出日期"_s, u"2024-02-02"_s));
        QVERIFY(cars.save());
        compareAll("saved");

        // Deleted.
        QVERIFY(f->filter->showAll());
        QVERIFY(cars.locate(u"名称"_s, u"帕萨特"_s));
        QVERIFY(cars.remove());
        compareAll("deleted");

        // A brand renamed with its cars, then written by another dataset.
        QVERIFY(f->app->connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '丰田')"_s));
        const qint64 brand = f->rows(u"select psid from cust where 客户名称='丰田'"_s).value(0).value(0).toLongLong();
        QVERIFY(f->app->brands().rename(brand, u"丰田"_s, u"一汽丰田"_s));
        QVERIFY(f->filter->brandRenamed(brand, u"一汽丰田"_s));
        compareAll("renamed");
        add(u"在售"_s, u"后来的车"_s, u"本田"_s, {}, {}, u"2019-01-01"_s);
        compareAll("written elsewhere");

        // A reload reads the file again.
        QVERIFY(f->filter->reload());
        compareAll("reloaded");
    }

    // Many rows written at once (fewer than make reading everything again cheaper)
    // are each placed in the order, and the list stays right once they are packed
    // together again.
    void manyRowsWrittenAtOnce()
    {
        QVERIFY(f->filter->search(u"丰田"_s));
        QVERIFY(f->app->connection().exec(
            u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 900) "
            "insert into cust_sp (汽车状态, 名称, 客户名称, 购车日期) "
            "select case i % 3 when 0 then '已卖出' when 1 then '在售' else null end, '批量' || i, "
            "case i % 2 when 0 then '丰田' else '本田' end, '2019-0' || (i % 9 + 1) || '-01' from n"_s));
        QVERIFY(f->app->connection().exec(
            u"update cust_sp set 汽车状态 = '已卖出', 卖出日期 = '2024-01-01' where 名称 like '批量1%'"_s));
        QVERIFY(f->app->connection().exec(u"delete from cust_sp where 名称 like '批量2%'"_s));
        compareAll("many written");
    }

    // The held rows hold only what the grid and the search need; the current car is
    // read whole.
    void theCurrentCarIsWhole()
    {
        QVERIFY(f->app->connection().exec(
            u"update cust_sp set 购车价格=12300, 车主身份证号='LSV123' where 名称='帕萨特'"_s));
        QVERIFY(f->filter->search(u"帕萨特"_s));
        data::Query& cars = f->app->cars();
        QCOMPARE(cars.rowCount(), 1);
        QCOMPARE(cars.value(u"车主身份证号"_s).toString(), u"LSV123"_s);
        QCOMPARE(cars.value(u"购车价格"_s).toDouble(), 12300.0);
        QVERIFY(f->filter->search(u"大众"_s));
        QCOMPARE(cars.rowCount(), 2);
        QVERIFY(cars.locate(u"名称"_s, u"帕萨特"_s));
        QCOMPARE(cars.value(u"车主身份证号"_s).toString(), u"LSV123"_s);
    }

    // Searched beside the window: a search overtaken by the next key is never shown.
    void theNextKeyAbandonsTheRunningSearch()
    {
        f->filter->setBackgroundFrom(0);
        QSignalSpy changed(f->filter.get(), &cars::CarListFilter::changed);
        f->filter->startSearch(u"丰"_s);
        f->filter->startSearch(u"大众"_s);
        QVERIFY(f->filter->finishSearch());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(listed(), engine(cars::smartSearch(dialect(), u"大众"_s)));
        QTest::qWait(20); // the abandoned search's result, if any, arrives and is dropped
        QCOMPARE(changed.size(), 1);
        QCOMPARE(f->filter->text(), u"大众"_s);

        f->filter->startSearch(u"丰田"_s);
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(listed(), engine(cars::smartSearch(dialect(), u"丰田"_s)));

        // The empty text reads no row and is shown at once; the search it overtook
        // is not shown after it.
        f->filter->startSearch(u"丰"_s);
        f->filter->startSearch(QString());
        QCOMPARE(changed.size(), 3);
        QCOMPARE(listed(), engine(cars::smartSearch(dialect(), QString())));
        QTest::qWait(20);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(listed(), engine(cars::smartSearch(dialect(), QString())));
    }
};

QTEST_MAIN(TestCarSelections)
#include "test_carselections.moc"
