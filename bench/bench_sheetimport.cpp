// A dealer's sheet of N cars (CSV with the messy titles, dates and amounts of a
// Chinese stock book): the preview (read, titles matched, every row converted, the
// first rows shown) and the import after it, against SQLite inserting the same rows
// in one transaction with one prepared statement, in the same run. Wall time and this
// thread's CPU time (the machine may be shared: wall time then measures the neighbours).
//   bench_sheetimport [N=10000] [rounds=5]
#include "benchutil.h"

#include "import/carimport.h"
#include "import/fieldtable.h"
#include "import/previewmodel.h"
#include "import/rowconverter.h"
#include "import/sheetreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <random>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Brands mostly present after the first rows, amounts and dates in every form.
QByteArray makeSheet(int n)
{
    std::mt19937 rng(7);
    const QStringList brands { u"丰田"_s, u"大众"_s, u"本田"_s, u"别克"_s, u"日产"_s, u"现代"_s, u"奥迪"_s, u"宝马"_s,
        u"奔驰"_s, u"福特"_s, u"长安"_s, u"吉利"_s };
    const QStringList models { u"卡罗拉 1.2T"_s, u"朗逸"_s, u"飞度"_s, u"英朗"_s, u"轩逸"_s, u"伊兰特"_s };
    const QStringList owners { u"张三"_s, u"李四"_s, u"王五"_s, u"赵六"_s, u"孙七"_s, u"周八"_s };
    QString s = u"品牌,车型,收车日期,收车价（元）,原车主,车主手机,买家,售价,卖出日期,过户费,上牌费,备注\r\n"_s;
    for (int i = 0; i < n; ++i) {
        const QDate bought = QDate(2015, 1, 1).addDays(rng() % 3650);
        const int price = 20000 + static_cast<int>(rng() % 200) * 1000;
        QString date;
        switch (i % 4) {
        case 0:
            date = bought.toString(u"yyyy/M/d"_s);
            break;
        case 1:
            date = bought.toString(u"yyyy.M.d"_s);
            break;
        case 2:
            date = bought.toString(u"yyyy年M月d日"_s);
            break;
        default:
            date = QString::number(QDate(1899, 12, 30).daysTo(bought));
        }
        const QString amount = i % 3 == 0 ? u"\"%1\""_s.arg(QLocale(QLocale::English).toString(price))
            : i % 3 == 1                  ? QString::number(price / 10000.0) + u"万"_s
                                          : u"￥"_s + QString::number(price);
        const bool sold = i % 2 == 0;
        s += QStringList { brands[i % brands.size()], models[i % models.size()], date, amount,
            owners[i % owners.size()], u"1380000%1"_s.arg(i % 10000, 4, 10, QChar(u'0')),
            sold ? owners[(i + 3) % owners.size()] : QString(), sold ? QString::number(price + 3000) : QString(),
            sold ? bought.addDays(40).toString(u"yyyyMMdd"_s) : QString(), u"300"_s, i % 5 ? QString() : u"150"_s,
            i % 7 ? QString() : u"\"车况好, 一手\""_s }
                 .join(u',')
            + u"\r\n"_s;
    }
    return "\xEF\xBB\xBF" + s.toUtf8();
}

