// bench_pg [program folder] [N] [runs]: the program's statements on a PostgreSQL
// server against psql running the same statements on the same server, in the same
// run. The demo stock of N cars (default 100 000) is made in the folder's trfp.mdb
// (as gen_demo makes it) and loaded into a throw-away PostgreSQL 15 server by the
// program's restore. Then, for a keystroke in the car list's search (the dataset
// opening the search statement over every column, as the list did before it held
// its rows) and for each of the five report modes: the statement run through the
// dataset on the server (sent through the engine seam, every row read and packed
// into the dataset), psql running the statement text the server received with the
// same values (\timing: sent, run and every row received by psql), the server's
// own execution time (EXPLAIN ANALYZE) and the same statement through the dataset
// on the file. Row counts of the server and the file must agree.
//
// Without a folder a temporary one is used. The server runs on a unix socket in a
// temporary folder and is removed at the end (tests/support/pgserver.h).
#include "benchutil.h"
#include "cars/carstatements.h"
#include "data/appdata.h"
#include "data/params.h"
#include "data/query.h"
#include "pg/pgengine.h"
#include "pg/serverbackup.h"
#include "stats/reports.h"
#include "support/pgserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The server engine, noting the last statement the dataset prepared (with its "?"
// markers, as the dataset hands it over), so that psql runs the very same text.
class NotingEngine : public pg::PgEngine {
public:
    std::unique_ptr<data::Statement> prepare(const QString& sql) override
    {
        last = sql;
        return pg::PgEngine::prepare(sql);
    }
    QString last;
};

struct Case {
    QString label;
    QStringList lines; // as the server's dialect writes them
    QStringList fileLines; // the same statement as the file's dialect writes it
    QHash<QString, QVariant> values; // by parameter name (lower case)
};

struct Figures {
    qint64 rows = -1;
    double ms = 0;
};

// One opening of the statement through a new dataset on `connection`: the wall
// time of setting the statement and opening it (every row read into the dataset).
Figures throughDataset(data::Connection& connection, const Case& c, bool onFile = false)
{
    data::Query q(&connection);
    QElapsedTimer t;
    t.start();
    q.setSql(onFile ? c.fileLines : c.lines);
    for (auto it = c.values.begin(); it != c.values.end(); ++it)
        q.setParam(it.key(), it.value());
    if (!q.open()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(c.label), qPrintable(q.lastError()));
        std::exit(1);
    }
    return { q.rowCount(), t.nsecsElapsed() / 1e6 };
}

QString literal(const QVariant& v)
{
    if (v.isNull())
        return u"NULL"_s;
    QString s = v.toString();
    s.replace(u'\'', u"''"_s);
    return u'\'' + s + u'\'';
}

struct PsqlFigures {
    double timing = 0; // \timing, ms
    double execution = 0; // EXPLAIN ANALYZE's execution time, ms
};

