// bench_reports [program folder] [N] [runs]: one rebuild of each statistics report
// through the program's own path (the mode's statement from the filter texts, run
// through the dataset that holds the whole result, then the eight totals and the
// average days in stock over every row), against raw SQLite preparing the same
// statement text on the same connection, binding the same values, stepping every
// row and summing the same columns. Row counts and totals must agree. Then where the
// program's time goes: running the statement into the dataset against computing the
// totals from it, beside raw SQLite reading every column of every row (what holding
// the whole result for the grid costs at the least).
//
// Without a folder a temporary one is filled with N demo cars (default 100 000).
#include "benchutil.h"
#include "data/appdata.h"
#include "data/params.h"
#include "data/query.h"
#include "stats/reports.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

struct Time {
    double cpu, wall;
    double openCpu = 0; // program: the part spent until the dataset held the result
};

struct Outcome {
    qint64 rows = 0;
    double sums[9] = {};
    double averageDays = -1;
};

// Day number of a stored date ("yyyy-MM-dd", perhaps with a time), or -1: the
// cheapest reading a hand-written client would do.
qint64 dayNumber(const unsigned char* s, int n)
{
    if (!s || n < 10 || s[4] != '-' || s[7] != '-')
        return -1;
    const auto digits = [&](int at, int count) {
        int v = 0;
        for (int i = at; i < at + count; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31)
        return -1;
    return QDate(y, m, d).toJulianDay();
}

Time program(
    data::Query& q, stats::ReportMode mode, const stats::ReportFilters& filters, const QDate& today, Outcome* out)
{
    QElapsedTimer t;
    t.start();
    const double c0 = bench::cpuMs();
    const auto s = stats::buildStatement(q.connection()->engine(), mode, filters);
    q.setSql(s.lines);
    for (const auto& [name, value] : s.params)
        q.setParam(name, value);
    if (!s.error.isEmpty() || !q.open()) {
        std::fprintf(stderr, "program: %s%s\n", qPrintable(s.error), qPrintable(q.lastError()));
        std::exit(1);
    }
    const double opened = bench::cpuMs() - c0;
    const stats::ReportTotals totals = stats::computeTotals(q, today);
    const Time spent { bench::cpuMs() - c0, t.nsecsElapsed() / 1e6, opened };
    out->rows = q.rowCount();
    std::copy(std::begin(totals.sums), std::end(totals.sums), out->sums);
    out->averageDays = totals.averageDays.value_or(-1);
    return spent;
}

// everyColumn: also read every column of every row, as a client holding the whole
// result for a grid must (the dataset does); shows what holding costs at the least.
Time raw(sqlite3* db, const data::Engine& engine, stats::ReportMode mode, const stats::ReportFilters& filters,
    const QDate& today, Outcome* out, bool everyColumn = false)
{
    // The same text the dataset sends (every line followed by CR LF), markers as "?".
    const auto s = stats::buildStatement(engine, mode, filters);
    QString all;
    for (const auto& l : s.lines)
        all += l + u"\r\n"_s;
    const data::ParsedStatement ps = data::parseParams(all);
    const QByteArray sql = ps.sql.toUtf8();
    QVector<QByteArray> values;
    for (const QString& name : ps.params)
        for (const auto& [n, v] : s.params)
            if (n == name)
                values << v.toString().toUtf8();
    const qint64 todayNumber = today.toJulianDay();

    QElapsedTimer t;
    t.start();
    const double c0 = bench::cpuMs();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (int i = 0; i < values.size(); ++i)
        sqlite3_bind_text(st, i + 1, values[i].constData(), static_cast<int>(values[i].size()), SQLITE_STATIC);
    // Columns by name, looked up once.
    int columnOf[9] = { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    int bought = -1, sold = -1;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        for (const auto& col : stats::reportColumns())
            if (col.total > 0 && col.field == name)
                columnOf[col.total] = c;
        if (name == u"购车日期"_s)
            bought = c;
        else if (name == u"卖出日期"_s)
            sold = c;
    }
    Outcome o;
    double days = 0;
    qint64 counted = 0;
    const int columns = sqlite3_column_count(st);
    quint64 sink = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++o.rows;
        if (everyColumn)
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sink += static_cast<quint64>(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    sink += static_cast<quint64>(sqlite3_column_double(st, c));
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                    sink += reinterpret_cast<quintptr>(sqlite3_column_blob(st, c)) & 1;
                    sink += static_cast<quint64>(sqlite3_column_bytes(st, c));
                    break;
                default:
                    break;
                }
            }
        for (int i = 1; i <= 8; ++i)
            o.sums[i] += sqlite3_column_double(st, columnOf[i]); // Null reads as 0
        const qint64 from = dayNumber(sqlite3_column_text(st, bought), sqlite3_column_bytes(st, bought));
        if (from < 0)
            continue;
        qint64 until = dayNumber(sqlite3_column_text(st, sold), sqlite3_column_bytes(st, sold));
        if (until < 0)
            until = todayNumber;
        days += static_cast<double>(until - from);
        ++counted;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "raw step: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    if (counted > 0)
        o.averageDays = days / static_cast<double>(counted);
    const Time spent { bench::cpuMs() - c0, t.nsecsElapsed() / 1e6 };
    static volatile quint64 keep;
    keep = keep + sink;
    *out = o;
    return spent;
}

