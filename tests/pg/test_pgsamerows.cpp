// The statements of the car list and of the reports give the same rows on the
// server as on the file, over the same cars: the reports in the same order, the
// car list's selections the same cars with the statuses in the same order.
#include "cars/carstatements.h"
#include "data/connection.h"
#include "data/query.h"
#include "pg/pgengine.h"
#include "pg/serverschema.h"
#include "stats/reports.h"
#include "support/pgserver.h"
#include "support/tempfolder.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Brands and names in Chinese and in both cases of ASCII, dates with and without a
// time, sold and on sale, debts and Nulls; no two cars share date, brand and name.
const QStringList kCars {
    u"(1, '在售', '2024-01-05', NULL, '帕萨特', '张三', '13800000001', '大众', NULL, 1500000000, NULL, NULL, NULL, NULL)"_s,
    u"(2, '已卖出', '2024-01-05', '2024-02-01 16:45:00', '凯美瑞', '李四', '13900000002', '丰田', '13700000003', 1800000000, 2000000000, '老刘', '老王', 0)"_s,
    u"(3, '已卖出', '2024-02-10', '2024-03-01', 'x5', '王五', '13800000004', 'BMW', '13600000005', 5000000000, 5200000000, '老王', '老刘', 1000000)"_s,
    u"(4, '在售', '2024-02-10', NULL, 'X3', '赵六', '13800000006', 'bmw', NULL, 3000000000, NULL, '老刘', NULL, NULL)"_s,
    u"(5, '已卖出', '2023-12-31', '2024-01-02', '卡罗拉', '钱七', '13500000007', '丰田', '13400000008', 900000000, 950000000, NULL, '老刘', 500000)"_s,
    u"(6, '在售', '2024-03-05', NULL, '奥迪A4L', '孙八', NULL, '奥迪', NULL, 2500000000, NULL, NULL, NULL, NULL)"_s,
    u"(7, '已卖出', '2024-03-05', '2024-03-20', '阿特兹', '周九', '13300000009', '马自达', '13200000010', 1200000000, 1300000000, '老王', '老王', 0)"_s,
    u"(8, '在售', '2024-03-06', NULL, '途观', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"_s,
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

class TestSameRows : public QObject {
    Q_OBJECT

    testing::PgServer server;
    std::unique_ptr<testing::TempProgram> file;
    std::unique_ptr<data::Connection> onServer;

    // The statement's rows on both engines; empty with a failure noted.
    std::pair<QStringList, QStringList> both(const QStringList& lines, const QList<QPair<QString, QVariant>>& params)
    {
        std::pair<QStringList, QStringList> out;
        for (data::Connection* c : { &file->app->connection(), onServer.get() }) {
            data::Query q(c);
            q.setSql(lines);
            for (const auto& [name, value] : params)
                q.setParam(name, value);
            if (!q.open())
                qWarning("%s: %s", c == onServer.get() ? "server" : "file", qPrintable(q.lastError()));
            (c == onServer.get() ? out.second : out.first) = rowsOf(q);
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        PG_SERVER_REQUIRED(server);
        file = std::make_unique<testing::TempProgram>();
        const QString info = server.createDatabase(u"samerows"_s);
        QVERIFY2(!info.isEmpty(), qPrintable(server.error()));
        auto engine = std::make_unique<pg::PgEngine>();
        QVERIFY2(engine->open(info), qPrintable(engine->lastError()));
        QString message;
        QCOMPARE(pg::createSchema(engine->server(), &message), pg::SchemaResult::Created);
        onServer = std::make_unique<data::Connection>();
        onServer->useEngine(std::move(engine));
        for (data::Connection* c : { &file->app->connection(), onServer.get() })
            QVERIFY2(c->exec(kInsert + kCars.join(u", "_s)), qPrintable(c->lastError()));
    }

    void reportsGiveTheSameRowsInTheSameOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (stats::ReportMode m : stats::allModes()) {
            const QByteArray name = stats::modeText(m).toUtf8();
            QTest::newRow(QByteArray(name + " unfiltered").constData())
                << int(m) << QString() << QString() << QString() << QString();
            QTest::newRow(QByteArray(name + " brand in lower case").constData())
                << int(m) << QString() << u"bmw"_s << QString() << QString();
            QTest::newRow(QByteArray(name + " sold in 2024").constData())
                << int(m) << u"已卖出"_s << QString() << u"2024-01-01"_s << u"2024/12/31"_s;
        }
    }
    void reportsGiveTheSameRowsInTheSameOrder()
    {
        QFETCH(int, mode);
        stats::ReportFilters f;
        QFETCH(QString, status);
        QFETCH(QString, brand);
        QFETCH(QString, from);
        QFETCH(QString, to);
        f.status = status;
        f.brand = brand;
        f.from = from;
        f.to = to;
        const auto st = stats::buildStatement(stats::ReportMode(mode), f);
        QVERIFY(st.error.isEmpty());
        const auto [onFile, onTheServer] = both(st.lines, st.params);
        QVERIFY(!onFile.isEmpty());
        QCOMPARE(onTheServer, onFile);
    }

    void carListSelectionsGiveTheSameCars_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        for (const auto& [what, text] : std::initializer_list<std::pair<QString, QString>> { { u"all"_s, {} },
                 { u"on sale"_s, {} }, { u"search"_s, u"丰田"_s }, { u"search"_s, u"13"_s }, { u"search"_s, u"bmw"_s },
                 { u"search"_s, u"2024-03"_s }, { u"detail"_s, u"x"_s }, { u"brand"_s, u"丰田"_s },
                 { u"brand search"_s, u"bmw"_s } })
            QTest::newRow(qPrintable(what + u' ' + text)) << what << text;
    }
    void carListSelectionsGiveTheSameCars()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        const cars::CarSelection s = what == u"all"_s ? cars::allCars()
            : what == u"on sale"_s                    ? cars::carsOnSale()
            : what == u"search"_s                     ? cars::smartSearch(text)
            : what == u"detail"_s                     ? cars::detailSearch(text)
            : what == u"brand"_s                      ? cars::oneBrand(text)
                                                      : cars::brandSearch(text);
        data::Query probe(&file->app->connection());
        probe.setSql(s.lines);
        QList<QPair<QString, QVariant>> params;
        for (const auto& p : probe.paramNames())
            params << qMakePair(p, QVariant(s.value));
        auto [onFile, onTheServer] = both(s.lines, params);
        QVERIFY(!onFile.isEmpty());
        // The status leads each row: its order is the statement's order.
        const auto statuses = [](const QStringList& rows) {
            QStringList out;
            for (const auto& r : rows)
                out << r.section(u'|', 1, 1);
            return out;
        };
        QCOMPARE(statuses(onTheServer), statuses(onFile));
        onFile.sort();
        onTheServer.sort();
        QCOMPARE(onTheServer, onFile);
    }
};

QTEST_MAIN(TestSameRows)
#include "test_pgsamerows.moc"