// psql on the same database: the server's text of the statement prepared (planned
// for its values at each run, as the program's unnamed statement is) and executed
// with its rows sent to /dev/null, timed the second time; with `explain`, EXPLAIN
// ANALYZE of it too.
PsqlFigures throughPsql(const testing::PgServer& server, const QString& database, const QString& serverText,
    const QStringList& values, bool explain)
{
    const QString execute = values.isEmpty() ? u"EXECUTE q"_s : u"EXECUTE q("_s + values.join(u", "_s) + u')';
    QString script = u"SET plan_cache_mode = force_custom_plan;\nPREPARE q AS "_s + serverText + u";\n"_s;
    // Once untimed first: a new session reads the catalogue and opens the collation
    // on its first statement, which the program's long-lived connection has done.
    script += u"\\o /dev/null\n"_s + execute + u";\n\\timing on\n"_s + execute + u";\n\\timing off\n\\o\n"_s;
    if (explain)
        script += u"EXPLAIN (ANALYZE, BUFFERS OFF) "_s + execute + u";\n"_s;

    QProcess p;
    p.start(server.binDir() + u"/psql"_s,
        { u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-d"_s, server.conninfo(database), u"-f"_s, u"-"_s });
    p.write(script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "psql: %s\n%s\n", p.readAllStandardError().constData(), qPrintable(script));
        std::exit(1);
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression timing(uR"(^Time: ([0-9.]+) ms)"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression execution(uR"(Execution Time: ([0-9.]+) ms)"_s);
    const auto t = timing.match(out);
    if (!t.hasMatch()) {
        std::fprintf(stderr, "no timing from psql:\n%s\n", qPrintable(out));
        std::exit(1);
    }
    return { t.captured(1).toDouble(), execution.match(out).captured(1).toDouble() };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temp;
    const QString folder = args.size() > 1 ? args[1] : temp.path();
    const int wanted = args.size() > 2 ? args[2].toInt() : 100000;
    const int runs = args.size() > 3 ? args[3].toInt() : 7;

    data::AppData file(folder);
    if (!bench::openDemo(file, wanted))
        return 1;

    testing::PgServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString database = u"bench"_s;
    const QString info = server.createDatabase(database);
    auto engine = std::make_unique<NotingEngine>();
    if (info.isEmpty() || !engine->open(info)) {
        std::fprintf(stderr, "%s%s\n", qPrintable(server.error()), qPrintable(engine->lastError()));
        return 1;
    }
    QElapsedTimer load;
    load.start();
    QString error;
    if (!pg::restoreFromFile(
            engine->server(), file.connection().path(), temp.filePath(u"恢复前/trfp.mdb"_s), {}, &error)) {
        std::fprintf(stderr, "restore: %s\n", qPrintable(error));
        return 1;
    }
    const double restoreSeconds = load.elapsed() / 1000.0;
    // The planner's figures, as the server's autovacuum would gather them soon after.
    if (!engine->server().exec(u"VACUUM ANALYZE"_s)) {
        std::fprintf(stderr, "%s\n", qPrintable(engine->server().lastError()));
        return 1;
    }
    NotingEngine* noted = engine.get();
    data::Connection onServer;
    onServer.useEngine(std::move(engine));
    std::printf("%d cars restored into the server in %.1f s; %d runs after one warm-up, medians of wall time\n\n",
        wanted, restoreSeconds, runs);

    QList<Case> cases;
    for (const QString& text : { QString(), u"丰田"_s, u"13"_s, u"2019-0"_s }) {
        const auto selection
            = [&](const data::Engine& e) { return text.isEmpty() ? cars::allCars(e) : cars::smartSearch(e, text); };
        const cars::CarSelection s = selection(onServer.engine());
        Case c { text.isEmpty() ? u"search: (empty)"_s : u"search: \"%1\""_s.arg(text), s.lines,
            selection(file.connection().engine()).lines, {} };
        if (!text.isEmpty()) {
            c.values.insert(u"pattern"_s, s.value);
            c.values.insert(u"plate"_s, s.plainValue);
        }
        cases << c;
    }
    stats::ReportFilters filtered;
    filtered.status = u"已卖出"_s;
    filtered.from = u"2024-01-01"_s;
    filtered.to = u"2024/12/31"_s;
    filtered.broker = u"老刘"_s;
    for (const auto& [mode, filters] : QList<std::pair<stats::ReportMode, stats::ReportFilters>> {
             { stats::ReportMode::SalesDetail, {} }, { stats::ReportMode::BrokerFees, {} },
             { stats::ReportMode::Commission, {} }, { stats::ReportMode::Debts, {} }, { stats::ReportMode::Profit, {} },
             { stats::ReportMode::SalesDetail, filtered } }) {
        const auto s = stats::buildStatement(onServer.engine(), mode, filters);
        Case c { stats::modeText(mode) + (s.params.isEmpty() ? QString() : u" (已卖出, 2024, 老刘)"_s), s.lines,
            stats::buildStatement(file.connection().engine(), mode, filters).lines, {} };
        for (const auto& [name, value] : s.params)
            c.values.insert(name.toLower(), value);
        cases << c;
    }

    std::printf("| Statement | Rows | Program on the server ms | psql ms | Ratio | Server execution ms | "
                "Program on the file ms |\n|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases) {
        // The three take turns, so that the machine's other work weighs on each alike;
        // the first round warms up.
        QVector<double> program, psql, onFile;
        double execution = 0;
        qint64 rows = -1;
        for (int r = 0; r <= runs; ++r) {
            const Figures served = throughDataset(onServer, c);
            // The text the server received and the values of its parameters, in order.
            QStringList names;
            const QString serverText = pg::PgEngine::numbered(noted->last, &names);
            QString text;
            for (const auto& l : c.lines)
                text += l + u"\r\n"_s;
            QStringList values;
            for (const auto& name : data::parseParams(text).params)
                values << literal(c.values.value(name.toLower()));
            const PsqlFigures byPsql = throughPsql(server, database, serverText, values, r == runs);
            const Figures local = throughDataset(file.connection(), c, true);
            if (local.rows != served.rows) {
                std::fprintf(stderr, "%s: %lld rows on the server, %lld on the file\n", qPrintable(c.label),
                    qlonglong(served.rows), qlonglong(local.rows));
                return 1;
            }
            rows = served.rows;
            execution = byPsql.execution;
            if (r == 0)
                continue;
            program << served.ms;
            psql << byPsql.timing;
            onFile << local.ms;
        }
        const double p = bench::median(program), q = bench::median(psql);
        std::printf("| %s | %lld | %.1f | %.1f | %.2f | %.1f | %.1f |\n", qPrintable(c.label), qlonglong(rows), p, q,
            p / q, execution, bench::median(onFile));
        std::fflush(stdout);
    }
    return 0;
}
