// The statements of the car list and of the reports give the same rows on the
// server as on the file, over the same cars: the reports in the same order, the
// car list's selections the same cars with the statuses in the same order. The cars
// are a demo stock and a few made to tell the engines apart: full-width and
// accented letters, Chinese texts that sort the same in pinyin, texts with the
// characters a pattern reads, Latin letters in both cases, and Nulls among the
// columns the reports order by. The server gets them by the program's restore.
#include "bench/demodata.h"
#include "cars/carstatements.h"
#include "data/connection.h"
#include "data/query.h"
#include "pg/pgengine.h"
#include "pg/serverbackup.h"
#include "pg/serverschema.h"
#include "stats/reportlookups.h"
#include "stats/reports.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"

#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The demo stock beside the cars below: enough for many cars of one brand, model and
// day, few enough for a quick test.
constexpr int kDemoCars = 20000;

// Brands and names in Chinese and in both cases of ASCII, dates with and without a
// time, sold and on sale, debts and Nulls.
const QStringList kCars {
    u"(1, '在售', '2024-01-05', NULL, '帕萨特', '张三', '13800000001', '大众', NULL, 1500000000, NULL, NULL, NULL, NULL)"_s,
    u"(2, '已卖出', '2024-01-05', '2024-02-01 16:45:00', '凯美瑞', '李四', '13900000002', '丰田', '13700000003', 1800000000, 2000000000, '老刘', '老王', 0)"_s,
    u"(3, '已卖出', '2024-02-10', '2024-03-01', 'x5', '王五', '13800000004', 'BMW', '13600000005', 5000000000, 5200000000, '老王', '老刘', 1000000)"_s,
    u"(4, '在售', '2024-02-10', NULL, 'X3', '赵六', '13800000006', 'bmw', NULL, 3000000000, NULL, '老刘', NULL, NULL)"_s,
    u"(5, '已卖出', '2023-12-31', '2024-01-02', '卡罗拉', '钱七', '13500000007', '丰田', '13400000008', 900000000, 950000000, NULL, '老刘', 500000)"_s,
    u"(6, '在售', '2024-03-05', NULL, '奥迪A4L', '孙八', NULL, '奥迪', NULL, 2500000000, NULL, NULL, NULL, NULL)"_s,
    u"(7, '已卖出', '2024-03-05', '2024-03-20', '阿特兹', '周九', '13300000009', '马自达', '13200000010', 1200000000, 1300000000, '老王', '老王', 0)"_s,
    u"(8, '在售', '2024-03-06', NULL, '途观', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"_s,
    // Full-width letters, in both cases.
    u"(9, '在售', '2024-03-05', NULL, 'Ｘ５ 全尺寸', '章伟', '13800000011', 'ＢＭＷ', NULL, 400000, NULL, NULL, NULL, NULL)"_s,
    u"(10, '已卖出', '2024-03-05', '2024-04-01', 'ｘ３', '张伟', '13800000012', 'ｂｍｗ', '13900000013', 300000, 320000, '老刘', '周晓明', 0)"_s,
    // Accented letters, in both cases.
    u"(11, '在售', '2024-03-05', NULL, 'Octavia 明锐', 'Zoë', NULL, 'Škoda', NULL, 90000, NULL, NULL, NULL, NULL)"_s,
    u"(12, '已卖出', '2024-03-05', '2024-04-01', 'SUPERB 速派', 'ZOË', NULL, 'ŠKODA', NULL, 150000, 160000, NULL, '周晓明', 1000)"_s,
    u"(13, '在售', '2024-03-05', NULL, 'C5 天逸', 'Noël', NULL, 'Citroën', NULL, 80000, NULL, NULL, NULL, NULL)"_s,
    // Brands of one day that read the same in pinyin (zhang), one without a brand,
    // and the characters a pattern reads (backslash, %, _).
    u"(14, '已卖出', '2024-04-02', '2024-05-01', '张记 A\\B 试驾车', '张三', NULL, '张记车行', NULL, 1000, 2000, '老刘', NULL, 0)"_s,
    u"(15, '已卖出', '2024-04-02', '2024-05-01', '章记 100%电动', '章三', NULL, '章记车行', NULL, 1000, 2000, NULL, NULL, 0)"_s,
    u"(16, '在售', '2024-04-02', NULL, 'A_1 小车', NULL, NULL, NULL, NULL, 5000, NULL, NULL, NULL, 300)"_s,
    // No purchase date, no status.
    u"(17, '在售', NULL, NULL, '无日期', NULL, NULL, '丰田', NULL, NULL, NULL, NULL, NULL, 200)"_s,
    u"(18, NULL, '2024-04-03', NULL, '无状态', NULL, NULL, '丰田', NULL, NULL, NULL, NULL, NULL, NULL)"_s,
    // One day, one brand in two cases of ASCII, and the names the other way round.
    u"(19, '已卖出', '2024-04-04', '2024-05-02', 'X3', NULL, NULL, 'BMW', NULL, 300000, 310000, NULL, NULL, 100)"_s,
    u"(20, '已卖出', '2024-04-04', '2024-05-02', 'x5', NULL, NULL, 'bmw', NULL, 500000, 510000, NULL, NULL, 100)"_s,
};
const QString kInsert = u"insert into cust_sp (id, 汽车状态, 购车日期, 卖出日期, 名称, 车主名称, 车主手机, 客户名称, "
                        u"客户手机, 购车价格, 卖出价格, 介绍人, 业务员, 客户欠款) values "_s;

