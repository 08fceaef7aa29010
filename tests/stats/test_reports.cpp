// The report modes without widgets: statements and parameters, which filters each
// mode reads, rows and totals on a small stock of known cars, columns and days in
// stock.
#include "data/params.h"
#include "data/query.h"
#include "stats/reports.h"
#include "support/tempfolder.h"

#include <QTest>

using namespace Qt::StringLiterals;
using stats::ReportFilters;
using stats::ReportMode;
using testing::TempProgram;

// Checks the report layer of the stats module against fixed expectations. It covers how a title
// text maps to a mode, which SQL lines and bound parameters each mode builds from the filters, and
// which rows and totals those statements return on a seven-car stock. Each test function and data
// row gets a fresh TempProgram from init(). Tests that read rows first insert the stock with
// addCars(), then open the mode's statement in a data::Query the same way the window does. Totals
// and days in stock are computed against kToday so that unsold cars always age by the same amount,
// and column visibility is checked by position in the first column order.
Q_DECLARE_METATYPE(stats::ReportMode)
Q_DECLARE_METATYPE(stats::ReportFilters)

namespace {

// "name=value" per parameter, in order: one readable value to compare.
QStringList paramTexts(const stats::ReportStatement& s)
{
    QStringList out;
    // Keeps the order of s.params, so comparing these texts also checks the order in which
    // buildStatement appended the parameters, for example status before the two dates in the sales
    // detail.
    for (const auto& [name, value] : s.params)
        out << name + u'=' + value.toString();
    return out;
}

// Only the two date texts are set; every other field keeps its default, which the statement tests
// treat as not filled and which adds no condition line.
ReportFilters dates(const QString& from, const QString& to)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    return f;
}

// Every filter filled with something that matches no car of the stock.
ReportFilters everyFilter()
{
    // The 2030 range lies after every stored date and each text names nothing in the stock, so any
    // mode that read one of these filters would list no rows; the debts cases still expect all
    // four debtors.
    ReportFilters f;
    f.from = u"2030-01-01"_s;
    f.to = u"2030-12-31"_s;
    f.brand = u"无此品牌"_s;
    f.carName = u"无此车"_s;
    f.broker = u"无此人"_s;
    f.salesperson = u"无此人"_s;
    f.status = u"无此状态"_s;
    return f;
}

// A fixed today for computeTotals and daysInStock: an unsold car bought 2024-03-05 counts 27 days,
// and one bought 2023-04-01 counts 366 because that year spans 29 February 2024.
const QDate kToday(2024, 4, 1);

} // namespace

// Each slot runs against its own TempProgram, made in init() and dropped in cleanup(), so rows
// inserted by addCars() never reach the next test or data row.
class TestReports : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;

    // Seven cars with known sums. Dates with and without a time of day; 速腾 sold at
    // 16:45 on 2024-03-05, QQ bought late on 02-29 and sold early on 03-01; debts of
    // 0 (迈腾, 帝豪) are no debts; 帝豪 has no purchase date.
    void addCars()
    {
        // Sums over all seven rows, as eightTotals expects: sale prices 410000 with two NULLs,
        // purchase prices 470000, other costs 5000 + 2500.5 + 1000 + 1500 = 10000.5, profits
        // -70000.5, fees 1800, commissions 2600, purchase debts 31000 and customer debts 7000. Two
        // rows are 在售 and five are 已卖出, and the row without a purchase date sorts first by
        // purchase date.
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 车主名称, 客户名称1, "
                        "介绍人, 业务员, 卖出价格, 购车价格, 其它总费用, 利润, 汽车备注, 介绍费, 业务提成, 购车欠款, "
                        "客户欠款) values "
                        "('已卖出', '大众', '速腾', '2024-03-01', '2024-03-05 16:45:00', '王伟', '李娜', '老刘', "
                        "'周晓明', 120000, 100000, 5000, 15000, '一手车', 1000, 800, 0, 2000), "
                        "('已卖出', '丰田', '卡罗拉', '2024-02-10 09:30:00', '2024-03-01', '张敏', '刘洋', '陈国强', "
                        "'郑丽', 80000, 70000, 2500.5, 7499.5, NULL, 500, 300, NULL, NULL), "
                        "('在售', '本田', '雅阁', '2024-03-05 10:15:00', NULL, '赵静', NULL, '老刘', '周晓明', NULL, "
                        "90000, 1000, -91000, NULL, NULL, NULL, 30000, NULL), "
                        "('已卖出', '大众', '迈腾', '2024-01-20', '2024-03-06', '孙强', '周杰', NULL, '孙浩', 150000, "
                        "130000, NULL, 20000, NULL, NULL, 1200, 0, 0), "
                        "('在售', '吉利', '帝豪', NULL, NULL, '吴军', NULL, NULL, NULL, NULL, 30000, NULL, -30000, "
                        "NULL, NULL, NULL, 0, NULL), "
                        "('已卖出', '五菱', '宏光', '2024-03-06', '2024-03-10', '郭涛', '何平', '老刘', '郑丽', 40000, "
                        "35000, 1500, 3500, NULL, 300, 200, NULL, 5000), "
                        "('已卖出', '奇瑞', 'QQ', '2024-02-29 18:00:00', '2024-03-01 08:00:00', '林辉', '罗飞', NULL, "
                        "'马婷婷', 20000, 15000, NULL, 5000, NULL, NULL, 100, 1000, NULL)"_s));
    }

    // Runs the mode's statement through the dataset, as the window does.
    bool run(data::Query& q, ReportMode mode, const ReportFilters& f)
    {
        // Built with the connection's engine, as the window builds it; a non-empty error means a
        // filter text was rejected, in which case the lines are empty and nothing may be run.
        const auto s = stats::buildStatement(t->app->connection().engine(), mode, f);
        if (!s.error.isEmpty()) {
            qWarning() << s.error;
            return false;
        }
        // Lines and parameters go into the query before open(); each name in s.params matches a
        // marker in the lines, as statement() verifies, so no marker is left unbound.
        q.setSql(s.lines);
        for (const auto& [name, value] : s.params)
            q.setParam(name, value);
        if (!q.open()) {
            qWarning() << q.lastError();
            return false;
        }
        return true;
    }

    // Reads the 名称 column row by row, so a comparison checks both which cars a mode lists and the
    // order its ORDER BY line gives them.
    static QStringList names(const data::Query& q)
    {
        QStringList out;
        for (int r = 0; r < q.rowCount(); ++r)
            out << q.value(r, u"名称"_s).toString();
        return out;
    }