bool agree(const Outcome& a, const Outcome& b)
{
    if (a.rows != b.rows || std::fabs(a.averageDays - b.averageDays) > 1e-9)
        return false;
    for (int i = 1; i <= 8; ++i)
        if (a.sums[i] != b.sums[i])
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int wanted = args.size() > 2 ? args[2].toInt() : 100000;
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 7;

    QTemporaryDir tmp;
    const QString folder = args.size() > 1 ? args[1] : tmp.path();
    data::AppData app(folder + u'/');
    if (!bench::openDemo(app, wanted))
        return 1;

    // The demo stock ends on 2024-12-31; a fixed today keeps the days comparable.
    const QDate today(2025, 1, 1);
    struct Case {
        stats::ReportMode mode;
        stats::ReportFilters filters;
        const char* label;
    };
    QVector<Case> cases;
    for (const auto mode : stats::allModes())
        cases << Case { mode, {}, "no filter" };
    stats::ReportFilters example;
    example.status = u"已卖出"_s;
    example.from = u"2024-01-01"_s;
    example.to = u"2024/12/31"_s;
    example.broker = u"老刘"_s;
    cases << Case { stats::ReportMode::SalesDetail, example, "已卖出, 2024, 老刘" };

    std::printf("database: %s, %.1f MB\n", qPrintable(app.connection().path()),
        QFileInfo(app.connection().path()).size() / 1048576.0);
    std::printf("median of %d runs; CPU time of the thread (wall time in brackets)\n", runs);
    std::printf("%-24s %-20s %7s %22s %22s %6s\n", "mode", "filters", "rows", "program ms", "raw SQLite ms", "ratio");
    data::Query q(&app.connection()); // one dataset for every rebuild, as the window has
    QStringList breakdown;
    for (const Case& c : cases) {
        QVector<double> progCpu, progWall, rawCpu, rawWall, openCpu, totalsCpu, everyCpu;
        Outcome p, w, e;
        for (int i = 0; i <= runs; ++i) {
            const Time tp = program(q, c.mode, c.filters, today, &p);
            sqlite3* db = app.connection().engine().sqlite()->handle();
            const Time tw = raw(db, app.connection().engine(), c.mode, c.filters, today, &w);
            const Time te = raw(db, app.connection().engine(), c.mode, c.filters, today, &e, true);
            if (i > 0) { // the first round warms the page cache
                progCpu << tp.cpu;
                progWall << tp.wall;
                openCpu << tp.openCpu;
                totalsCpu << tp.cpu - tp.openCpu;
                rawCpu << tw.cpu;
                rawWall << tw.wall;
                everyCpu << te.cpu;
            }
        }
        if (!agree(p, w) || !agree(w, e)) {
            std::fprintf(stderr, "mismatch in %s: %lld rows listed, %lld raw; average days %.3f / %.3f\n",
                qPrintable(stats::modeText(c.mode)), static_cast<long long>(p.rows), static_cast<long long>(w.rows),
                p.averageDays, w.averageDays);
            return 1;
        }
        const double pc = bench::median(progCpu), rc = bench::median(rawCpu);
        // Chinese is two columns wide on a terminal: pad by hand.
        const QString mode = stats::modeText(c.mode);
        std::printf("%s%*s %s%*s %7lld %10.1f (%9.1f) %10.1f (%9.1f) %6.2f\n", qPrintable(mode),
            std::max(0, 24 - 2 * static_cast<int>(mode.size())), "", c.label,
            std::max(0, 20 - static_cast<int>(QString::fromUtf8(c.label).size())), "", static_cast<long long>(w.rows),
            pc, bench::median(progWall), rc, bench::median(rawWall), pc / rc);
        breakdown << mode
                + QString::asprintf(": statement + open %.1f, totals %.1f; raw reading every column %.1f",
                    bench::median(openCpu), bench::median(totalsCpu), bench::median(everyCpu));
    }
    std::printf("\nwhere the time goes (CPU ms, medians)\n");
    for (const QString& line : breakdown)
        std::printf("%s\n", qPrintable(line));
    return 0;
}
