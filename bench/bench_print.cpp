// bench_print [N] [runs] [folder]: the printed report of N demo cars (default 10 000) written
// as an A4 PDF, for the sales detail (portrait and landscape, every column on the page
// width) and the profit report: wall time of the report's query,
// of laying out and writing the PDF (best of `runs`), the pages (read back with
// pdfinfo) and the file size. With a folder, the PDFs are kept there to look at.
#include "data/appdata.h"
#include "data/query.h"
#include "demodata.h"
#include "stats/reportcontent.h"
#include "stats/reportprinter.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int cars = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir tmp;
    data::AppData app(tmp.path() + u'/');
    const auto r = app.openDatabase();
    if (r != data::Connection::Result::Opened && r != data::Connection::Result::Created)
        return 1;
    const auto filled = bench::fillDemo(app, cars);
    if (!filled.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", filled.error.toUtf8().constData());
        return 1;
    }
    const QDate today(2025, 1, 1);

    struct Case {
        stats::ReportMode mode;
        bool landscape;
        const char* name;
    };
    const Case cases[] = {
        { stats::ReportMode::SalesDetail, false, "sales detail, portrait " },
        { stats::ReportMode::SalesDetail, true, "sales detail, landscape" },
        { stats::ReportMode::Profit, false, "profit, portrait       " },
    };
    std::printf("%d demo cars, best of %d\n", cars, runs);
    for (const Case& c : cases) {
        QElapsedTimer timer;
        timer.start();
        data::Query q(&app.connection());
        const auto s = stats::buildStatement(app.connection().engine(), c.mode, {});
        q.setSql(s.lines);
        for (const auto& [name, value] : s.params)
            q.setParam(name, value);
        if (!q.open())
            return 1;
        const QStringList shown = stats::visibleFields(c.mode);
        QVector<stats::ReportColumn> columns;
        for (const auto& col : stats::reportColumns())
            if (shown.contains(col.field))
                columns << col;
        const auto content = stats::contentOf(c.mode, q, columns, today, c.landscape);
        const double queryMs = timer.nsecsElapsed() / 1e6;

        const QString path = (args.size() > 3 ? args[3] : tmp.path()) + u"/report_"_s + QString::number(int(c.mode))
            + (c.landscape ? u"_landscape.pdf"_s : u"_portrait.pdf"_s);
        double best = 1e300;
        for (int run = 0; run < runs; ++run) {
            QString error;
            timer.restart();
            if (!stats::writePdf(content, path, &error)) {
                std::fprintf(stderr, "%s\n", error.toUtf8().constData());
                return 1;
            }
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        QProcess info;
        info.start(u"pdfinfo"_s, { path });
        info.waitForFinished();
        const auto m = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(QString::fromUtf8(info.readAllStandardOutput()));
        const int pages = m.hasMatch() ? m.captured(1).toInt() : -1;
        std::printf("%s  rows %6d  query %7.1f ms  pdf %8.1f ms  pages %5d  %6.1f MB\n", c.name, content.rowCount,
            queryMs, best, pages, QFileInfo(path).size() / 1e6);
    }
    return 0;
}
