// bench_search [program folder] [N] [runs]: one smart-search keystroke on the car
// list through the program's own path (the search box's handler narrows the held
// columns of every car, the dataset takes the kept rows, the grid model resets),
// against the floor measured in the same run: sqlite3_strlike over the ten
// searched columns of every car held in memory as NUL-terminated texts in one
// buffer. Also the old path (the statement run by the dataset, every column held),
// the first showing of the list on a fresh connection, and the memory the list
// holds: what it adds to the window already shown with an empty list (whose fonts
// and backing store are the window's, not the list's).
//
// Without a folder a temporary one is filled with N demo cars (default 100 000).
#include "benchutil.h"
#include "cars/carlistfilter.h"
#include "cars/carlistpage.h"
#include "cars/carstatements.h"
#include "ui/scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The ten searched columns of every car, each text followed by its NUL, a Null
// as a lone marker byte: the least a matcher can read.
constexpr int kSearched = 10;
struct Floor {
    std::vector<char> bytes;
    std::vector<quint32> start; // per car
    int cars = 0;
};

Floor loadFloor(sqlite3* db)
{
    Floor f;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
        "select 汽车状态, 购车日期, 卖出日期, 名称, 车主名称, 车主手机, 客户名称, 客户手机, 车牌号码, 车架号"
        " from cust_sp",
        -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        f.start.push_back(static_cast<quint32>(f.bytes.size()));
        for (int c = 0; c < kSearched; ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            f.bytes.push_back(t ? 1 : 0);
            if (t)
                f.bytes.insert(f.bytes.end(), t, t + std::strlen(t) + 1);
        }
        ++f.cars;
    }
    sqlite3_finalize(st);
    return f;
}

int floorScan(const Floor& f, const QByteArray& pattern)
{
    int n = 0;
    for (int r = 0; r < f.cars; ++r) {
        const char* p = f.bytes.data() + f.start[r];
        for (int c = 0; c < kSearched; ++c) {
            if (!*p++)
                continue;
            if (sqlite3_strlike(pattern.constData(), p, 0) == 0) {
                ++n;
                break;
            }
            p += std::strlen(p) + 1;
        }
    }
    return n;
}

double wallMs(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// Bytes the allocator has handed out and not had back, in MB.
double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0;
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

    // Opening: the first showing of the list on a fresh connection (every car read
    // into memory, the first one whole, the grid laid out and painted).
    ui::ScriptedDialogs dialogs; // any error box would show up here
    cars::CarListFilter filter(app.cars());
    cars::CarListPage page(filter, app.settings());
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    const long rssWindow = bench::statusKb("VmRSS:");
    const long anonWindow = bench::statusKb("RssAnon:");
    const double heapWindow = heapMb();
    bench::resetPeak();
    QElapsedTimer open;
    open.start();
    const double open0 = bench::cpuMs();
    filter.showAll();
    QCoreApplication::processEvents();
    std::printf("first showing of the list: %.1f ms (%.1f ms wall), %d cars\n", bench::cpuMs() - open0, wallMs(open),
        app.cars().rowCount());
    const long rssHolding = bench::statusKb("VmRSS:");
    const long rssPeak = bench::statusKb("VmHWM:");
    const long anonHolding = bench::statusKb("RssAnon:");
    const double heapHolding = heapMb();
    for (const QString& text : { QString(), u"丰田"_s }) {
        QElapsedTimer t;
        t.start();
        filter.search(text);
        const double s = wallMs(t);
        t.restart();
        filter.showAll();
        std::printf("synchronous search %s: %.2f ms; showAll %.2f ms\n", qPrintable(text), s, wallMs(t));
    }

    QLineEdit* box = page.searchBox();
    sqlite3* db = app.connection().engine().sqlite()->handle();
    const Floor floor = loadFloor(db);

    std::printf("database: %s, %.1f MB\n", qPrintable(app.connection().path()),
        QFileInfo(app.connection().path()).size() / 1048576.0);
    std::printf("median of %d runs, wall ms (a search that reads rows runs on a second thread)\n", runs);
    std::printf(
        "%-10s %7s %10s %10s %7s %10s %10s\n", "text", "rows", "keystroke", "floor", "ratio", "paint", "old path");
    for (const QString& text : { QString(), u"丰田"_s, u"13"_s, u"2019-0"_s }) {
        QVector<double> key, flo, paint, old;
        int floorRows = 0;
        const QByteArray pattern = (u'%' + text.trimmed() + u'%').toUtf8();
        for (int i = 0; i <= runs; ++i) {
            {
                QSignalBlocker block(box);
                box->setText(text.isEmpty() ? u"x"_s : QString());
            }
            QElapsedTimer t;
            t.start();
            box->setText(text); // the keystroke
            filter.finishSearch(); // the list holds the result
            const double k = wallMs(t);
            t.restart();
            QCoreApplication::processEvents(); // layout and paint of the grid
            const double p = wallMs(t);
            t.restart();
            floorRows = floorScan(floor, pattern);
            const double f = wallMs(t);
            if (i > 0) {
                key << k;
                paint << p;
                flo << f;
            }
        }
        // The old path: the statement run by a dataset holding every column.
        for (int i = 0; i < 3; ++i) {
            const cars::CarSelection sel = cars::smartSearch(app.connection().engine(), text);
            data::Query q(&app.connection());
            q.setSql(sel.lines);
            for (const auto& p : q.paramNames())
                q.setParam(p, sel.valueOf(p));
            QElapsedTimer t;
            t.start();
            q.open();
            old << wallMs(t);
        }
        if (!dialogs.shown.isEmpty() || app.cars().rowCount() != floorRows) {
            std::fprintf(stderr, "mismatch: %d rows listed, %d by the floor; %s\n", app.cars().rowCount(), floorRows,
                dialogs.lastText().toUtf8().constData());
            return 1;
        }
        const double k = bench::median(key), f = bench::median(flo);
        std::printf("%-10s %7d %10.2f %10.2f %7.2f %10.2f %10.1f\n",
            text.isEmpty() ? "(empty)" : text.toUtf8().constData(), floorRows, k, f, k / f, bench::median(paint),
            bench::median(old));
    }

    // Keys faster than the search: each abandons the one before.
    {
        QElapsedTimer t;
        t.start();
        for (const QString& text : { u"丰"_s, u"丰田"_s, u"丰"_s, u"丰田"_s, u"丰田 "_s })
            box->setText(text);
        filter.finishSearch();
        std::printf("five keys in a row, then the list: %.2f ms, %d rows\n", wallMs(t), app.cars().rowCount());
    }

    std::printf("VmRSS %.1f MB before the window, %.1f MB with the window and an empty list, %.1f MB holding every "
                "car (peak %.1f MB while reading them)\n",
        rssBefore / 1024.0, rssWindow / 1024.0, rssHolding / 1024.0, rssPeak / 1024.0);
    std::printf("held by the list: %.1f MB of VmRSS (%.1f MB of it anonymous, the rest pages of libraries and fonts "
                "first read), %.1f MB of heap in use (database file %.1f MB)\n",
        (rssHolding - rssWindow) / 1024.0, (anonHolding - anonWindow) / 1024.0, heapHolding - heapWindow,
        QFileInfo(app.connection().path()).size() / 1048576.0);
    return 0;
}
