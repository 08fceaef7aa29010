#pragma once
// What every benchmark needs: thread CPU time, memory figures, medians, and a demo
// database of a given size.
#include "demodata.h"

#include "data/appdata.h"

#include <QFile>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace bench {

// CPU time of this thread in ms: the machine may be shared, and wall time then
// measures the neighbours as much as the program.
inline double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of the whole process in ms: every thread's, for work handed to a
// worker thread.
inline double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unknown.
inline long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak (VmHWM) to the current size, so each path shows its own peak.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

inline double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Opens the program's database in `app`, fills it with demo cars up to `wanted`, and
// opens it again so that the page cache holds nothing of the filling. False (the
// reason printed) when it cannot.
inline bool openDemo(data::AppData& app, int wanted)
{
    const auto r = app.openDatabase();
    if (r != data::Connection::Result::Opened && r != data::Connection::Result::Created) {
        std::fprintf(stderr, "%s\n", app.connection().lastError().toUtf8().constData());
        return false;
    }
    data::Query count(&app.connection());
    count.setSql({ QStringLiteral("select count(*) as n from cust_sp") });
    count.open();
    const int have = count.value(QStringLiteral("n")).toInt();
    count.close();
    if (have < wanted) {
        std::printf("filling %s with %d demo cars...\n", qPrintable(app.connection().path()), wanted - have);
        const auto filled = fillDemo(app, wanted - have);
        if (!filled.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", filled.error.toUtf8().constData());
            return false;
        }
    }
    app.connection().close();
    app.openDatabase();
    return true;
}

} // namespace bench
