// Backing up a database of about 1 GB (demo cars plus photos) through the program's
// stepped online copy, against `cp` of the same file in the same run (and `cp`
// followed by a sync of the copy, since the program's copy is on the disk when it
// reports success). Also shows that the progress bar moves throughout: the number
// of steps and the longest wait between two of them. Then the time a close adds
// when nothing changed since the last copy (the change mark read and compared, no
// copy), with and without a second place.
//
//   bench_backup [megabytes=1024] [folder=/tmp]
#include "admin/backup.h"
#include "admin/backupsettings.h"
#include "benchutil.h"
#include "data/appdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Photos of about 1 MB of incompressible bytes, as JPEG files are, until the file
// reaches `megabytes`.
bool addPhotos(data::AppData& app, int megabytes)
{
    sqlite3* db = app.connection().engine().sqlite()->handle();
    QRandomGenerator rng(7);
    QByteArray photo(1 << 20, Qt::Uninitialized);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "insert into qctp (id, 图片) values (?, ?)", -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    const qint64 want = qint64(megabytes) << 20;
    for (int i = 0; QFileInfo(app.connection().path()).size() < want; ++i) {
        rng.fillRange(reinterpret_cast<quint32*>(photo.data()), photo.size() / 4);
        sqlite3_bind_int(st, 1, 1 + i % 20000);
        sqlite3_bind_blob(st, 2, photo.constData(), int(photo.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            return false;
        sqlite3_reset(st);
        if (i % 64 == 63) {
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    return true;
}

struct Steps : admin::CopyProgress {
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    int count = 0;
    void begin(const QString&, qint64) override { sinceLast.start(); }
    void step() override
    {
        longest = std::max(longest, sinceLast.restart());
        ++count;
    }
};

double runMs(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(program, args);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication qapp(argc, argv);
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 1024;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    QTemporaryDir dir(QDir(base).filePath(u"bench_backup-XXXXXX"_s));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(u"settings"_s));
    data::AppData app(dir.path());
    if (!bench::openDemo(app, 20000))
        return 1;
    std::printf("adding photos up to %d MB...\n", megabytes);
    if (!addPhotos(app, megabytes))
        return 1;
    app.connection().close();
    app.openDatabase();
    const QString live = app.connection().path();
    const qint64 size = QFileInfo(live).size();
    std::printf("database: %.1f MB, progress maximum %d\n", size / 1048576.0, admin::progressMaximum(size));

    const QString target = dir.filePath(u"copy"_s);
    QDir().mkpath(target);
    const QString cpTarget = dir.filePath(u"cp.mdb"_s);
    QVector<double> cp, cpSync, backup;
    Steps steps;
    // Each copy starts with nothing waiting to be written (sync, untimed), so that
    // none pays for the writing of the one before.
    const auto settle = [] { QProcess::execute(u"sync"_s, {}); };
    for (int run = 0; run < 3; ++run) {
        QFile::remove(cpTarget);
        settle();
        cp << runMs(u"cp"_s, { live, cpTarget });
        QFile::remove(cpTarget);
        settle();
        QElapsedTimer t;
        t.start();
        QProcess::execute(u"cp"_s, { live, cpTarget });
        QProcess::execute(u"sync"_s, { cpTarget });
        cpSync << t.nsecsElapsed() / 1e6;
        QFile::remove(cpTarget);

        steps = Steps();
        QString error;
        settle();
        t.restart();
        if (!admin::copyDatabase(app.connection(), target, &error, &steps)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        backup << t.nsecsElapsed() / 1e6;
    }
    const double c = bench::median(cp), cs = bench::median(cpSync), b = bench::median(backup);
    std::printf("cp:                 %8.0f ms\n", c);
    std::printf("cp + sync:          %8.0f ms\n", cs);
    std::printf("program's backup:   %8.0f ms   (%.2fx cp, %.2fx cp + sync)\n", b, b / c, b / cs);
    std::printf("progress: %d steps, longest wait between two %lld ms\n", steps.count, qint64(steps.longest));

    // The close with nothing changed: one copy at close first, then closes that find
    // the data as that copy holds it.
    const QDateTime when = QDateTime::currentDateTime();
    const QString day = admin::dayFolder(app.programFolder(), when.date());
    const auto close = [&] {
        return admin::backUpAndKeep(
            app.connection(), app.backupRecord(), app.programFolder(), day, when, admin::WhenUnchanged::Skip);
    };
    const auto timeCloses = [&](const char* what) {
        QVector<double> ms;
        for (int run = 0; run < 20; ++run) {
            QElapsedTimer t;
            t.start();
            const auto r = close();
            ms << t.nsecsElapsed() / 1e6;
            if (!r.skipped) {
                std::fprintf(stderr, "close copied: %s\n", qPrintable(r.error + r.notice));
                return false;
            }
        }
        std::printf("close, nothing changed, %-22s median %6.2f ms, slowest %6.2f ms\n", what, bench::median(ms),
            *std::max_element(ms.begin(), ms.end()));
        return true;
    };
    if (!close().ok)
        return 1;
    if (!timeCloses("no second place:"))
        return 1;
    const QString second = dir.filePath(u"second"_s);
    QDir().mkpath(second);
    admin::settings::setSecondFolder(second);
    if (!close().ok || !QFileInfo::exists(QDir(second).filePath(QFileInfo(day).fileName() + u"/trfp.mdb"_s)))
        return 1; // the second place gets the copy it missed
    if (!timeCloses("second place reached:"))
        return 1;
    return 0;
}
