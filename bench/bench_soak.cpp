// bench_soak [program folder] [cars] [operations]: the program's own objects driven
// through a long run of mixed operations on a demo database, to show that nothing
// leaks or slows down with use. The operations, drawn with a fixed seed:
//
//   search      a text typed into the car list's search box (the filter narrows the
//               held rows on its thread, the dataset takes the kept rows)
//   edit        a car of the list made current (read whole), one value changed, saved
//   new car     a car appended to the list, filled in and stored
//   delete car  the current car deleted with its photos (PhotoStore)
//   photo +/-   a JPEG photo stored for a car with its small picture (PhotoStore)
//               and the car's photos read again, or the oldest photo the run
//               stored deleted again through the photo dataset
//   report      the next statistics report rebuilt (statement, dataset, totals)
//
// and a backup of the database (Connection::backUp) every 2 000 operations. Every
// 1 000 operations it prints resident memory, heap in use, open descriptors and the
// database's size; at the end the mean time of each kind of operation in the first
// and the last 2 000 operations, PRAGMA integrity_check, and the three goals.
//
// The run changes the folder's database. Without a folder a temporary one is filled
// with the demo cars (default 100 000 cars, 20 000 operations).
#include "benchutil.h"
#include "cars/carlistfilter.h"
#include "cars/thumbnailmaker.h"
#include "data/appdata.h"
#include "data/photostore.h"
#include "data/query.h"
#include "stats/reports.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <malloc.h>
#include <random>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

enum Kind { Search, Edit, NewCar, DeleteCar, PhotoAdd, PhotoRemove, Report, Backup, KindCount };
const char* const kKindNames[KindCount]
    = { "search", "edit + save", "new car", "delete car", "photo added", "photo removed", "report", "backup" };
// How often each kind is drawn (the backup is not drawn: it comes every 2 000).
constexpr std::array<double, Backup> kWeights { 30, 28, 8, 8, 9, 9, 5 };

// Mean times of one kind in one window of operations.
struct Sum {
    int count = 0;
    double wall = 0, cpu = 0;
    void add(double w, double c)
    {
        ++count;
        wall += w;
        cpu += c;
    }
    double meanWall() const { return count ? wall / count : 0; }
    double meanCpu() const { return count ? cpu / count : 0; }
};

double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0;
}

