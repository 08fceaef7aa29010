// The overview's figures on a small stock whose sums are known, on the file and on
// a real PostgreSQL server: the same statements, the same figures.
#include "overview/overviewfigures.h"
#include "overview/overviewstatements.h"

#include "data/engine.h"
#include "support/enginefixture.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

// Registers the enum with Qt's meta-type system, so periods_data() can hold it in a data column
// and QFETCH can read it back.
Q_DECLARE_METATYPE(overview::PeriodKind)

class TestOverviewFigures : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EngineDatabase> db;
    // A fixed day makes every age and period below a known number: car 6, bought 2023-01-01, is
    // 365 + 166 = 531 days old on it, and the last twelve months start on 2023-07-01.
    const QDate today { 2024, 6, 15 };

    // id, status, brand, salesperson, bought, price, costs, sold, sale price, profit,
    // commission, customer debt, purchase debt.
    void seed()
    {
        // The first status text marks a sold car and the second a car in stock. Cars 7 to 9 carry
        // an empty, a letter and an impossible purchase date, and car 9 also an empty sale date.
        // Car 10 was sold before the twelve months, and car 13 has no status and no costs. The
        // tests below count on each of these cases.
        const QString rows[] = {
            u"1, '已卖出', 'BMW', '张三', '2024-01-10', 100000, 5000, '2024-03-05', 120000, 15000, 1000, 20000, 0"_s,
            // bought and sold the same day, both with a time of day
            u"2, '已卖出', 'bmw', '李四', '2024-03-05 09:30:00', 50000, 2000, '2024-03-05 16:45:00', 55000, 3000, 500, "
            u"0, 0"_s,
            u"3, '已卖出', '大众', '张三', '2023-12-20', 80000, 0, '2024-05-18', 78000, -2000, 0, 0, 0"_s,
            u"4, '在售', '大众', NULL, '2024-06-01', 60000, 1000, NULL, NULL, -61000, NULL, NULL, NULL"_s,
            // a purchase debt: the capital is still price and costs
            u"5, '在售', '丰田', NULL, '2024-02-01', 40000, 500, NULL, NULL, -40500, NULL, NULL, 10000"_s,
            u"6, '在售', '丰田', NULL, '2023-01-01', 30000, NULL, NULL, NULL, -30000, NULL, NULL, NULL"_s,
            u"7, '在售', '丰田', NULL, '', 20000, 0, NULL, NULL, -20000, NULL, NULL, NULL"_s,
            u"8, '已卖出', '本田', '王五', 'abc', 25000, 1000, '2024-04-10', 30000, 4000, 0, 0, 0"_s,
            u"9, '已卖出', '本田', '王五', '2024-02-30', 25000, 0, '', 31000, 6000, 0, 0, 0"_s,
            u"10, '已卖出', '本田', '张三', '2022-05-01', 10000, 0, '2023-06-30', 12000, 2000, 0, 0, 0"_s,
            u"11, '在售', '大众', NULL, '2024-05-16', 7000, 0, NULL, NULL, -7000, NULL, NULL, NULL"_s,
            u"12, '在售', '大众', NULL, '2024-05-15', 8000, 0, NULL, NULL, -8000, NULL, NULL, NULL"_s,
            u"13, NULL, '大众', NULL, '2024-04-16', 10000, NULL, NULL, NULL, NULL, NULL, NULL, NULL"_s,
        };
        // Each row is spliced into one insert whose column list follows the order of the comment
        // above seed. A failing insert returns from seed at once, QTest marks the test failed and
        // the connection's last error is printed.
        for (const QString& r : rows)
            QVERIFY2(db->exec(u"insert into cust_sp (id, 汽车状态, 客户名称, 业务员, 购车日期, 购车价格, 其它总费用, "
                              "卖出日期, 卖出价格, 利润, 业务提成, 客户欠款, 购车欠款) values ("_s
                         + r + u')'),
                qPrintable(db->connection().lastError()));
    }

