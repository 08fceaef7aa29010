// bench_overview [program folder] [N] [runs]: the 经营概况 page on N demo cars (default
// 100 000), period 近12个月 on the demo's last day (2024-12-31).
//
// - figures: the four sections' statements run through the engine seam and summed
//   into the page's figures (overview::readFigures);
// - page build: OverviewPage::refresh until the page is drawn: the figures read on
//   the page's reading thread through a second connection, then the tables and
//   the charts made on the GUI thread;
// - raw SQLite: the same four statement texts prepared on the same connection, the
//   same values bound, every row stepped and every cell read;
// - period change: the period combo moved (近12个月 / 今年 / 去年 in turn) until the
//   page is drawn again, with the GUI thread's own CPU time and the longest time
//   its event loop went without turning (a 1 ms timer's longest gap): what the
//   user feels as a freeze;
// - on a PostgreSQL server (the same stock restored into a throw-away server): the
//   figures through the seam against psql running the same four statements with
//   the same values written in (\timing of each, summed); then the page on the
//   server, its period change as above.
//
// Medians of `runs` after one warm-up; CPU time of the process (every thread) and
// wall time.
#include "benchutil.h"
#include "data/appdata.h"
#include "data/sqliteengine.h"
#include "overview/overviewfigures.h"
#include "overview/overviewpage.h"
#include "overview/overviewstatements.h"
#include "pg/pgengine.h"
#include "pg/serverbackup.h"
#include "support/pgserver.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

const QDate kToday(2024, 12, 31);

struct Time {
    double cpu = 0, wall = 0;
};

template <typename Fn> Time timed(Fn fn)
{
    QElapsedTimer t;
    t.start();
    const double c = bench::processCpuMs();
    fn();
    return { bench::processCpuMs() - c, t.nsecsElapsed() / 1e6 };
}

void waitShown(overview::OverviewPage& page)
{
    while (page.isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents(); // what the drawing posted
}

// A period change until the page is drawn again: wall time, the GUI thread's CPU
// time and the longest gap between turns of its event loop.
struct Change {
    double wall = 0, guiCpu = 0, longestStall = 0;
};

Change changePeriod(overview::OverviewPage& page, overview::PeriodKind kind)
{
    QElapsedTimer t, gap;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    t.start();
    gap.start();
    tick.start();
    const double cpu = bench::cpuMs();
    page.periodCombo()->setCurrentIndex(static_cast<int>(kind));
    waitShown(page);
    longest = std::max(longest, gap.nsecsElapsed() / 1e6);
    return { t.nsecsElapsed() / 1e6, bench::cpuMs() - cpu, longest };
}

struct Changes {
    QVector<double> wall, guiCpu, stall;
    void add(const Change& c)
    {
        wall << c.wall;
        guiCpu << c.guiCpu;
        stall << c.longestStall;
    }
    QString text() const
    {
        return QString::asprintf("%.1f wall, GUI thread %.1f CPU, longest stall %.1f (max %.1f)", bench::median(wall),
            bench::median(guiCpu), bench::median(stall), *std::max_element(stall.begin(), stall.end()));
    }
};

struct Medians {
    QVector<double> cpu, wall;
    void add(const Time& t)
    {
        cpu << t.cpu;
        wall << t.wall;
    }
    QString text() const { return QString::asprintf("%8.1f (%8.1f)", bench::median(cpu), bench::median(wall)); }
    double c() const { return bench::median(cpu); }
    double w() const { return bench::median(wall); }
};

QList<QPair<QString, QString>> statements(const data::Engine& e)
{
    return { { u"months"_s, overview::monthsSql(e) }, { u"stock"_s, overview::stockSql(e) },
        { u"brands"_s, overview::brandsSql(e) }, { u"salespeople"_s, overview::salespeopleSql(e) } };
}

QHash<QString, QVariant> values(const overview::Period& p)
{
    return { { u"fromText"_s, overview::fromText(p.from) }, { u"toText"_s, overview::toText(p.to) },
        { u"oldest"_s, overview::kOldestShown * 5 } };
}

// The raw reading: every row stepped, every cell read as its type.
qint64 raw(sqlite3* db, const QList<QPair<QString, QString>>& sqls, const QHash<QString, QVariant>& vals)
{
    qint64 rows = 0;
    double sink = 0;
    for (const auto& [name, sql] : sqls) {
        const double started = bench::cpuMs();
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), sqlite3_errmsg(db));
            std::exit(1);
        }
        for (auto it = vals.begin(); it != vals.end(); ++it) {
            const int i = sqlite3_bind_parameter_index(st, (u':' + it.key()).toUtf8().constData());
            if (i > 0 && it.value().typeId() == QMetaType::QString) {
                const QByteArray t = it.value().toString().toUtf8();
                sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else if (i > 0) {
                sqlite3_bind_int64(st, i, it.value().toLongLong());
            }
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sink += double(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    sink += sqlite3_column_bytes(st, c);
                    break;
                default:
                    break;
                }
        }
        sqlite3_finalize(st);
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::printf("  raw %s: %.1f ms CPU\n", qPrintable(name), bench::cpuMs() - started);
    }
    return sink == -1 ? -1 : rows;
}