QStringList rowsOf(data::Query& q)
{
    QStringList rows;
    for (int r = 0; r < q.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < q.columns().size(); ++c) {
            if (q.columns()[c] == pg::rowVersionColumn())
                continue; // the server's own, in every row of a select *
            const QVariant v = q.value(r, c);
            cells << (v.isNull() ? u"∅"_s : v.toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(stats::ReportFilters)

class TestSameRows : public QObject {
    Q_OBJECT

    testing::PgServer server;
    std::unique_ptr<testing::TempProgram> file;
    std::unique_ptr<data::Connection> onServer;

    // The statement's rows on both engines; nothing (with the reason printed) when
    // either refuses it.
    // The rows of the statement each engine's dialect writes (`lines`), on each.
    std::optional<std::pair<QStringList, QStringList>> both(
        const std::function<QStringList(const data::Engine&)>& lines, const QList<QPair<QString, QVariant>>& params)
    {
        std::pair<QStringList, QStringList> out;
        for (data::Connection* c : { &file->app->connection(), onServer.get() }) {
            data::Query q(c);
            q.setSql(lines(c->engine()));
            for (const auto& [name, value] : params)
                q.setParam(name, value);
            if (!q.open()) {
                qWarning("%s: %s", c == onServer.get() ? "server" : "file", qPrintable(q.lastError()));
                return std::nullopt;
            }
            (c == onServer.get() ? out.second : out.first) = rowsOf(q);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        PG_SERVER_REQUIRED(server);
        file = std::make_unique<testing::TempProgram>();
        QVERIFY2(file->exec(kInsert + kCars.join(u", "_s)), qPrintable(file->app->connection().lastError()));
        const auto demo = bench::fillDemo(*file->app, kDemoCars);
        QVERIFY2(demo.error.isEmpty(), qPrintable(demo.error));

        const QString info = server.createDatabase(u"samerows"_s);
        QVERIFY2(!info.isEmpty(), qPrintable(server.error()));
        auto engine = std::make_unique<pg::PgEngine>();
        QVERIFY2(engine->open(info), qPrintable(engine->lastError()));
        QString error;
        QVERIFY2(
            pg::restoreFromFile(engine->server(), file->dbPath(), file->dir.filePath(u"恢复前/trfp.mdb"_s), {}, &error),
            qPrintable(error));
        onServer = std::make_unique<data::Connection>();
        onServer->useEngine(std::move(engine));
        data::Query count(onServer.get());
        count.setSql({ u"select count(*) from cust_sp"_s });
        QVERIFY(count.open());
        QCOMPARE(count.value(0, 0).toInt(), kDemoCars + kCars.size());
    }

    void reportsGiveTheSameRowsInTheSameOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<stats::ReportFilters>("filters");
        const auto filters
            = [](const QString& status, const QString& brand, const QString& from, const QString& to,
                  const QString& carName = {}, const QString& broker = {}, const QString& salesperson = {}) {
                  stats::ReportFilters f;
                  f.status = status;
                  f.brand = brand;
                  f.from = from;
                  f.to = to;
                  f.carName = carName;
                  f.broker = broker;
                  f.salesperson = salesperson;
                  return f;
              };
        for (stats::ReportMode m : stats::allModes()) {
            const QByteArray name = stats::modeText(m).toUtf8();
            const auto row = [&](const char* what, const stats::ReportFilters& f) {
                QTest::newRow(QByteArray(name + ' ' + what).constData()) << int(m) << f;
            };
            row("unfiltered", filters({}, {}, {}, {}));
            row("brand in lower case", filters({}, u"bmw"_s, {}, {}));
            row("brand in full-width letters", filters({}, u"ｂｍｗ"_s, {}, {}));
            row("accented brand in other case", filters({}, u"škoda"_s, {}, {}));
            row("sold in 2024", filters(u"已卖出"_s, {}, u"2024-01-01"_s, u"2024/12/31"_s));
            row("name, broker and salesperson with wildcards",
                filters({}, {}, u"2019-01-01"_s, u"2024-12-31"_s, u"%款 自动%"_s, u"老%"_s, u"周_明"_s));
        }
    }
    void reportsGiveTheSameRowsInTheSameOrder()
    {
        QFETCH(int, mode);
        QFETCH(stats::ReportFilters, filters);
        const auto build
            = [&](const data::Engine& e) { return stats::buildStatement(e, stats::ReportMode(mode), filters); };
        const auto st = build(file->app->connection().engine());
        QVERIFY(st.error.isEmpty());
        const auto rows = both([&](const data::Engine& e) { return build(e).lines; }, st.params);
        QVERIFY(rows);
        const auto& [onFile, onTheServer] = *rows;
        QCOMPARE(onTheServer.size(), onFile.size());
        QCOMPARE(onTheServer, onFile);
    }

    // The pick lists of the report filters: each value once where the file has it once
    // (BMW and bmw are one brand, spelt as the first car has it; ＢＭＷ and ｂｍｗ two),
    // in the same order.
    void pickListsGiveTheSameValues_data()
    {
        QTest::addColumn<int>("lookup");
        QTest::newRow("brand") << int(stats::Lookup::Brand);
        QTest::newRow("car name") << int(stats::Lookup::CarName);
        QTest::newRow("broker") << int(stats::Lookup::Broker);
        QTest::newRow("salesperson") << int(stats::Lookup::Salesperson);
    }
    void pickListsGiveTheSameValues()
    {
        QFETCH(int, lookup);
        stats::ReportLookups onFile(file->app->connection());
        stats::ReportLookups onTheServer(*onServer);
        const auto fileValues = onFile.values(stats::Lookup(lookup));
        const auto serverValues = onTheServer.values(stats::Lookup(lookup));
        QVERIFY2(fileValues, qPrintable(onFile.lastError()));
        QVERIFY2(serverValues, qPrintable(onTheServer.lastError()));
        QCOMPARE(*serverValues, *fileValues);
        QSet<QString> folded;
        for (const QString& v : *fileValues) {
            QString lowered = v;
            for (QChar& c : lowered)
                if (c >= u'A' && c <= u'Z')
                    c = QChar(c.unicode() + 32);
            QVERIFY2(!folded.contains(lowered), qPrintable(v));
            folded.insert(lowered);
        }
        if (stats::Lookup(lookup) == stats::Lookup::Brand) {
            for (const auto& brand : { u"BMW"_s, u"ＢＭＷ"_s, u"ｂｍｗ"_s, u"张记车行"_s, u"章记车行"_s })
                QVERIFY2(fileValues->contains(brand), qPrintable(brand));
            QVERIFY(!fileValues->contains(u"bmw"_s));
        }
    }

    void carListSelectionsGiveTheSameCars_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        const auto row = [](const QString& what, const QString& text) {
            QTest::newRow(qPrintable(what + u' ' + text)) << what << text;
        };
        row(u"all"_s, {});
        row(u"on sale"_s, {});
        for (const auto& text : { u"丰田"_s, u"13"_s, u"2024-03"_s, u"款 自动"_s, u"polo"_s, u"rav4"_s, u"cr-v"_s,
                 // Latin letters: ASCII without case; full-width and accented ones as typed
                 u"bmw"_s, u"ＢＭＷ"_s, u"ｂｍｗ"_s, u"ｘ３"_s, u"Ｘ５"_s, u"škoda"_s, u"ŠKODA"_s, u"Škoda"_s, u"zoë"_s,
                 u"ë"_s, u"Ë"_s, u"e"_s,
                 // pinyin alike, and what a pattern reads
                 u"张伟"_s, u"章"_s, u"a\\b"_s, u"\\"_s, u"100%"_s, u"A_1"_s, u"_"_s })
            row(u"search"_s, text);
        row(u"detail"_s, u"x"_s);
        row(u"detail"_s, u"ë"_s);
        row(u"brand"_s, u"丰田"_s);
        row(u"brand"_s, u"ＢＭＷ"_s);
        row(u"brand"_s, u"Škoda"_s);
        row(u"brand search"_s, u"bmw"_s);
        row(u"brand search"_s, u"ｂｍｗ"_s);
        row(u"brand search"_s, u"škoda"_s);
        row(u"brand search"_s, u"%车行"_s);
    }
    void carListSelectionsGiveTheSameCars()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        const auto selection = [&](const data::Engine& e) {
            return what == u"all"_s    ? cars::allCars(e)
                : what == u"on sale"_s ? cars::carsOnSale(e)
                : what == u"search"_s  ? cars::smartSearch(e, text)
                : what == u"detail"_s  ? cars::detailSearch(e, text)
                : what == u"brand"_s   ? cars::oneBrand(e, text)
                                       : cars::brandSearch(e, text);
        };
        const cars::CarSelection s = selection(file->app->connection().engine());
        data::Query probe(&file->app->connection());
        probe.setSql(s.lines);
        QList<QPair<QString, QVariant>> params;
        for (const auto& p : probe.paramNames())
            params << qMakePair(p, QVariant(s.valueOf(p)));
        const auto rows = both([&](const data::Engine& e) { return selection(e).lines; }, params);
        QVERIFY(rows);
        auto [onFile, onTheServer] = *rows;
        QCOMPARE(onTheServer.size(), onFile.size());
        // The status leads each row: its order is the statement's order, where it
        // has one (the selections of one brand and the detail window's have none).
        const auto statuses = [](const QStringList& rows) {
            QStringList out;
            for (const auto& r : rows)
                out << r.section(u'|', 1, 1);
            return out;
        };
        if (s.lines.join(u' ').contains(u"order by"_s, Qt::CaseInsensitive))
            QCOMPARE(statuses(onTheServer), statuses(onFile));
        onFile.sort();
        onTheServer.sort();
        QCOMPARE(onTheServer, onFile);
    }
};

QTEST_MAIN(TestSameRows)
#include "test_pgsamerows.moc"