// An empty program file in `folder`, as the program makes it.
bool makeProgram(const QString& folder)
{
    QDir().mkpath(folder);
    data::AppData app(folder);
    const auto r = app.openDatabase();
    return r == data::Connection::Result::Created || r == data::Connection::Result::Opened;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

class Clock {
public:
    Clock() { restart(); }
    void restart()
    {
        m_timer.restart();
        m_cpu = bench::cpuMs();
    }
    Times elapsed() const { return { m_timer.nsecsElapsed() / 1e6, bench::cpuMs() - m_cpu }; }

private:
    QElapsedTimer m_timer;
    double m_cpu = 0;
};

// The floor: the same rows, already converted, into the same kind of file, with
// one prepared statement in one transaction through the sqlite3 C API.
Times rawInsert(const QString& file, const sheetimport::RowConverter& conv, const sheetimport::Preview& preview)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        return { -1, -1 };
    QStringList names, marks;
    for (const QString& c : conv.columns()) {
        names << u'"' + c + u'"';
        marks << u"?"_s;
    }
    const QByteArray sql
        = (u"insert into cust_sp ("_s + names.join(u", "_s) + u") values ("_s + marks.join(u", "_s) + u')').toUtf8();
    Clock clock;
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (const auto& row : preview.rows) {
        if (row.state != sheetimport::CarRow::Ready)
            continue;
        for (int i = 0; i < row.values.size(); ++i) {
            const QVariant& v = row.values[i];
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else {
                const QByteArray b = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    const Times t = clock.elapsed();
    sqlite3_close(db);
    return t;
}

void report(const char* what, const QVector<Times>& v)
{
    QVector<double> wall, cpu;
    for (const Times& t : v) {
        wall << t.wall;
        cpu << t.cpu;
    }
    std::printf("  %-32s wall %8.1f ms   CPU %8.1f ms\n", what, bench::median(wall), bench::median(cpu));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir work;
    const QString csv = work.filePath(u"库存.csv"_s);
    {
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeSheet(n)) < 0)
            return 1;
    }
    std::printf("sheet: %d rows, %.1f KB\n", n, QFileInfo(csv).size() / 1024.0);

    QVector<Times> previews, imports, raws, copies;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        // The preview, as the window makes it when the file is chosen.
        Clock clock;
        const auto read = sheetimport::readSheet(csv, {});
        QStringList fields;
        for (const QString& t : read.sheet.titles)
            fields << sheetimport::fieldForTitle(t);
        const sheetimport::RowConverter conv(read.sheet.titles, fields);
        const auto preview = sheetimport::convertAll(read.sheet, conv);
        sheetimport::PreviewModel model;
        model.show(read.sheet, conv, preview);
        const Times p = clock.elapsed();
        if (preview.ready != n) {
            std::fprintf(stderr, "only %d of %d rows ready\n", preview.ready, n);
            return 1;
        }

        // The import after it, into a fresh program file; the floor into another.
        const QString ours = work.filePath(u"ours%1"_s.arg(round));
        const QString floor = work.filePath(u"floor%1"_s.arg(round));
        if (!makeProgram(ours) || !makeProgram(floor)) {
            std::fprintf(stderr, "cannot make a program file in %s\n", qPrintable(work.path()));
            return 1;
        }
        data::AppData program(ours);
        program.openDatabase();
        clock.restart();
        const auto summary = sheetimport::importCars(program.connection(), read.sheet, conv, preview,
            { csv, program.programFolder(), QDateTime::currentDateTime() });
        const Times i = clock.elapsed();
        if (!summary.ok || summary.imported != n) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(summary.text()));
            return 1;
        }
        // What a safety copy of the empty file alone takes (part of the import).
        clock.restart();
        QString why;
        program.connection().backUp(work.filePath(u"copy%1/trfp.mdb"_s.arg(round)), nullptr, &why);
        const Times c = clock.elapsed();
        const Times r = rawInsert(QDir(floor).filePath(u"trfp.mdb"_s), conv, preview);
        if (round == 0)
            continue;
        previews << p;
        imports << i;
        raws << r;
        copies << c;
        std::printf("round %d: preview %.1f (CPU %.1f) ms, import %.1f (%.1f), SQLite alone %.1f (%.1f)\n", round,
            p.wall, p.cpu, i.wall, i.cpu, r.wall, r.cpu);
    }
    std::printf("medians of %d rounds, %d rows:\n", rounds, n);
    report("preview (target 500 ms)", previews);
    report("import after the preview", imports);
    report("SQLite alone", raws);
    report("safety copy (part of the import)", copies);
    return 0;
}