private slots:
    // Global data: QtTest runs every test function below once for each engine row this adds.
    void initTestCase_data() { testing::addEngineRows(); }
    void init()
    {
        // Sets db up for the current engine row. seed then gives every test the same thirteen
        // cars, and cleanup resets db after each test.
        ENGINE_DATABASE_FOR_ROW(db);
        seed();
    }
    void cleanup() { db.reset(); }

    // The day number of a stored date text against QDate's own, for the forms the
    // program stores and texts that are no date.
    void dayNumbers()
    {
        // Valid and invalid leap days, dates with a time of day, far ends of the range, months and
        // days out of range, trailing text, unpadded and unseparated forms, the empty text,
        // letters and full-width digits.
        const QStringList texts { u"2024-02-29"_s, u"2023-02-29"_s, u"2000-02-29"_s, u"1900-02-29"_s,
            u"2024-03-05 09:30:00"_s, u"2024-12-31 23:59:59"_s, u"1970-01-01"_s, u"9999-12-31"_s, u"2024-13-01"_s,
            u"2024-00-10"_s, u"2024-04-31"_s, u"2024-04-00"_s, u"2024-03-05x"_s, u"2024-3-5"_s, u"20240305"_s, u""_s,
            u"abc"_s, u"2024-0a-01"_s, u"２０２４-01-01"_s };
        // The seeded cars are removed first so the statement reads only these dates. Ids 1 to n
        // then match texts[id - 1] in the loop.
        QVERIFY(db->exec(u"delete from cust_sp"_s));
        for (int i = 0; i < texts.size(); ++i)
            QVERIFY(db->exec(u"insert into cust_sp (id, 购车日期) values (%1, '%2')"_s.arg(i + 1).arg(texts[i])));
        // A NULL date must come back as NULL too; id 100 marks it in the loop.
        QVERIFY(db->exec(u"insert into cust_sp (id, 购车日期) values (100, NULL)"_s));
        // dayNumberSql gives an SQL expression for the column. It is read beside the id so that
        // each result can be matched to its text.
        auto st = db->engine().prepare(
            u"select id, "_s + overview::dayNumberSql(u"购车日期"_s) + u" from cust_sp order by id"_s);
        QVERIFY2(st, qPrintable(db->engine().lastError()));
        int seen = 0;
        while (st->step() == data::Statement::Step::Row) {
            const int id = static_cast<int>(st->integer(0));
            // Ids 1 to 19 index texts. Id 100 is the NULL row, taken as an empty QString, so want
            // stays invalid and NULL is expected.
            const QString t = id == 100 ? QString() : texts[id - 1];
            // The stored form only: the date part "yyyy-MM-dd", then the end or a space.
            const QDate want = t.size() >= 10 && (t.size() == 10 || t[10] == u' ')
                ? QDate::fromString(t.left(10), u"yyyy-MM-dd"_s)
                : QDate();
            const QVariant got = st->value(1);
            // "2024-03-05 09:30:00" must give March 5th's Julian day, while "2024-03-05x",
            // "2024-3-5" and "20240305" must give NULL. So must 2023-02-29 and 2024-04-31, which
            // QDate::fromString rejects. Matching the Julian day means a difference of two such
            // numbers is the count of days between the dates.
            if (want.isValid())
                QCOMPARE(got.toLongLong(), want.toJulianDay());
            else
                QVERIFY2(got.isNull(), qPrintable(t));
            ++seen;
        }
        // Nineteen texts plus the NULL row: a row the statement drops fails here.
        QCOMPARE(seen, texts.size() + 1);
    }

    void periods_data()
    {
        QTest::addColumn<overview::PeriodKind>("kind");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        using K = overview::PeriodKind;
        // Twelve months end on today and start on the first of the month eleven months back: June
        // 2024 gives 2023-07-01.
        QTest::newRow("12 months") << K::Last12Months << QDate(2024, 6, 15) << QDate(2023, 7, 1) << QDate(2024, 6, 15);
        // On January 31st the start falls in the previous year, on 2023-02-01.
        QTest::newRow("12 months in January")
            << K::Last12Months << QDate(2024, 1, 31) << QDate(2023, 2, 1) << QDate(2024, 1, 31);
        // The year is whole, running past today: it ends on 2024-12-31 though today is June 15th.
        QTest::newRow("this year") << K::ThisYear << QDate(2024, 6, 15) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
        // On New Year's Day the previous year is 2023 as a whole.
        QTest::newRow("last year") << K::LastYear << QDate(2024, 1, 1) << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    }
    void periods()
    {
        QFETCH(overview::PeriodKind, kind);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const overview::Period p = overview::periodOf(kind, today);
        QCOMPARE(p.from, from);
        QCOMPARE(p.to, to);
        // Two dates the wrong way round are taken the right way round.
        const overview::Period custom = overview::periodOf(overview::PeriodKind::Custom, today, { to, from });
        QCOMPARE(custom.from, from);
    }

    void months()
    {
        const auto f
            = overview::readFigures(db->engine(), overview::periodOf(overview::PeriodKind::Last12Months, today), today);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        // One entry per calendar month, empty months included, from July 2023 to June 2024. August
        // to November 2023 are not in want and go unchecked.
        QCOMPARE(f.months.size(), 12);
        QCOMPARE(f.months.first().month, QDate(2023, 7, 1));
        QCOMPARE(f.months.last().month, QDate(2024, 6, 1));
        // month -> bought, sold, revenue, profit, debts, average days (-1: none)
        struct Want {
            QDate month;
            int bought, sold;
            double revenue, profit, debts, days;
        };
        // March holds car 1, sold on 03-05 after being bought on 01-10 (21 + 29 + 5 = 55 days),
        // and car 2, bought and sold on 03-05 (0 days). So revenue is 120000 + 55000 and profit is
        // 15000 + 3000. debts holds car 1's customer debt alone; car 5's purchase debt does not
        // show in February. May buys cars 11 and 12 and sells car 3, which was held 150 days from
        // 2023-12-20. April's purchase is car 13, which has no status. July 2023 stays empty
        // because car 10 was sold on June 30th.
        const Want want[] = {
            { { 2023, 7, 1 }, 0, 0, 0, 0, 0, -1 },
            { { 2023, 12, 1 }, 1, 0, 0, 0, 0, -1 },
            { { 2024, 1, 1 }, 1, 0, 0, 0, 0, -1 },
            { { 2024, 2, 1 }, 1, 0, 0, 0, 0, -1 },
            // 55 days and the same day: 27.5
            { { 2024, 3, 1 }, 1, 2, 175000, 18000, 20000, 27.5 },
            // the purchase date is no date: sold, but no days
            { { 2024, 4, 1 }, 1, 1, 30000, 4000, 0, -1 },
            { { 2024, 5, 1 }, 2, 1, 78000, -2000, 0, 150 },
            { { 2024, 6, 1 }, 1, 0, 0, 0, 0, -1 },
        };
        for (const Want& w : want) {
            const auto it = std::find_if(
                f.months.begin(), f.months.end(), [&](const overview::MonthFigures& m) { return m.month == w.month; });
            QVERIFY(it != f.months.end());
            const QByteArray at = w.month.toString(u"yyyy-MM"_s).toLatin1();
            QVERIFY2(it->bought == w.bought, at.constData());
            QVERIFY2(it->sold == w.sold, at.constData());
            // qFuzzyCompare fails whenever one side is 0, so both sides are shifted by 1 for
            // months with no revenue, profit or debts.
            QVERIFY2(qFuzzyCompare(1 + it->revenue, 1 + w.revenue), at.constData());
            QVERIFY2(qFuzzyCompare(1 + it->profit, 1 + w.profit), at.constData());
            QVERIFY2(qFuzzyCompare(1 + it->debts, 1 + w.debts), at.constData());
            // averageDays() is empty for a month without a dated sale, and value_or(-1) turns that
            // into the -1 of the table. 27.5 and 150 compare exactly as doubles.
            QVERIFY2(it->averageDays().value_or(-1) == w.days, at.constData());
        }
        // Empty and unreadable purchase dates (cars 7, 8, 9), sale dates (car 9).
        QCOMPARE(f.undatedBought, 3);
        // Only car 9's empty sale date counts as undated; the NULL sale dates of cars in stock are
        // not counted.
        QCOMPARE(f.undatedSold, 1);
    }

    void stock()
    {
        // readStock is called alone, with only today set; the stock's day counts are taken against
        // it.
        overview::Figures f;
        f.today = today;
        QVERIFY(overview::readStock(db->engine(), f));
        const auto& s = f.stock;
        QCOMPARE(s.cars, 7); // the status Null counts as in stock
        // Capital is price plus costs, whatever the purchase debt, and NULL costs count as
        // nothing. Car 4 gives 60000 + 1000, car 5 gives 40000 + 500, and cars 6 and 13 give their
        // price alone.
        QCOMPARE(s.capital, 61000. + 40500 + 30000 + 20000 + 7000 + 8000 + 10000);
        // Car 7, with an empty date, counts in cars and capital but in no band, and it is not
        // among the oldest.
        QCOMPARE(s.undated, 1);
        QCOMPARE(s.undatedCapital, 20000.);
        // 14 and 30 days; 31 and 60; none; 135; 531.
        const int cars[] = { 2, 2, 0, 1, 1 };
        const double capital[] = { 61000 + 7000, 8000 + 10000, 0, 40500, 30000 };
        QCOMPARE(s.bands.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(s.bands[i].cars, cars[i]);
            QCOMPARE(s.bands[i].capital, capital[i]);
        }
        QList<qint64> ids, days;
        for (const auto& c : s.oldest) {
            ids << c.id;
            days << c.days;
        }
        // Oldest first by days. All six dated cars in stock fit in the list; undated car 7 is left
        // out.
        QCOMPARE(ids, (QList<qint64> { 6, 5, 13, 12, 11, 4 }));
        QCOMPARE(days, (QList<qint64> { 531, 135, 60, 31, 30, 14 }));
        QCOMPARE(s.oldest.first().brand, u"丰田"_s);
        // bought holds the purchase date as its stored text.
        QCOMPARE(s.oldest.first().bought, u"2023-01-01"_s);
    }

    void oldestAreTen()
    {
        // Fifteen cars dated 2020-01-10 to 2020-01-24 are all older than any seeded car, so the
        // list holds only these.
        for (int i = 0; i < 15; ++i)
            QVERIFY(db->exec(
                u"insert into cust_sp (id, 汽车状态, 购车日期, 购车价格) values (%1, '在售', '2020-01-%2', 1)"_s
                    .arg(200 + i)
                    .arg(10 + i)));
        overview::Figures f;
        f.today = today;
        QVERIFY(overview::readStock(db->engine(), f));
        QCOMPARE(f.stock.oldest.size(), overview::kOldestShown);
        // With ids 200 to 209 in order from the oldest, kOldestShown is ten, and the five youngest
        // new cars are cut.
        QCOMPARE(f.stock.oldest.first().id, 200);
        QCOMPARE(f.stock.oldest.last().id, 209);
    }

    void brandsAndSalespeople()
    {
        const auto f
            = overview::readFigures(db->engine(), overview::periodOf(overview::PeriodKind::Last12Months, today), today);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        // Brands by profit; BMW and bmw one brand, spelt as the first car has it; car
        // 10 was sold before the period, car 9 has no sale date.
        QStringList brands;
        // A brand whose only sale in the period, car 8, has the purchase date "abc" has no
        // averageDays and prints "-".
        for (const auto& b : f.brands)
            brands << u"%1 %2 %3 %4 %5"_s.arg(b.name)
                          .arg(b.sold)
                          .arg(b.profit)
                          .arg(b.averageProfit())
                          .arg(b.averageDays() ? QString::number(*b.averageDays()) : u"-"_s);
        // Brands are ordered by profit: 18000, then 4000, then -2000. The first brand's average is
        // 18000 / 2 = 9000 and its days are (55 + 0) / 2 = 27.5.
        QCOMPARE(
            brands, (QStringList { u"BMW 2 18000 9000 27.5"_s, u"本田 1 4000 4000 -"_s, u"大众 1 -2000 -2000 150"_s }));
        QStringList people;
        for (const auto& p : f.salespeople)
            people << u"%1 %2 %3 %4 %5"_s.arg(p.name).arg(p.sold).arg(p.revenue).arg(p.profit).arg(p.commission);
        // Salespeople are ordered by profit too. The salesperson of cars 1 and 3 has revenue
        // 120000 + 78000 = 198000 and profit 15000 - 2000 = 13000. Car 10 falls before the period
        // and car 9 has no sale date, so neither counts.
        QCOMPARE(people,
            (QStringList { u"张三 2 198000 13000 1000"_s, u"王五 1 30000 4000 0"_s, u"李四 1 55000 3000 500"_s }));
    }

    // A new period reads its own sections only: the stock is left out, the rest is
    // what a whole reading gives.
    void periodWithoutStock()
    {
        const overview::Period period = overview::periodOf(overview::PeriodKind::Last12Months, today);
        const auto whole = overview::readFigures(db->engine(), period, today);
        // The fourth argument, false, leaves the stock unread, so the stock keeps its empty
        // defaults.
        const auto f = overview::readFigures(db->engine(), period, today, false);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        QCOMPARE(f.stock.cars, 0);
        QVERIFY(f.stock.bands.isEmpty());
        QVERIFY(f.stock.oldest.isEmpty());
        // The whole reading does find stock, so the empty stock above comes from the argument and
        // not from the data.
        QVERIFY(whole.stock.cars > 0);
        QCOMPARE(f.months.size(), whole.months.size());
        for (int i = 0; i < f.months.size(); ++i) {
            QCOMPARE(f.months[i].sold, whole.months[i].sold);
            QCOMPARE(f.months[i].profit, whole.months[i].profit);
        }
        QCOMPARE(f.brands.size(), whole.brands.size());
        QCOMPARE(f.brands.first().profit, whole.brands.first().profit);
        QCOMPARE(f.salespeople.size(), whole.salespeople.size());
    }

    // Ten brands at most, the most profitable.
    void tenBrands()
    {
        QVERIFY(db->exec(u"delete from cust_sp"_s));
        // Twelve brands, B1 to B12, each sold once in the period, with profits from 100 to 1200.
        for (int i = 1; i <= 12; ++i)
            QVERIFY(db->exec(u"insert into cust_sp (id, 汽车状态, 客户名称, 购车日期, 卖出日期, 利润) values "
                             "(%1, '已卖出', 'B%1', '2024-01-01', '2024-02-01', %2)"_s.arg(i)
                                 .arg(i * 100)));
        overview::Figures f;
        // readBrands needs only the period; today is left unset.
        f.period = { QDate(2024, 1, 1), QDate(2024, 12, 31) };
        QVERIFY(overview::readBrands(db->engine(), f));
        QCOMPARE(f.brands.size(), 10);
        QCOMPARE(f.brands.first().name, u"B12"_s);
        // B12 leads with 1200 and B3 ends the ten; B1 and B2, the least profitable, are cut.
        QCOMPARE(f.brands.last().name, u"B3"_s);
    }

    // The period's ends take in their whole days.
    void periodEnds()
    {
        overview::Figures f;
        // A single day, containing both purchase and sale times.
        f.period = { QDate(2024, 3, 5), QDate(2024, 3, 5) };
        f.today = today;
        QVERIFY(overview::readMonths(db->engine(), f) && overview::readSalespeople(db->engine(), f));
        QCOMPARE(f.months.size(), 1);
        // Car 2, bought at 09:30 that day, counts. Its sale at 16:45 counts beside car 1's sale,
        // so the period's end covers the whole day and not just its first instant.
        QCOMPARE(f.months[0].bought, 1);
        QCOMPARE(f.months[0].sold, 2);
        // Cars 1 and 2 have different salespeople.
        QCOMPARE(f.salespeople.size(), 2);
    }

    // The page reads on another thread through a second connection: the same
    // figures as the program's own connection (brands grouped by the program's
    // collation there too), nothing written through it, what the program commits
    // afterwards seen, and on the server no seat of its own.
    void readerOnAnotherThread()
    {
        const overview::Period period = overview::periodOf(overview::PeriodKind::Last12Months, today);
        const overview::Figures here = overview::readFigures(db->engine(), period, today);
        // readerOpener gives a function that opens a second engine. It is called on the worker
        // thread, and the engine it returns is used and destroyed only there.
        const data::ReaderOpener open = db->engine().readerOpener();
        QVERIFY(open);

        const auto brandsOf = [](const overview::Figures& f) {
            QStringList out;
            for (const auto& b : f.brands)
                out << u"%1 %2 %3"_s.arg(b.name).arg(b.sold).arg(b.profit);
            return out;
        };
        QString error;
        overview::Figures there, after;
        bool wrote = true;
        // Starts non-empty, so a call that leaves the list untouched fails the isEmpty check
        // below.
        QStringList seats { u"?"_s };
        std::unique_ptr<data::Engine> reader;
        // The lambda captures by reference; the locals are read only after wait() returns true.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            reader = open(&error);
            if (!reader)
                return;
            there = overview::readFigures(*reader, period, today);
            // The reader must refuse this update. The check on the program's own connection then
            // still sees the first brand's profit at 18000.
            wrote = reader->exec(u"update cust_sp set 利润 = 0"_s);
        }));
        thread->start();
        QVERIFY(thread->wait(30000));
        QVERIFY2(reader, qPrintable(error));
        QVERIFY2(there.error.isEmpty(), qPrintable(there.error));
        QCOMPARE(brandsOf(there), brandsOf(here));
        // Cars 1 and 2 are grouped under one brand on the reader as well.
        QCOMPARE(brandsOf(there).first(), u"BMW 2 18000"_s);
        QCOMPARE(there.stock.cars, here.stock.cars);
        QCOMPARE(there.stock.capital, here.stock.capital);
        QCOMPARE(there.months.size(), here.months.size());
        for (int i = 0; i < here.months.size(); ++i)
            QCOMPARE(there.months[i].profit, here.months[i].profit);
        QVERIFY(!wrote);
        QCOMPARE(overview::readFigures(db->engine(), period, today).brands.first().profit, 18000.0);

        QString seatError;
        // otherSeats must report nothing: the reader holds no seat of its own on the server.
        QVERIFY2(db->connection().otherSeats(&seats, &seatError), qPrintable(seatError));
        QVERIFY2(seats.isEmpty(), qPrintable(seats.join(u", "_s)));

        // Committed on the program's connection before the reader reads again.
        QVERIFY(db->exec(u"update cust_sp set 利润 = 20000 where id = 1"_s));
        thread.reset(QThread::create([&] {
            after = overview::readFigures(*reader, period, today);
            reader.reset(); // closed on the thread that used it
        }));
        thread->start();
        QVERIFY(thread->wait(30000));
        // Car 1's 20000 plus car 2's 3000: the same reader sees what was committed after it was
        // opened.
        QCOMPARE(after.brands.first().profit, 23000.0);
    }
};

QTEST_GUILESS_MAIN(TestOverviewFigures)
#include "test_overviewfigures.moc"