private slots:
    // A fresh program for every test function and data row; cleanup() destroys it before the next
    // one starts.
    void init() { t = std::make_unique<TempProgram>(); }
    void cleanup() { t.reset(); }

    // Titles must match exactly: a trailing blank, full-width brackets, part of a title or an
    // empty text all yield no mode.
    void modeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode"); // -1: no mode

        QTest::newRow("sales detail") << u"汽车销售明细表"_s << int(ReportMode::SalesDetail);
        QTest::newRow("broker fees") << u"中介费明细表(介绍人)"_s << int(ReportMode::BrokerFees);
        QTest::newRow("commission") << u"业务提成明细表(业务员)"_s << int(ReportMode::Commission);
        QTest::newRow("debts") << u"欠款统计"_s << int(ReportMode::Debts);
        QTest::newRow("profit") << u"利润统计"_s << int(ReportMode::Profit);
        QTest::newRow("trailing blank") << u"欠款统计 "_s << -1;
        QTest::newRow("full-width brackets") << u"中介费明细表（介绍人）"_s << -1;
        QTest::newRow("part of a title") << u"利润"_s << -1;
        QTest::newRow("empty") << QString() << -1;
    }

    void modeTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        const auto found = stats::modeFromText(text);
        // A mode of -1 in the data marks a text that must map to no mode at all.
        if (mode < 0) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QCOMPARE(int(*found), mode);
        // Round trip: the text of the found mode is the very title it was read from, and the mode
        // is one of allModes().
        QCOMPARE(stats::modeText(*found), text);
        QVERIFY(stats::allModes().contains(*found));
    }

    // The expected lines are the statement as buildStatement keeps it, one optional condition per
    // line, added only when its filter is filled and the mode reads that filter.
    void statement_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<ReportFilters>("filters");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("params");

        // The key and the eighteen report columns but the computed one, in grid order.
        const QString columns
            = u"SELECT id, 购车日期, 卖出日期, 客户名称, 名称, 车主名称, 客户名称1, 介绍人, 业务员, "
              "卖出价格, 购车价格, 其它总费用, 利润, 汽车备注, 介绍费, 业务提成, 购车欠款, 客户欠款 "_s;
        // The sales detail starts with a lower-case from and the always-true WHERE (1=1), after
        // which each filled filter follows as its own AND line; the other modes start with FROM
        // Cust_sp and their own WHERE.
        const QString detailFirst = columns + u"from cust_sp "_s;
        const QString detailWhere = u"WHERE (1=1)"_s;
        const QString first = columns + u"FROM Cust_sp "_s;
        const QString sold = u"WHERE (汽车状态 = '已卖出')"_s;
        const QString byPurchase = u"order by 购车日期, 客户名称, 名称, id"_s;
        const QString bySale = u"order by 卖出日期, 客户名称, 名称, id"_s;
        // Both dates bind as text and toDate carries 23:59:59, so a stored date with a time of day
        // on the last day still lies inside the range.
        const QString purchaseDates = u"  AND ((购车日期)>=:fromDate And (购车日期)<=:toDate)"_s;
        const QString saleDates = u"  AND ((卖出日期)>=:fromDate And (卖出日期)<=:toDate)"_s;
        const QString status = u" and (汽车状态 like :status)"_s;
        const QString brand = u" and (客户名称 like :brand)"_s;
        const QString carName = u" and (名称 like :carName)"_s;
        const QString broker = u" and (介绍人 like :broker)"_s;
        const QString salesperson = u" and (业务员 like :salesperson)"_s;

        // Status, purchase dates and broker: the lines and the parameters both come in the order
        // status, fromDate, toDate, broker, matching the order of the markers in the text.
        ReportFilters example = dates(u"2024-03-01"_s, u"2024-03-05"_s);
        example.status = u"已卖出"_s;
        example.broker = u"老刘"_s;
        QTest::newRow("worked example") << ReportMode::SalesDetail << example
                                        << QStringList { detailFirst, detailWhere, status, purchaseDates, broker,
                                               byPurchase }
                                        << QStringList { u"status=已卖出"_s, u"fromDate=2024-03-01"_s,
                                               u"toDate=2024-03-05 23:59:59"_s, u"broker=老刘"_s };

        // Every filter is filled and the dates are typed in non-stored forms; comparing each
        // mode's lines shows which filters that mode reads.
        ReportFilters all;
        all.from = u"2024/3/1"_s;
        all.to = u"20240305"_s;
        all.brand = u"大众"_s;
        all.carName = u"%腾"_s;
        all.broker = u"老刘"_s;
        all.salesperson = u"周晓明"_s;
        all.status = u"在售"_s;
        // "2024/3/1" and "20240305" bind as 2024-03-01 and 2024-03-05 23:59:59.
        const QStringList dateParams { u"fromDate=2024-03-01"_s, u"toDate=2024-03-05 23:59:59"_s };

        QTest::newRow("sales detail, nothing filled")
            << ReportMode::SalesDetail << ReportFilters {} << QStringList { detailFirst, detailWhere, byPurchase }
            << QStringList {};
        QTest::newRow("sales detail, every filter")
            << ReportMode::SalesDetail << all
            << QStringList { detailFirst, detailWhere, status, purchaseDates, brand, carName, broker, salesperson,
                   byPurchase }
            << (QStringList { u"status=在售"_s } + dateParams
                   + QStringList { u"brand=大众"_s, u"carName=%腾"_s, u"broker=老刘"_s, u"salesperson=周晓明"_s });
        // Broker fees keep only sold cars and read only the purchase dates and the broker.
        QTest::newRow("broker fees, every filter")
            << ReportMode::BrokerFees << all << QStringList { first, sold, purchaseDates, broker, byPurchase }
            << (dateParams + QStringList { u"broker=老刘"_s });
        // Commission switches to sale dates and sale-date order and reads only the salesperson.
        QTest::newRow("commission, every filter")
            << ReportMode::Commission << all << QStringList { first, sold, saleDates, salesperson, bySale }
            << (dateParams + QStringList { u"salesperson=周晓明"_s });
        // Debts read no filter: one fixed WHERE on either debt above 0 and no parameters at all.
        QTest::newRow("debts, every filter")
            << ReportMode::Debts << all
            << QStringList { first, u"WHERE ((Cust_sp.购车欠款>0) or (Cust_sp.客户欠款>0))"_s, byPurchase }
            << QStringList {};
        // Profit reads sale dates, brand and car name, but neither broker nor salesperson.
        QTest::newRow("profit, every filter")
            << ReportMode::Profit << all << QStringList { first, sold, saleDates, brand, carName, bySale }
            << (dateParams + QStringList { u"brand=大众"_s, u"carName=%腾"_s });
        QTest::newRow("profit, nothing filled")
            << ReportMode::Profit << ReportFilters {} << QStringList { first, sold, bySale } << QStringList {};

        // One date alone is no range: no condition, even when it is no date.
        ReportFilters fromOnly = all;
        // Clearing the second date drops the date line and both date parameters, although the
        // first date is still filled.
        fromOnly.to.clear();
        QTest::newRow("only the first date")
            << ReportMode::Commission << fromOnly << QStringList { first, sold, salesperson, bySale }
            << QStringList { u"salesperson=周晓明"_s };
        // With no first date there is no range, so the half-typed second date is never checked: no
        // error and no date line.
        QTest::newRow("only the second date, half typed") << ReportMode::BrokerFees << dates(QString(), u"2024-1"_s)
                                                          << QStringList { first, sold, byPurchase } << QStringList {};

        // Texts go as typed: blanks stay, wildcards are the user's own.
        ReportFilters blanks;
        // Leading and trailing blanks reach the parameters unchanged.
        blanks.brand = u" 大众"_s;
        blanks.carName = u"速腾 "_s;
        QTest::newRow("texts not trimmed")
            << ReportMode::Profit << blanks << QStringList { first, sold, brand, carName, bySale }
            << QStringList { u"brand= 大众"_s, u"carName=速腾 "_s };

        // Typed dates in every form bind as the stored form.
        for (const auto& [from, to] : { std::pair { u"2024-3-1"_s, u"2024-3-5"_s },
                 std::pair { u"2024/3/1"_s, u"2024/3/5"_s }, std::pair { u"2024.3.1"_s, u"2024.3.5"_s },
                 std::pair { u"20240301"_s, u"20240305"_s }, std::pair { u" 2024-03-01 "_s, u"2024年3月5日"_s } })
            QTest::addRow("dates typed as %s", qPrintable(from + u" / "_s + to))
                << ReportMode::SalesDetail << dates(from, to)
                << QStringList { detailFirst, detailWhere, purchaseDates, byPurchase } << dateParams;
        // A time after the date is dropped: 12:00 and 08:00 still bind as 2024-03-01 and
        // 2024-03-05 23:59:59, so both whole days count.
        QTest::newRow("a time typed with a date counts the whole day")
            << ReportMode::Profit << dates(u"2024-03-01 12:00"_s, u"2024-03-05 08:00"_s)
            << QStringList { first, sold, saleDates, bySale } << dateParams;
    }

    void statement()
    {
        QFETCH(ReportMode, mode);
        QFETCH(ReportFilters, filters);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, params);

        // Only the engine is needed to build the statement; nothing runs, so no stock is inserted
        // here.
        const auto s = stats::buildStatement(t->app->connection().engine(), mode, filters);
        // Both error texts must be empty for these rows; a rejected date would leave the lines
        // empty, as halfTypedDate checks.
        QCOMPARE(s.error, QString());
        QCOMPARE(s.errorField, QString());
        QCOMPARE(s.lines, lines);
        QCOMPARE(paramTexts(s), params);
        // Every marker of the text has its value, in the order of the markers.
        QStringList names;
        for (const auto& p : s.params)
            names << p.first;
        // Joins the lines with CRLF and lets data::parseParams find the markers; their names in
        // order must equal the bound names, so a condition line and its parameter cannot drift
        // apart.
        QCOMPARE(data::parseParams(s.lines.join(u"\r\n"_s)).params, names);
        // Every value binds as a string, the dates included.
        for (const auto& p : s.params)
            QCOMPARE(p.second.typeId(), QMetaType::QString);
    }

    void halfTypedDate_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("named"); // the label and the text the message quotes

        // The field is the label of the box holding the bad text; the message must quote that
        // label without its colon, along with the text as typed.
        QTest::newRow("year and month only") << ReportMode::SalesDetail << u"2024-1"_s << u"2024-03-05"_s
                                             << u"日期 从："_s << u"“日期 从”中的“2024-1”"_s;
        QTest::newRow("no such day") << ReportMode::Commission << u"2024-03-01"_s << u"2024-13-40"_s << u"到："_s
                                     << u"“到”中的“2024-13-40”"_s;
        QTest::newRow("letters") << ReportMode::Profit << u"abc"_s << u"2024-03-05"_s << u"日期 从："_s
                                 << u"“日期 从”中的“abc”"_s;
        QTest::newRow("29 February of a common year")
            << ReportMode::BrokerFees << u"2023-02-01"_s << u"2023-02-29"_s << u"到："_s << u"“到”中的“2023-02-29”"_s;
        // When both dates are bad, only the first is reported.
        QTest::newRow("both wrong: the first is named")
            << ReportMode::SalesDetail << u"2024-"_s << u"x"_s << u"日期 从："_s << u"“日期 从”中的“2024-”"_s;
        // Blanks alone count as a typed date and fail, unlike an empty box.
        QTest::newRow("only blanks") << ReportMode::Commission << u"2024-03-01"_s << u"  "_s << u"到："_s
                                     << u"“到”中的“  ”"_s;
    }

    void halfTypedDate()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, field);
        QFETCH(QString, named);

        ReportFilters f = dates(from, to);
        // Status comes before the date line in the sales detail, so a failed date must also
        // discard the lines already built before it.
        f.status = u"已卖出"_s; // a line before the date line must not be left behind
        f.broker = u"老刘"_s;
        const auto s = stats::buildStatement(t->app->connection().engine(), mode, f);
        QCOMPARE(s.errorField, field);
        QVERIFY2(s.error.contains(named), qPrintable(s.error));
        // On error both lines and params are empty, so a caller has no partial statement to run.
        QVERIFY(s.lines.isEmpty());
        QVERIFY(s.params.isEmpty());

        // The debts report reads no filter, so nothing there is wrong.
        const auto debts = stats::buildStatement(t->app->connection().engine(), ReportMode::Debts, f);
        // Debts build their three lines, select, WHERE on debts and order, without error even from
        // bad dates, since this mode reads no date.
        QCOMPARE(debts.error, QString());
        QCOMPARE(debts.lines.size(), 3);
    }

    // The rows and totals each mode lists from the stock of addCars().
    void report_data()
    {
        // The totals column lists sums[i] for each index visibleTotals(mode) returns, in that
        // order.
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<ReportFilters>("filters");
        QTest::addColumn<QStringList>("cars");
        QTest::addColumn<QList<double>>("totals"); // the mode's visible totals, in order
        QTest::addColumn<double>("averageDays"); // -1: no car has days in stock

        // Purchase-date order puts the NULL date first, then 01-20, 02-10, 02-29, 03-01, 03-05 and
        // 03-06; 17 is (46 + 20 + 1 + 4 + 27 + 4) / 6 over the six cars with a purchase date.
        const QStringList allByPurchase { u"帝豪"_s, u"迈腾"_s, u"卡罗拉"_s, u"QQ"_s, u"速腾"_s, u"雅阁"_s, u"宏光"_s };
        QTest::newRow("sales detail, every car by purchase date, no date first")
            << ReportMode::SalesDetail << ReportFilters {} << allByPurchase
            << QList<double> { 410000, 470000, 10000.5, -70000.5 } << 17.0;
        ReportFilters example = dates(u"2024-03-01"_s, u"2024-03-05"_s);
        example.status = u"已卖出"_s;
        example.broker = u"老刘"_s;
        // Only the sold car bought 03-01 remains: the unsold one bought 03-05 fails the status and
        // the one bought 03-06 lies outside the range; its 4 days run from 03-01 to 03-05.
        QTest::newRow("sales detail, worked example") << ReportMode::SalesDetail << example << QStringList { u"速腾"_s }
                                                      << QList<double> { 120000, 100000, 5000, 15000 } << 4.0;
        // The car bought at 10:15 on 03-05 is inside because toDate ends at 23:59:59. One sold and
        // one unsold car sum to 120000, 100000 + 90000 = 190000, 5000 + 1000 = 6000 and 15000 -
        // 91000 = -76000, with days (4 + 27) / 2 = 15.5.
        QTest::newRow("sales detail, purchase dates inclusive, 10:15 on the last day")
            << ReportMode::SalesDetail << dates(u"2024-03-01"_s, u"2024-03-05"_s)
            << QStringList { u"速腾"_s, u"雅阁"_s } << QList<double> { 120000, 190000, 6000, -76000 } << 15.5;
        ReportFilters forSale;
        forSale.status = u"在售"_s;
        // Two unsold cars, the one without a purchase date first; neither has a sale price, so the
        // first total is 0, and only the dated one has days: 27.
        QTest::newRow("sales detail, status 在售")
            << ReportMode::SalesDetail << forSale << QStringList { u"帝豪"_s, u"雅阁"_s }
            << QList<double> { 0, 120000, 1000, -121000 } << 27.0;
        ReportFilters partStatus;
        partStatus.status = u"已卖"_s;
        // Status uses like without added wildcards, so 已卖 matches neither stored status; no rows
        // give zero sums and no average.
        QTest::newRow("sales detail, part of a status matches nothing")
            << ReportMode::SalesDetail << partStatus << QStringList {} << QList<double> { 0, 0, 0, 0 } << -1.0;
        ReportFilters person;
        person.salesperson = u"周晓明"_s;
        person.brand = u"大众"_s;
        QTest::newRow("sales detail, brand and salesperson")
            << ReportMode::SalesDetail << person << QStringList { u"速腾"_s }
            << QList<double> { 120000, 100000, 5000, 15000 } << 4.0;
        // A first date without a second bounds nothing, so only the status filter works and the
        // rows equal the 在售 case.
        ReportFilters onlyFrom = forSale;
        onlyFrom.from = u"2024-03-06"_s;
        QTest::newRow("sales detail, one date only bounds nothing")
            << ReportMode::SalesDetail << onlyFrom << QStringList { u"帝豪"_s, u"雅阁"_s }
            << QList<double> { 0, 120000, 1000, -121000 } << 27.0;

        // Sold cars only, by purchase date: fees 1000 + 500 + 300 = 1800 and days (46 + 20 + 1 + 4
        // + 4) / 5 = 15.
        QTest::newRow("broker fees, sold cars by purchase date")
            << ReportMode::BrokerFees << ReportFilters {}
            << QStringList { u"迈腾"_s, u"卡罗拉"_s, u"QQ"_s, u"速腾"_s, u"宏光"_s } << QList<double> { 1800 } << 15.0;
        // From 02-29 to 03-06 with that broker, the cars bought 03-01 and 03-06 qualify, with fees
        // 1000 + 300 = 1300; the car bought 02-29 has no broker.
        ReportFilters brokerInRange = dates(u"2024-02-29"_s, u"2024-03-06"_s);
        brokerInRange.broker = u"老刘"_s;
        QTest::newRow("broker fees, broker and purchase dates")
            << ReportMode::BrokerFees << brokerInRange << QStringList { u"速腾"_s, u"宏光"_s } << QList<double> { 1300 }
            << 4.0;
        ReportFilters ignored;
        ignored.status = u"在售"_s;
        ignored.brand = u"大众"_s;
        ignored.salesperson = u"郑丽"_s;
        // Same rows as with no filters: status 在售 does not bring in unsold cars, because the
        // mode's own WHERE keeps only sold ones.
        QTest::newRow("broker fees ignore status, brand and salesperson")
            << ReportMode::BrokerFees << ignored
            << QStringList { u"迈腾"_s, u"卡罗拉"_s, u"QQ"_s, u"速腾"_s, u"宏光"_s } << QList<double> { 1800 } << 15.0;

        // The car sold on 2024-03-01 without a time sorts before the one sold at 08:00 the same
        // day.
        const QStringList soldBySale { u"卡罗拉"_s, u"QQ"_s, u"速腾"_s, u"迈腾"_s, u"宏光"_s };
        QTest::newRow("commission, sold cars by sale date")
            << ReportMode::Commission << ReportFilters {} << soldBySale << QList<double> { 2600 } << 15.0;
        // 08:00 on 03-01 and 16:45 on 03-05 both fall inside; commissions 300 + 100 + 800 = 1200
        // and days (20 + 1 + 4) / 3 = 25/3.
        QTest::newRow("commission, sale dates inclusive: 08:00 on the first day, 16:45 on the last")
            << ReportMode::Commission << dates(u"2024-03-01"_s, u"2024-03-05"_s)
            << QStringList { u"卡罗拉"_s, u"QQ"_s, u"速腾"_s } << QList<double> { 1200 } << 25.0 / 3;
        // The same day as from and to still covers the 16:45 sale, because toDate ends at
        // 23:59:59.
        QTest::newRow("commission, a one-day range")
            << ReportMode::Commission << dates(u"2024-03-05"_s, u"2024-03-05"_s) << QStringList { u"速腾"_s }
            << QList<double> { 800 } << 4.0;
        // A from after the to matches nothing and raises no error.
        QTest::newRow("commission, range the wrong way round")
            << ReportMode::Commission << dates(u"2024-03-05"_s, u"2024-03-01"_s) << QStringList {}
            << QList<double> { 0 } << -1.0;
        ReportFilters salesperson;
        salesperson.salesperson = u"郑丽"_s;
        salesperson.broker = u"老刘"_s; // not read here
        salesperson.carName = u"卡罗拉"_s; // nor this
        // That salesperson's two cars: commissions 300 + 200 = 500 and days (20 + 4) / 2 = 12. If
        // read, the broker would drop the first row and the car name the second.
        QTest::newRow("commission, salesperson")
            << ReportMode::Commission << salesperson << QStringList { u"卡罗拉"_s, u"宏光"_s } << QList<double> { 500 }
            << 12.0;

        const QStringList debtors { u"QQ"_s, u"速腾"_s, u"雅阁"_s, u"宏光"_s };
        // A debt of 0 or NULL is no debt, so four cars qualify in purchase-date order: purchase
        // debts 30000 + 1000, customer debts 2000 + 5000, days (1 + 4 + 27 + 4) / 4 = 9.
        QTest::newRow("debts: either debt above 0, by purchase date")
            << ReportMode::Debts << ReportFilters {} << debtors << QList<double> { 31000, 7000 } << 9.0;
        QTest::newRow("debts ignore every filter")
            << ReportMode::Debts << everyFilter() << debtors << QList<double> { 31000, 7000 } << 9.0;
        // Dates that every other mode rejects raise nothing here.
        ReportFilters badDates = dates(u"abc"_s, u"2024-13-40"_s);
        QTest::newRow("debts ignore dates that are no dates")
            << ReportMode::Debts << badDates << debtors << QList<double> { 31000, 7000 } << 9.0;

        // 15000 + 7499.5 + 20000 + 3500 + 5000 = 50999.5 over the five sold cars.
        QTest::newRow("profit, sold cars by sale date")
            << ReportMode::Profit << ReportFilters {} << soldBySale << QList<double> { 50999.5 } << 15.0;
        ReportFilters vw;
        vw.brand = u"大众"_s;
        // The two sold cars of that brand: profits 15000 + 20000 = 35000, days (4 + 46) / 2 = 25.
        QTest::newRow("profit, brand") << ReportMode::Profit << vw << QStringList { u"速腾"_s, u"迈腾"_s }
                                       << QList<double> { 35000 } << 25.0;
        ReportFilters partBrand;
        partBrand.brand = u"大"_s;
        // Without wildcards, one character of a brand matches no row.
        QTest::newRow("profit, part of a brand matches nothing")
            << ReportMode::Profit << partBrand << QStringList {} << QList<double> { 0 } << -1.0;
        ReportFilters wildcard;
        wildcard.carName = u"%腾"_s;
        // The user's % is passed on unchanged and matches any text before 腾, giving the same two
        // cars as the brand filter.
        QTest::newRow("profit, the user's own wildcard")
            << ReportMode::Profit << wildcard << QStringList { u"速腾"_s, u"迈腾"_s } << QList<double> { 35000 }
            << 25.0;
        ReportFilters saleRange = dates(u"2024-03-06"_s, u"2024-03-10"_s);
        saleRange.broker = u"无此人"_s; // not read here
        // Sale dates 03-06 to 03-10 keep the cars sold on 03-06 and 03-10, with profits 20000 +
        // 3500 = 23500; the unknown broker is not read.
        QTest::newRow("profit, sale dates") << ReportMode::Profit << saleRange << QStringList { u"迈腾"_s, u"宏光"_s }
                                            << QList<double> { 23500 } << 25.0;
    }

    void report()
    {
        QFETCH(ReportMode, mode);
        QFETCH(ReportFilters, filters);
        QFETCH(QStringList, cars);
        QFETCH(QList<double>, totals);
        QFETCH(double, averageDays);

        addCars();
        data::Query q(&t->app->connection());
        QVERIFY(run(q, mode, filters));
        QCOMPARE(names(q), cars);

        // computeTotals walks the open query's rows itself; kToday fixes the days of the unsold
        // car at 27.
        const auto sums = stats::computeTotals(q, kToday);
        QList<double> shown;
        // Only the sums the mode shows are compared, picked by the indexes from visibleTotals.
        for (int i : stats::visibleTotals(mode))
            shown << sums.sums[i];
        QCOMPARE(shown, totals);
        // An empty optional means no listed row had days in stock.
        if (averageDays < 0) {
            QVERIFY(!sums.averageDays);
        } else {
            QVERIFY(sums.averageDays);
            QCOMPARE(*sums.averageDays, averageDays);
        }
    }

    // The same range typed in every form the program understands lists the same cars.
    void typedDateForms_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("stored form") << u"2024-03-01"_s << u"2024-03-05"_s;
        QTest::newRow("dashes, no zeros") << u"2024-3-1"_s << u"2024-3-5"_s;
        QTest::newRow("slashes") << u"2024/3/1"_s << u"2024/3/5"_s;
        QTest::newRow("dots") << u"2024.3.1"_s << u"2024.3.5"_s;
        QTest::newRow("digits only") << u"20240301"_s << u"20240305"_s;
        // Each box is parsed on its own, so two different forms still give one range.
        QTest::newRow("mixed") << u"2024/03/01"_s << u"20240305"_s;
    }

    void typedDateForms()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        addCars();
        data::Query q(&t->app->connection());
        // Commission filters on sale dates and the sales detail on purchase dates; each must list
        // the same rows as the stored form gives.
        QVERIFY(run(q, ReportMode::Commission, dates(from, to)));
        QCOMPARE(names(q), (QStringList { u"卡罗拉"_s, u"QQ"_s, u"速腾"_s }));
        QVERIFY(run(q, ReportMode::SalesDetail, dates(from, to)));
        QCOMPARE(names(q), (QStringList { u"速腾"_s, u"雅阁"_s }));
    }

    // Filters typed in one mode apply again where another mode reads them.
    void filtersCarryAcrossModes()
    {
        addCars();
        ReportFilters f;
        f.brand = u"大众"_s;
        f.salesperson = u"孙浩"_s;
        // One query is reused: each run sets new SQL and parameters and opens it again.
        data::Query q(&t->app->connection());
        // Commission reads the salesperson but not the brand, leaving that salesperson's one car.
        QVERIFY(run(q, ReportMode::Commission, f));
        QCOMPARE(names(q), QStringList { u"迈腾"_s });
        // Debts read neither filter, so all four debtors return.
        QVERIFY(run(q, ReportMode::Debts, f));
        QCOMPARE(q.rowCount(), 4);
        // Profit reads the brand but not the salesperson.
        QVERIFY(run(q, ReportMode::Profit, f));
        QCOMPARE(names(q), (QStringList { u"速腾"_s, u"迈腾"_s }));
        // The sales detail reads both filters, and only one car meets both.
        QVERIFY(run(q, ReportMode::SalesDetail, f));
        QCOMPARE(names(q), QStringList { u"迈腾"_s });
    }

    // All eight sums over every row, whatever the mode shows: Null counts as 0.
    void eightTotals()
    {
        addCars();
        data::Query q(&t->app->connection());
        // Empty filters in the sales detail list every row, so the sums cover the whole stock.
        QVERIFY(run(q, ReportMode::SalesDetail, {}));
        const auto totals = stats::computeTotals(q, kToday);
        // Index 0 is left out; entries 1 to 8 follow the total numbers the columns test gives,
        // from sale price to customer debt.
        const QList<double> sums(std::begin(totals.sums) + 1, std::end(totals.sums));
        QCOMPARE(sums, (QList<double> { 410000, 470000, 10000.5, -70000.5, 1800, 2600, 31000, 7000 }));
        QVERIFY(totals.averageDays);
        QCOMPARE(*totals.averageDays, 17.0); // (4 + 20 + 27 + 46 + 4 + 1) / 6: 帝豪 has no days

        // Not open: no rows, nothing summed.
        data::Query closed(&t->app->connection());
        // A query never opened has no rows, so every sum stays 0 and no average is given.
        const auto none = stats::computeTotals(closed, kToday);
        for (double s : none.sums)
            QCOMPARE(s, 0.0);
        QVERIFY(!none.averageDays);
    }

    void daysInStock_data()
    {
        QTest::addColumn<QVariant>("bought");
        QTest::addColumn<QVariant>("sold");
        QTest::addColumn<int>("days"); // -1: none

        QTest::newRow("sold") << QVariant(u"2024-03-01"_s) << QVariant(u"2024-03-05"_s) << 4;
        // Only the calendar date counts: 23:30 on 03-01 to 00:10 on 03-05 is 4 days, not 3.
        QTest::newRow("times of day do not count")
            << QVariant(u"2024-03-01 23:30:00"_s) << QVariant(u"2024-03-05 00:10:00"_s) << 4;
        // Across 29 February: 19 days to 02-29, plus 1 more to 03-01, makes 20.
        QTest::newRow("over 29 February") << QVariant(u"2024-02-10"_s) << QVariant(u"2024-03-01"_s) << 20;
        QTest::newRow("sold on the day it came")
            << QVariant(u"2024-03-05 09:00:00"_s) << QVariant(u"2024-03-05 16:45:00"_s) << 0;
        // A NULL sale date counts up to kToday: 03-05 to 04-01 is 27.
        QTest::newRow("unsold: until today") << QVariant(u"2024-03-05"_s) << QVariant() << 27;
        QTest::newRow("unsold, over a year") << QVariant(u"2023-04-01"_s) << QVariant() << 366;
        // An empty sale text counts like NULL: 03-31 to 04-01 is 1.
        QTest::newRow("empty sale date: until today") << QVariant(u"2024-03-31"_s) << QVariant(QString()) << 1;
        QTest::newRow("no purchase date") << QVariant() << QVariant(u"2024-03-05"_s) << -1;
        QTest::newRow("no purchase date, unsold") << QVariant() << QVariant() << -1;
        // A purchase date that cannot be read gives no days at all, whether it is words, 02-30,
        // hour 25 or junk after the date.
        QTest::newRow("purchase date not a date") << QVariant(u"三月"_s) << QVariant() << -1;
        QTest::newRow("no such day") << QVariant(u"2024-02-30"_s) << QVariant() << -1;
        QTest::newRow("no such time") << QVariant(u"2024-03-01 25:00:00"_s) << QVariant() << -1;
        QTest::newRow("a date with more after it") << QVariant(u"2024-03-01 xx:yy:zz"_s) << QVariant() << -1;
        // A sale date that cannot be read falls back to today: 03-01 to 04-01 is 31.
        QTest::newRow("sale date not a date: until today") << QVariant(u"2024-03-01"_s) << QVariant(u"-"_s) << 31;
        // Slashes without zeros and a time without seconds are still read.
        QTest::newRow("dates not in the stored form") << QVariant(u"2024/3/1"_s) << QVariant(u"2024-3-5 8:05"_s) << 4;
        QTest::newRow("a date and time without seconds") << QVariant(u"2024-03-01 09:30"_s) << QVariant() << 31;
    }

    void daysInStock()
    {
        QFETCH(QVariant, bought);
        QFETCH(QVariant, sold);
        QFETCH(int, days);
        // Empty when no purchase date can be read; otherwise the whole days between purchase and
        // sale, or today.
        const auto d = stats::daysInStock(bought, sold, kToday);
        if (days < 0) {
            QVERIFY(!d);
            return;
        }
        QVERIFY(d);
        QCOMPARE(*d, qint64(days));
    }

    void averageDaysText_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 17.0 << u"平均 17 天"_s;
        // Rounds to the nearest day with halves up: 8.3333 gives 8 and 15.5 gives 16.
        QTest::newRow("rounded down") << 8.3333 << u"平均 8 天"_s;
        QTest::newRow("half rounds up") << 15.5 << u"平均 16 天"_s;
        QTest::newRow("zero") << 0.0 << u"平均 0 天"_s;
    }

    void averageDaysText()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        QCOMPARE(stats::averageDaysText(days), text);
    }

    // The grid's columns in their first order, as the export and print number them.
    void columns()
    {
        // reportColumns() is kept in the first grid order; the visibility test indexes it by
        // position.
        const auto& cols = stats::reportColumns();
        QStringList fields, titles;
        QList<int> widths, totals;
        for (const auto& c : cols) {
            fields << c.field;
            titles << c.title;
            widths << c.width;
            totals << c.total;
            // The number flag is set exactly for the columns that carry a total and for days in
            // stock.
            QCOMPARE(c.number, c.total > 0 || c.field == stats::kDaysInStock);
        }
        QCOMPARE(fields,
            (QStringList { u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s, u"名称"_s, u"车主名称"_s, u"客户名称1"_s,
                u"介绍人"_s, u"业务员"_s, u"卖出价格"_s, u"购车价格"_s, u"其它总费用"_s, u"利润"_s, u"汽车备注"_s,
                u"介绍费"_s, u"业务提成"_s, u"购车欠款"_s, u"客户欠款"_s, u"库存天数"_s }));
        QCOMPARE(titles,
            (QStringList { u"购车日期"_s, u"卖出日期"_s, u"汽车品牌"_s, u"汽车名称"_s, u"旧车主"_s, u"新车主"_s,
                u"中介人"_s, u"业务员"_s, u"卖出价格"_s, u"购车价格"_s, u"其它费用总计"_s, u"利润"_s, u"汽车备注"_s,
                u"中介费"_s, u"业务提成"_s, u"购车欠款"_s, u"新车主欠款"_s, u"库存天数"_s }));
        // Only the first 17 widths are fixed here; the width of days in stock is not compared.
        QCOMPARE(
            widths.mid(0, 17), (QList<int> { 90, 90, 70, 102, 78, 68, 65, 63, 70, 70, 66, 78, 100, 80, 80, 80, 80 }));
        // Totals are numbered 1 to 8 from sale price to customer debt, skipping the remark column;
        // 0 marks a column without a total.
        QCOMPARE(totals, (QList<int> { 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 5, 6, 7, 8, 0 }));
    }

    void visibility_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QList<int>>("positions"); // 1..17 of the first order; 18 is days in stock
        QTest::addColumn<QList<int>>("totals");
        QTest::addColumn<bool>("totalLabel");

        QTest::newRow("sales detail") << ReportMode::SalesDetail
                                      << QList<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18 }
                                      << QList<int> { 1, 2, 3, 4 } << true;
        QTest::newRow("broker fees") << ReportMode::BrokerFees << QList<int> { 1, 2, 3, 4, 5, 6, 7, 14 }
                                     << QList<int> { 5 } << true;
        // Commission hides the purchase date and the broker and shows no total label.
        QTest::newRow("commission") << ReportMode::Commission << QList<int> { 2, 3, 4, 5, 6, 8, 15 } << QList<int> { 6 }
                                    << false;
        QTest::newRow("debts") << ReportMode::Debts << QList<int> { 1, 2, 3, 4, 5, 6, 16, 17 } << QList<int> { 7, 8 }
                               << true;
        QTest::newRow("profit") << ReportMode::Profit << QList<int> { 1, 2, 3, 4, 12, 18 } << QList<int> { 4 } << true;
    }

    void visibility()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, totals);
        QFETCH(bool, totalLabel);

        // Positions are 1-based, so p - 1 indexes reportColumns().
        QStringList fields;
        for (int p : positions)
            fields << stats::reportColumns().at(p - 1).field;
        QCOMPARE(stats::visibleFields(mode), fields);
        QCOMPARE(stats::visibleTotals(mode), totals);
        QCOMPARE(stats::showsTotalLabel(mode), totalLabel);
        // Every visible total sits in a visible column.
        for (int total : totals) {
            bool shown = false;
            for (const auto& c : stats::reportColumns())
                shown = shown || (c.total == total && fields.contains(c.field));
            QVERIFY2(shown, qPrintable(QString::number(total)));
        }
    }
};

// Runs the tests under a QCoreApplication, since no widget is involved.
QTEST_GUILESS_MAIN(TestReports)
#include "test_reports.moc"
