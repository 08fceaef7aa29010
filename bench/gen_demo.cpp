// gen_demo <program folder> <N>: creates (or adds to) the folder's trfp.mdb with a
// nested brand tree, the option lists and N realistic cars.
#include "demodata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace Qt::StringLiterals;

// Exits with 2 for bad arguments, 1 when the folder cannot be made or the database cannot be
// opened or filled, and 0 after printing the summary.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    // Exactly two arguments are needed. A count of 0 is accepted and still seeds the brand tree
    // and lists into empty tables.
    const int n = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || n < 0) {
        std::fprintf(stderr, "usage: gen_demo <program folder> <number of cars>\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    data::AppData data(folder + u'/');
    const auto r = data.openDatabase();
    if (r != data::Connection::Result::Opened && r != data::Connection::Result::Created) {
        std::fprintf(stderr, "%s\n", data.connection().lastError().toUtf8().constData());
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const auto result = bench::fillDemo(data, n);
    if (!result.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
        return 1;
    }
    // The size is that of the database file in MiB, read after the commit.
    std::printf("%d cars (%d sold), %d brands added in %.1f s: %s (%.1f MB)\n", result.cars, result.sold, result.brands,
        timer.elapsed() / 1000.0, qPrintable(data.connection().path()),
        QFileInfo(data.connection().path()).size() / 1048576.0);
    return 0;
}