int openDescriptors()
{
    // The listing's own descriptor is counted each time alike.
    return static_cast<int>(QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

[[noreturn]] void stop(const char* what, const QString& why)
{
    std::fprintf(stderr, "%s failed: %s\n", what, why.toUtf8().constData());
    std::exit(1);
}

// Twelve JPEG files of 20–200 KB: random pixels, which the format cannot shrink
// much, at sizes that give those lengths. Made once before the run.
QVector<QByteArray> noiseJpegs()
{
    QRandomGenerator rng(7);
    const auto encode = [&](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            rng.fillRange(reinterpret_cast<quint32*>(img.scanLine(y)), w);
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        if (!img.save(&buf, "JPEG", 80))
            stop("making the photos", u"JPEG"_s);
        return out;
    };
    // Bytes per pixel of such a picture, from a first one; the sides follow from it.
    const double perPixel = encode(200, 150).size() / 30000.0;
    QVector<QByteArray> out;
    for (int i = 0; i < 12; ++i) {
        const double target = 20000 + 180000.0 * i / 11;
        const int w = static_cast<int>(std::sqrt(target / perPixel * 4 / 3));
        out << encode(w, w * 3 / 4);
    }
    return out;
}

struct Checkpoint {
    int op;
    long rssKb;
    long trimmedKb; // after malloc_trim: without the free memory the allocator keeps
    double heap;
    int fds;
    double dbMb;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int wantedCars = args.size() > 2 ? args[2].toInt() : 100000;
    const int operations = args.size() > 3 ? std::max(1, args[3].toInt()) : 20000;
    // The windows compared: the first and the last 2 000 operations (a tenth of a
    // shorter run); memory is counted from the end of the first.
    const int window = std::max(1, std::min(2000, operations / 10));
    const int backupEvery = std::max(1, std::min(2000, operations / 10));

    QTemporaryDir tmp;
    QTemporaryDir backupDir;
    const QString folder = args.size() > 1 ? args[1] : tmp.path();
    data::AppData app(folder + u'/');
    if (!bench::openDemo(app, wantedCars))
        return 1;
    const QString dbPath = app.connection().path();
    const QString backupTarget = QDir(backupDir.path()).filePath(data::Connection::fileName());
    sqlite3* db = app.connection().engine().sqlite()->handle();

    // The objects the windows hold: the car list's filter over the shared car
    // dataset, the photo dataset of the detail window, the statistics window's
    // report dataset.
    cars::CarListFilter filter(app.cars());
    if (!filter.showAll())
        stop("first showing of the list", filter.lastError());
    data::Query& carList = app.cars();
    data::Query photos(&app.connection());
    photos.setSql(data::PhotoStore::photosOfCar());
    data::Query report(&app.connection());
    const QDate today(2025, 6, 30);

    std::mt19937 rng(20000);
    std::discrete_distribution<int> drawKind(kWeights.begin(), kWeights.end());
    const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const QVector<QByteArray> jpegs = noiseJpegs();
    const QStringList searchTexts { QString(), u"丰田"_s, u"13"_s, u"2019-0"_s, u"宝马"_s, u"王"_s, u"朗逸"_s,
        u"已卖出"_s, u"139"_s, u"2023"_s, u"李明"_s, u"自动豪华型"_s };
    const QStringList brands { u"一汽-大众"_s, u"广汽丰田"_s, u"比亚迪"_s, u"宝马"_s, u"长城"_s };
    const QStringList models { u"速腾 2018款 自动舒适型"_s, u"凯美瑞 2020款 自动豪华型"_s, u"秦 2021款 手动标准型"_s,
        u"X1 2019款 自动尊贵型"_s, u"哈弗H6 2022款 自动舒适型"_s };
    const QStringList remarks { u"原版原漆"_s, u"钥匙两把"_s, u"4S店保养记录齐全"_s, u"轻微刮蹭，已修复"_s };
    std::deque<qint64> photoCars; // cars the run gave a photo, oldest first
    int reportTurn = 0;
    qint64 reportRows = 0;
    int newCars = 0;

    // A car of the list made current; false when the list is empty.
    const auto pickCar = [&] {
        if (carList.rowCount() == 0 && !filter.showAll())
            stop("showing every car", filter.lastError());
        return carList.rowCount() > 0 && carList.moveTo(below(carList.rowCount()));
    };

    QVector<Sum> first(KindCount), last(KindCount);
    QVector<double> backups, backupsCpu;
    QVector<Checkpoint> checkpoints;
    const auto checkpoint = [&](int op) {
        Checkpoint c { op, bench::statusKb("VmRSS:"), 0, heapMb(), openDescriptors(),
            QFileInfo(dbPath).size() / 1048576.0 };
        // Freed memory the allocator holds on to (the last report's rows, a copy of
        // the held rows) counts in VmRSS until it is reused: the figure after giving
        // it back shows what is in use.
        malloc_trim(0);
        c.trimmedKb = bench::statusKb("VmRSS:");
        checkpoints << c;
        std::printf("%6d ops  VmRSS %7.1f MB (trimmed %7.1f)  heap %7.1f MB  fds %3d  database %6.1f MB  cars %lld  "
                    "photos %lld\n",
            op, c.rssKb / 1024.0, c.trimmedKb / 1024.0, c.heap, c.fds, c.dbMb,
            bench::countOf(db, "select count(*) from cust_sp"), bench::countOf(db, "select count(*) from qctp"));
        std::fflush(stdout);
    };
    std::printf("photos: %d JPEG files of %.0f to %.0f KB\n", static_cast<int>(jpegs.size()),
        jpegs.first().size() / 1024.0, jpegs.last().size() / 1024.0);
    std::printf("database %s: %.1f MB; %d operations, windows of %d, a backup every %d\n", qPrintable(dbPath),
        QFileInfo(dbPath).size() / 1048576.0, operations, window, backupEvery);
    checkpoint(0);

    QElapsedTimer wall;
    for (int op = 1; op <= operations; ++op) {
        const bool backupTurn = op % backupEvery == 0;
        const Kind kind = backupTurn ? Backup : static_cast<Kind>(drawKind(rng));
        // What the operation works on is chosen before the clock starts.
        bool skipped = false;
        wall.start();
        double c0 = bench::processCpuMs();
        switch (kind) {
        case Search: {
            filter.startSearch(searchTexts[below(searchTexts.size())]);
            if (!filter.finishSearch())
                stop("search", filter.lastError());
            break;
        }
        case Edit: {
            if (!pickCar())
                stop("making a car current", carList.lastError());
            bool ok = true;
            switch (below(4)) {
            case 0:
                ok = carList.setValue(u"车主手机"_s, QString(u"13"_s + QString::number(100000000 + below(899999999))));
                break;
            case 1:
                ok = carList.setValue(u"汽车备注"_s, QString(remarks[below(remarks.size())] + QString::number(op)));
                break;
            case 2:
                ok = carList.setValue(u"购车价格"_s, 20000 + below(280000));
                break;
            default:
                ok = carList.setValue(u"汽车状态"_s, u"已卖出"_s)
                    && carList.setValue(u"卖出日期"_s, QDate(2025, 1, 1).addDays(below(180)))
                    && carList.setValue(u"卖出价格"_s, 30000 + below(300000));
            }
            if (!ok || !carList.save())
                stop("edit", carList.lastError());
            break;
        }
        case NewCar: {
            const int b = below(brands.size());
            if (!carList.append() || !carList.setOwnValue(u"客户名称"_s, brands[b])
                || !carList.setOwnValue(u"汽车状态"_s, u"在售"_s) || !carList.setValue(u"名称"_s, models[b])
                || !carList.setValue(u"购车日期"_s, QDate(2025, 1, 1).addDays(below(180)))
                || !carList.setValue(u"购车价格"_s, 30000 + below(200000))
                || !carList.setValue(u"车主名称"_s, QString(u"新车主"_s + QString::number(++newCars)))
                || !carList.setValue(u"车主手机"_s, QString(u"13"_s + QString::number(100000000 + below(899999999))))
                || !carList.post())
                stop("new car", carList.lastError());
            break;
        }
        case DeleteCar: {
            if (!pickCar())
                stop("making a car current", carList.lastError());
            data::PhotoStore store(app.connection());
            if (!store.removeCarWithPhotos(carList))
                stop("delete car", store.lastError());
            break;
        }
        case PhotoAdd: {
            if (!pickCar())
                stop("making a car current", carList.lastError());
            const qint64 car = carList.value(u"id"_s).toLongLong();
            // As the detail window stores a photo: with its small picture, then the
            // car's photos shown again.
            const QByteArray& bytes = jpegs[below(jpegs.size())];
            if (!app.photos().add(car, bytes, cars::makeThumbnail(bytes)))
                stop("photo added", app.photos().lastError());
            photos.setParam(u"id"_s, car);
            if (!photos.reopen())
                stop("photo added", photos.lastError());
            photoCars.push_back(car);
            break;
        }
        case PhotoRemove: {
            // The oldest photo the run stored that is still there (its car may have
            // been deleted with it).
            bool removed = false;
            while (!removed && !photoCars.empty()) {
                photos.setParam(u"id"_s, photoCars.front());
                photoCars.pop_front();
                if (!photos.reopen())
                    stop("photo removed", photos.lastError());
                if (photos.rowCount() > 0) {
                    if (!photos.first() || !photos.remove())
                        stop("photo removed", photos.lastError());
                    removed = true;
                }
            }
            skipped = !removed;
            break;
        }
        case Report: {
            const stats::ReportMode mode = stats::allModes()[reportTurn++ % stats::allModes().size()];
            const auto s = stats::buildStatement(app.connection().engine(), mode, {});
            report.setSql(s.lines);
            for (const auto& [name, value] : s.params)
                report.setParam(name, value);
            if (!s.error.isEmpty() || !report.open())
                stop("report", s.error + report.lastError());
            const stats::ReportTotals totals = stats::computeTotals(report, today);
            reportRows += report.rowCount() + (totals.averageDays ? 1 : 0);
            // The window closed: what the report held is given back.
            report.close();
            break;
        }
        case Backup: {
            QString error;
            if (!app.connection().backUp(backupTarget, nullptr, &error))
                stop("backup", error);
            break;
        }
        case KindCount:
            break;
        }
        const double w = wall.nsecsElapsed() / 1e6, c = bench::processCpuMs() - c0;
        // The window's event loop between two actions of the user: what the search's
        // thread queued (its result, already taken by finishSearch) is delivered and
        // let go. Without it each queued call keeps its search's rows.
        QCoreApplication::processEvents();
        if (!skipped) {
            if (op <= window)
                first[kind].add(w, c);
            if (op > operations - window)
                last[kind].add(w, c);
            if (kind == Backup) {
                backups << w;
                backupsCpu << c;
            }
        }
        if (op % 1000 == 0 || op == operations)
            checkpoint(op);
    }
    filter.finishSearch();
    carList.close();
    photos.close();

    std::printf(
        "\nmean ms per operation, first %d against last %d operations (wall; CPU of the process)\n", window, window);
    std::printf("%-14s %6s %6s %10s %10s %7s %10s %10s %7s\n", "kind", "n1", "n2", "wall 1", "wall 2", "ratio", "cpu 1",
        "cpu 2", "ratio");
    double worst = 0;
    for (int k = 0; k < KindCount; ++k) {
        const Sum& a = first[k];
        const Sum& b = last[k];
        if (!a.count || !b.count)
            continue;
        const double rw = b.meanWall() / a.meanWall(), rc = b.meanCpu() / a.meanCpu();
        worst = std::max(worst, rc);
        std::printf("%-14s %6d %6d %10.2f %10.2f %7.2f %10.2f %10.2f %7.2f\n", kKindNames[k], a.count, b.count,
            a.meanWall(), b.meanWall(), rw, a.meanCpu(), b.meanCpu(), rc);
    }
    std::printf("reports: %lld rows read in all\n", reportRows);
    std::printf("backups (wall ms; CPU ms):");
    for (double b : backups)
        std::printf(" %.0f", b);
    std::printf(";");
    for (double b : backupsCpu)
        std::printf(" %.0f", b);
    std::printf("\n");

    // Integrity of the file after the run.
    QStringList integrity;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int n, char** values, char**) {
            for (int i = 0; i < n; ++i)
                static_cast<QStringList*>(out)->append(QString::fromUtf8(values[i] ? values[i] : "(null)"));
            return 0;
        },
        &integrity, nullptr);
    const bool intact = integrity == QStringList { u"ok"_s };
    std::printf("integrity_check: %s\n", qPrintable(integrity.join(u"; "_s)));

    // Growth from the end of the warm-up to the end, and the highest figure between.
    const Checkpoint* warm = nullptr;
    for (const auto& c : checkpoints)
        if (!warm && c.op >= window)
            warm = &c;
    const Checkpoint& end = checkpoints.last();
    long rssMax = 0, trimmedMax = 0;
    int fdsMax = 0;
    for (const auto& c : checkpoints)
        if (c.op >= warm->op) {
            rssMax = std::max(rssMax, c.rssKb);
            trimmedMax = std::max(trimmedMax, c.trimmedKb);
            fdsMax = std::max(fdsMax, c.fds);
        }
    const double rssGrowth = 100.0 * (end.rssKb - warm->rssKb) / warm->rssKb;
    const double trimmedGrowth = 100.0 * (end.trimmedKb - warm->trimmedKb) / warm->trimmedKb;
    const double fdGrowth = 100.0 * (end.fds - warm->fds) / warm->fds;
    std::printf("VmRSS from operation %d to the end: %.1f -> %.1f MB (%+.1f %%, highest %.1f MB)\n", warm->op,
        warm->rssKb / 1024.0, end.rssKb / 1024.0, rssGrowth, rssMax / 1024.0);
    std::printf("VmRSS trimmed: %.1f -> %.1f MB (%+.1f %%, highest %.1f MB)\n", warm->trimmedKb / 1024.0,
        end.trimmedKb / 1024.0, trimmedGrowth, trimmedMax / 1024.0);
    std::printf("heap in use: %.1f -> %.1f MB; descriptors: %d -> %d (highest %d)\n", warm->heap, end.heap, warm->fds,
        end.fds, fdsMax);
    std::printf("goals: memory (VmRSS; trimmed) and descriptors under 5 %% growth: %s; %s; %s; integrity_check ok: "
                "%s; no kind more than 20 %% slower (CPU): %s (worst %.2f)\n",
        rssGrowth < 5 ? "held" : "FAILED", trimmedGrowth < 5 ? "held" : "FAILED", fdGrowth < 5 ? "held" : "FAILED",
        intact ? "held" : "FAILED", worst <= 1.2 ? "held" : "FAILED", worst);
    return intact ? 0 : 1;
}
