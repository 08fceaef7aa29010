// bench_import [Jet file] [runs]: converting the earlier program's database (default
// the 20 000-car sample) into a new database of this program, against a bare libmdb
// loop in the same run that reads every row of the same eight tables with every
// column bound (libmdb's own text conversion) and OLE values read whole. Prints the
// best wall and CPU time of the runs (CPU of the process: passwords are hashed on a
// second thread), the part of the conversion after the last row (commit, integrity
// check, row counts, fsync and rename), and the peak resident memory of each path
// (VmHWM, reset between).
#include "benchutil.h"
#include "data/schema.h"
#include "legacy/jetimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

extern "C" {
#include <glib.h>
#include <mdbtools.h>
}

using namespace Qt::StringLiterals;

namespace {

// Every live row of the program's tables, the plain libmdb way; the row count.
qint64 bareLoop(const QString& path)
{
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    mdb_set_date_fmt(mdb, "%Y-%m-%d %H:%M:%S");
    qint64 rows = 0;
    for (const auto& def : data::tables()) {
        QByteArray name = def.name.toUtf8();
        MdbTableDef* t = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
        if (!t)
            continue;
        mdb_read_columns(t);
        mdb_rewind_table(t);
        std::vector<std::vector<char>> bound(t->num_cols);
        std::vector<int> lengths(t->num_cols);
        for (unsigned i = 0; i < t->num_cols; ++i) {
            const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            bound[i].resize(col->col_type == MDB_OLE ? 200000 : MDB_BIND_SIZE);
            mdb_bind_column(t, static_cast<int>(i) + 1, bound[i].data(), &lengths[i]);
        }
        while (mdb_fetch_row(t)) {
            ++rows;
            for (unsigned i = 0; i < t->num_cols; ++i) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
                if (col->col_type == MDB_OLE && col->cur_value_len > 0) {
                    size_t size = 0;
                    free(mdb_ole_read_full(mdb, col, &size));
                }
            }
        }
        mdb_free_tabledef(t);
    }
    mdb_close(mdb);
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const QString jet = args.size() > 1 ? args[1] : QStringLiteral(LEGACY_BIG);
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    std::printf("converting %s, best of %d\n", qPrintable(jet), runs);

    double wallImport = 1e18, cpuImport = 1e18, afterRows = 1e18, wallBare = 1e18, cpuBare = 1e18;
    long peakImport = 0, peakBare = 0;
    qint64 rowsImport = 0, rowsBare = 0;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        bench::resetPeak();
        long before = bench::statusKb("VmHWM:");
        QElapsedTimer wall;
        double lastRow = 0;
        double cpu = bench::processCpuMs();
        wall.start();
        const auto r = legacy::importJet(jet, target, [&](const legacy::ImportProgress& p) {
            if (p.tableIndex == p.tableCount - 1 && p.done == p.total)
                lastRow = wall.nsecsElapsed() / 1e6;
            return true;
        });
        const double ms = wall.nsecsElapsed() / 1e6;
        cpuImport = std::min(cpuImport, bench::processCpuMs() - cpu);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error.toUtf8().constData());
            return 1;
        }
        wallImport = std::min(wallImport, ms);
        afterRows = std::min(afterRows, ms - lastRow);
        peakImport = std::max(peakImport, bench::statusKb("VmHWM:") - before);
        rowsImport = 0;
        for (const auto& t : r.tables)
            rowsImport += t.rows;

        bench::resetPeak();
        before = bench::statusKb("VmHWM:");
        cpu = bench::processCpuMs();
        wall.restart();
        rowsBare = bareLoop(jet);
        wallBare = std::min(wallBare, wall.nsecsElapsed() / 1e6);
        cpuBare = std::min(cpuBare, bench::processCpuMs() - cpu);
        peakBare = std::max(peakBare, bench::statusKb("VmHWM:") - before);
    }
    std::printf("rows: %lld converted, %lld read by the bare loop\n", static_cast<long long>(rowsImport),
        static_cast<long long>(rowsBare));
    std::printf("conversion : %8.1f ms wall %8.1f ms cpu  peak +%ld kB  (after the last row: %.1f ms)\n", wallImport,
        cpuImport, peakImport, afterRows);
    std::printf("bare libmdb: %8.1f ms wall %8.1f ms cpu  peak +%ld kB\n", wallBare, cpuBare, peakBare);
    std::printf("ratio      : %.2fx wall, %.2fx cpu\n", wallImport / wallBare, cpuImport / cpuBare);
    return rowsImport == rowsBare ? 0 : 1;
}