// psql running the statements with the values written in; the sum of \timing.
double throughPsql(const testing::PgServer& server, const QString& database, const QList<QPair<QString, QString>>& sqls,
    const QHash<QString, QVariant>& vals)
{
    QString script = u"\\o /dev/null\n"_s;
    QStringList texts;
    for (const auto& [name, sql] : sqls) {
        QString t = sql;
        for (auto it = vals.begin(); it != vals.end(); ++it)
            t.replace(u':' + it.key(),
                it.value().typeId() == QMetaType::QString ? u"'"_s + it.value().toString() + u"'"_s
                                                          : it.value().toString());
        texts << t + u";\n"_s;
    }
    script += texts.join(QString()); // once untimed: the session's first reading of the catalogue
    script += u"\\timing on\n"_s + texts.join(QString()) + u"\\timing off\n"_s;
    QProcess p;
    p.start(server.binDir() + u"/psql"_s,
        { u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-d"_s, server.conninfo(database), u"-f"_s, u"-"_s });
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression timing(uR"(^Time: ([0-9.]+) ms)"_s, QRegularExpression::MultilineOption);
    double ms = 0;
    for (auto it = timing.globalMatch(out); it.hasNext();)
        ms += it.next().captured(1).toDouble();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temp;
    const QString folder = args.size() > 1 ? args[1] : temp.path();
    const int wanted = args.size() > 2 ? args[2].toInt() : 100000;
    const int runs = args.size() > 3 ? args[3].toInt() : 7;

    data::AppData file(folder);
    if (!bench::openDemo(file, wanted))
        return 1;
    data::Engine& engine = file.connection().engine();
    sqlite3* db = engine.sqlite()->handle();
    const overview::Period period = overview::periodOf(overview::PeriodKind::Last12Months, kToday);
    const auto sqls = statements(engine);
    const auto vals = values(period);

    overview::OverviewPage page(file.connection(), file.programFolder());
    page.setToday([] { return kToday; });
    page.resize(1366, 900);
    page.show();
    QApplication::processEvents();

    Medians figures, build, rawTimes;
    Changes change;
    qint64 rows = 0;
    overview::Figures seen;
    const QList<overview::PeriodKind> kinds { overview::PeriodKind::ThisYear, overview::PeriodKind::LastYear,
        overview::PeriodKind::Last12Months };
    for (int r = 0; r <= runs; ++r) {
        const Time f = timed([&] { seen = overview::readFigures(engine, period, kToday); });
        const Time b = timed([&] {
            page.refresh();
            waitShown(page);
        });
        const Time s = timed([&] { rows = raw(db, sqls, vals); });
        const Change c = changePeriod(page, kinds[r % kinds.size()]);
        if (r == 0)
            continue; // warm-up
        figures.add(f);
        build.add(b);
        rawTimes.add(s);
        change.add(c);
    }
    if (!seen.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(seen.error));
        return 1;
    }
    int sold = 0;
    for (const auto& m : seen.months)
        sold += m.sold;
    std::printf("database: %s, %d cars; 近12个月 to %s: %d sold, %d in stock, %lld result rows\n",
        qPrintable(file.connection().path()), wanted, qPrintable(kToday.toString(Qt::ISODate)), sold, seen.stock.cars,
        rows);
    std::printf("median of %d runs after one warm-up; CPU ms of the process (wall ms)\n", runs);
    std::printf("%-34s %s\n", "figures (4 statements + sums)", qPrintable(figures.text()));
    std::printf("%-34s %s\n", "page build (figures, tables, charts)", qPrintable(build.text()));
    std::printf("%-34s %s\n", "raw SQLite, same statements", qPrintable(rawTimes.text()));
    std::printf("%-34s %s\n", "period change (combo -> drawn), ms", qPrintable(change.text()));
    std::printf("page build / raw SQLite: %.2f CPU, %.2f wall; figures / raw: %.2f CPU\n", build.c() / rawTimes.c(),
        build.w() / rawTimes.w(), figures.c() / rawTimes.c());

    // The server (not with a fourth argument "file").
    if (args.size() > 4 && args[4] == u"file"_s)
        return 0;
    testing::PgServer server;
    if (!server.isRunning()) {
        std::printf("no PostgreSQL server: %s\n", qPrintable(server.error()));
        return 0;
    }
    const QString database = u"bench"_s;
    const QString info = server.createDatabase(database);
    auto pg = std::make_unique<pg::PgEngine>();
    if (info.isEmpty() || !pg->open(info)) {
        std::fprintf(stderr, "%s%s\n", qPrintable(server.error()), qPrintable(pg->lastError()));
        return 1;
    }
    QString error;
    if (!pg::restoreFromFile(pg->server(), file.connection().path(), temp.filePath(u"恢复前/trfp.mdb"_s), {}, &error)
        || !pg->server().exec(u"VACUUM ANALYZE"_s)) {
        std::fprintf(stderr, "restore: %s%s\n", qPrintable(error), qPrintable(pg->server().lastError()));
        return 1;
    }
    const auto serverSqls = statements(*pg);
    Medians onServer;
    QVector<double> psql;
    overview::Figures there;
    for (int r = 0; r <= runs; ++r) {
        const Time f = timed([&] { there = overview::readFigures(*pg, period, kToday); });
        const double p = throughPsql(server, database, serverSqls, vals);
        if (r == 0)
            continue;
        onServer.add(f);
        psql << p;
    }
    if (!there.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(there.error));
        return 1;
    }
    int soldThere = 0;
    for (const auto& m : there.months)
        soldThere += m.sold;
    if (soldThere != sold || there.stock.cars != seen.stock.cars || there.brands.size() != seen.brands.size()) {
        std::fprintf(stderr, "the server's figures differ from the file's\n");
        return 1;
    }
    std::printf("\non the server (same stock restored), wall ms:\n");
    std::printf("%-34s %8.1f\n", "figures through the seam", onServer.w());
    std::printf("%-34s %8.1f\n", "psql, same statements (\\timing)", bench::median(psql));
    std::printf("figures / psql: %.2f\n", onServer.w() / bench::median(psql));

    // The page on the server: its readings on a second connection of the server's.
    data::Connection serverConnection;
    serverConnection.useEngine(std::move(pg));
    overview::OverviewPage serverPage(serverConnection, file.programFolder());
    serverPage.setToday([] { return kToday; });
    serverPage.resize(1366, 900);
    serverPage.show();
    serverPage.refresh();
    waitShown(serverPage);
    Changes serverChange;
    for (int r = 0; r <= runs; ++r) {
        const Change c = changePeriod(serverPage, kinds[r % kinds.size()]);
        if (r > 0)
            serverChange.add(c);
    }
    std::printf("%-34s %s\n", "server: period change, ms", qPrintable(serverChange.text()));
    return 0;
}
