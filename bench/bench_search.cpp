// bench_search [program folder] [N]: one smart-search keystroke on the car list
// through the program's own path (the search box's handler installs the statement,
// runs it, holds the whole result and resets the grid model; the shown grid then
// lays out and paints), against raw SQLite running the same SELECT on the same
// connection and stepping every row and column. Also the peak memory with the
// whole list held and the size of the database file.
//
// Without a folder a temporary one is filled with N demo cars (default 100 000).
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "cars/carstatements.h"
#include "data/params.h"
#include "benchutil.h"
#include "ui/scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

struct Time {
    double cpu, wall;
};

// The same statement as the car list's smart search, stepped to the end with every
// column read the way a client would read it.
Time rawSearch(sqlite3* db, const QStringList& lines, const QString& text, qint64* rows)
{
    QString all;
    for (const auto& l : lines)
        all += l + u"\r\n"_s;
    const data::ParsedStatement ps = data::parseParams(all);
    const QByteArray sql = ps.sql.toUtf8();
    const QByteArray value = (u'%' + text.trimmed() + u'%').toUtf8();
    QElapsedTimer t;
    t.start();
    const double c0 = bench::cpuMs();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    for (int i = 1; i <= ps.params.size(); ++i)
        sqlite3_bind_text(st, i, value.constData(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int cols = sqlite3_column_count(st);
    qint64 n = 0;
    quint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sink += static_cast<quint64>(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                sink += static_cast<quint64>(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT:
                sink += reinterpret_cast<quintptr>(sqlite3_column_text(st, c)) & 1;
                sink += static_cast<quint64>(sqlite3_column_bytes(st, c));
                break;
            case SQLITE_BLOB:
                sink += reinterpret_cast<quintptr>(sqlite3_column_blob(st, c)) & 1;
                sink += static_cast<quint64>(sqlite3_column_bytes(st, c));
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
    const Time spent { bench::cpuMs() - c0, t.nsecsElapsed() / 1e6 };
    static volatile quint64 keep;
    keep = keep + sink;
    *rows = n;
    return spent;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int wanted = args.size() > 2 ? args[2].toInt() : 100000;
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 15;

    QTemporaryDir tmp;
    const QString folder = args.size() > 1 ? args[1] : tmp.path();
    data::AppData app(folder + u'/');
    if (!bench::openDemo(app, wanted))
        return 1;
    const long rssBefore = bench::statusKb("VmRSS:");

    ui::ScriptedDialogs dialogs; // any error box would show up here
    cars::CarListFilter filter(app.cars());
    cars::CarListPage page(filter, app.settings());
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    QLineEdit* box = page.searchBox();

    std::printf("database: %s, %.1f MB\n", qPrintable(app.connection().path()),
        QFileInfo(app.connection().path()).size() / 1048576.0);
    std::printf("median of %d runs; CPU time of the thread (wall time in brackets)\n", runs);
    std::printf("%-14s %7s %22s %22s %7s\n", "search text", "rows", "program ms", "raw SQLite ms", "ratio");
    const QStringList texts { QString(), u"丰田"_s };
    for (const QString& text : texts) {
        QVector<double> progCpu, progWall, rawCpu, rawWall;
        qint64 rawRows = 0;
        for (int i = 0; i <= runs; ++i) {
            {
                QSignalBlocker block(box);
                box->setText(text.isEmpty() ? u"x"_s : QString());
            }
            QElapsedTimer t;
            t.start();
            const double c0 = bench::cpuMs();
            box->setText(text); // the keystroke: search
            QCoreApplication::processEvents(); // layout and paint of the grid
            const Time p { bench::cpuMs() - c0, t.nsecsElapsed() / 1e6 };
            const Time w = rawSearch(app.connection().handle(), app.cars().lines(), text, &rawRows);
            if (i > 0) { // the first round warms the page cache
                progCpu << p.cpu;
                progWall << p.wall;
                rawCpu << w.cpu;
                rawWall << w.wall;
            }
        }
        if (!dialogs.shown.isEmpty() || app.cars().rowCount() != rawRows) {
            std::fprintf(stderr, "mismatch: %d rows listed, %lld raw; %s\n", app.cars().rowCount(),
                static_cast<long long>(rawRows), dialogs.lastText().toUtf8().constData());
            return 1;
        }
        const double pc = bench::median(progCpu), rc = bench::median(rawCpu);
        std::printf("%-14s %7lld %10.1f (%9.1f) %10.1f (%9.1f) %7.2f\n",
            text.isEmpty() ? "(empty)" : text.toUtf8().constData(), static_cast<long long>(rawRows), pc,
            bench::median(progWall), rc, bench::median(rawWall), pc / rc);
    }

    // Hold the whole list and look at the memory.
    box->setText(QString(u"x"_s));
    box->setText(QString());
    QCoreApplication::processEvents();
    const long rssHolding = bench::statusKb("VmRSS:");
    const long hwm = bench::statusKb("VmHWM:");
    std::printf("list held: %d cars; VmRSS %.1f MB (%.1f MB before the list), VmHWM %.1f MB\n", app.cars().rowCount(),
        rssHolding / 1024.0, rssBefore / 1024.0, hwm / 1024.0);

    // Painting a page at the top and at the bottom of the whole list and of a list a
    // tenth as long: the cost must not depend on the number of rows. (The bottom
    // rows are sold cars: gold, and with more columns filled.)
    auto* grid = page.grid();
    for (const QString& text : { QString(), u"丰田"_s }) {
        box->setText(u"x"_s);
        box->setText(text);
        QCoreApplication::processEvents();
        QVector<double> top, bottom;
        for (int i = 0; i < runs; ++i) {
            grid->verticalScrollBar()->setValue(0);
            double c0 = bench::cpuMs();
            grid->viewport()->repaint();
            top << bench::cpuMs() - c0;
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            c0 = bench::cpuMs();
            grid->viewport()->repaint();
            bottom << bench::cpuMs() - c0;
        }
        std::printf(
            "page paint, %6d rows: top %.2f ms, bottom %.2f ms\n", app.cars().rowCount(), bench::median(top), bench::median(bottom));
    }
    return 0;
}
