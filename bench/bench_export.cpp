// bench_export [program folder] [N] [runs]: the sales detail of N cars (default
// 100 000) written as a workbook through the program's path (the report content's
// typed values: amounts and dates as formatted numbers, the totals row, fitted
// widths, frozen and filtered titles) against a bare libxlsxwriter loop writing the
// same cells with the same formats, already in memory, in constant-memory mode. Prints the best wall and
// CPU time of the runs and the peak resident memory of each path (VmHWM, reset between).
#include "benchutil.h"
#include "data/appdata.h"
#include "data/query.h"
#include "stats/reportcontent.h"
#include "stats/workbookexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// One cell taken out of the report content before timing, so the bare loop only writes. `kind`
// chooses the format (Empty writes nothing), `value` holds the number or the spreadsheet serial
// date, and `text` holds the UTF-8 text for Text cells.
struct Cell {
    enum Kind : char { Empty, Text, Number, Amount, Date, DateTime } kind = Empty;
    double value = 0;
    QByteArray text;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const int wanted = args.size() > 2 ? args[2].toInt() : 100000;
    // Runs are clamped to at least one, so the best-of minimums below always get a real time; the
    // default is three.
    const int runs = args.size() > 3 ? std::max(1, args[3].toInt()) : 3;

    QTemporaryDir tmp;
    // Without a folder argument the demo is made in the temporary folder; both output workbooks go
    // into the temporary folder either way.
    const QString folder = args.size() > 1 ? args[1] : tmp.path();
    data::AppData app(folder + u'/');
    if (!bench::openDemo(app, wanted))
        return 1;

    const auto mode = stats::ReportMode::SalesDetail;
    const auto statement = stats::buildStatement(app.connection().engine(), mode, {});
    data::Query q(&app.connection());
    q.setSql(statement.lines);
    for (const auto& [name, value] : statement.params)
        q.setParam(name, value);
    if (!q.open()) {
        std::fprintf(stderr, "%s\n", q.lastError().toUtf8().constData());
        return 1;
    }
    QVector<stats::ReportColumn> columns;
    const QStringList fields = stats::visibleFields(mode);
    for (const auto& c : stats::reportColumns())
        if (fields.contains(c.field))
            columns << c;
    const auto content = stats::contentOf(mode, q, columns, QDate(2025, 1, 1), false);

    // The same cells for the bare loop, taken out before timing.
    QVector<Cell> cells;
    // Cells are stored row by row, `columns.size()` to a row, so the bare loop finds row r, column
    // k at r * n + k.
    cells.reserve(content.rowCount * columns.size());
    // Day zero of spreadsheet serial dates, so days since it give the serial number; for example,
    // 2025-01-01 is 45658 days later.
    const QDate epoch(1899, 12, 30);
    for (int row = 0; row < content.rowCount; ++row)
        for (const auto& c : columns) {
            const QVariant v = content.value(row, c.field);
            Cell cell;
            if (v.typeId() == QMetaType::Double) {
                // Every double gets the amount format except days in stock, which is written as a
                // plain number.
                cell.kind = c.field == stats::kDaysInStock ? Cell::Number : Cell::Amount;
                cell.value = v.toDouble();
            } else if (v.typeId() == QMetaType::QDate) {
                cell.kind = Cell::Date;
                cell.value = epoch.daysTo(v.toDate());
            } else if (v.typeId() == QMetaType::QDateTime) {
                cell.kind = Cell::DateTime;
                // The time of day is added as a fraction of 86 400 000 ms; for example, 12:00 adds
                // 0.5.
                cell.value = epoch.daysTo(v.toDateTime().date()) + v.toDateTime().time().msecsSinceStartOfDay() / 864e5;
            } else if (v.isValid()) {
                cell.kind = Cell::Text;
                // Text comes from the content's formatted text rather than from the variant, so
                // both paths write the same strings.
                cell.text = content.text(row, c.field).toUtf8();
            }
            cells << cell;
        }
    std::printf("sales detail: %d rows x %lld columns\n", content.rowCount, static_cast<long long>(columns.size()));

    const QString programPath = QDir(tmp.path()).filePath(u"program.xlsx"_s);
    const QString barePath = QDir(tmp.path()).filePath(u"bare.xlsx"_s);
    // Bests start huge, so the first run's time always replaces them; peaks start at zero and keep
    // the largest rise.
    double bestProgram = 1e18, bestBare = 1e18, cpuProgram = 1e18, cpuBare = 1e18;
    long peakProgram = 0, peakBare = 0;
    // The high-water mark after building the content and the cells, printed before either path
    // writes.
    const long base = bench::statusKb("VmHWM:");
    for (int run = 0; run < runs; ++run) {
        // The peak is reset before each path, so each difference counts only that path's own rise
        // above the resident size at the reset.
        bench::resetPeak();
        const long before = bench::statusKb("VmHWM:");
        QElapsedTimer t;
        t.start();
        double cpu = bench::cpuMs();
        QString error;
        if (!stats::writeWorkbook(content, programPath, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        bestProgram = std::min(bestProgram, t.nsecsElapsed() / 1e6);
        cpuProgram = std::min(cpuProgram, bench::cpuMs() - cpu);
        peakProgram = std::max(peakProgram, bench::statusKb("VmHWM:") - before);

        bench::resetPeak();
        const long beforeBare = bench::statusKb("VmHWM:");
        t.restart();
        cpu = bench::cpuMs();
        lxw_workbook_options options {};
        // In constant-memory mode libxlsxwriter flushes each row to a temporary file as soon as a
        // later row starts. This means rows must be written in ascending order; a cell written to
        // an earlier row afterwards is lost.
        options.constant_memory = LXW_TRUE;
        const QByteArray tmpDir = QFile::encodeName(tmp.path());
        // The option field is a non-const char*. `tmpDir` stays alive until after
        // `workbook_close`, at the end of this iteration.
        options.tmpdir = const_cast<char*>(tmpDir.constData());
        lxw_workbook* book = workbook_new_opt(QFile::encodeName(barePath).constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, content.title.toUtf8().constData());
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format* amount = workbook_add_format(book);
        format_set_num_format(amount, "#,##0.00");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* dateTime = workbook_add_format(book);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        lxw_format* total = workbook_add_format(book);
        // Currency amounts for the totals row, with the yuan sign before the number.
        format_set_num_format(total, "\"￥\"#,##0.00");
        const int n = columns.size();
        // Freezes the first two rows, the title and the column headings, above the scrolling data.
        worksheet_freeze_panes(sheet, 2, 0);
        // The filter spans the heading row 1 through the last data row; for example, with 100 000
        // rows it spans rows 1 to 100 001, zero-based.
        worksheet_autofilter(sheet, 1, 0, content.rowCount + 1, n - 1);
        const QByteArray title = content.title.toUtf8();
        worksheet_write_string(sheet, 0, 2, title.constData(), bold);
        QList<QByteArray> titles;
        for (const auto& c : columns)
            titles << QString(c.title).remove(u' ').toUtf8();
        for (int k = 0; k < titles.size(); ++k)
            worksheet_write_string(sheet, 1, k, titles[k].constData(), bold);
        // Data rows start at row 2, after the title and headings, keeping the ascending order
        // constant-memory mode needs.
        for (int row = 0; row < content.rowCount; ++row)
            for (int k = 0; k < n; ++k) {
                const Cell& cell = cells[row * n + k];
                switch (cell.kind) {
                case Cell::Empty:
                    break;
                case Cell::Text:
                    worksheet_write_string(sheet, row + 2, k, cell.text.constData(), nullptr);
                    break;
                case Cell::Number:
                    worksheet_write_number(sheet, row + 2, k, cell.value, nullptr);
                    break;
                case Cell::Amount:
                    worksheet_write_number(sheet, row + 2, k, cell.value, amount);
                    break;
                case Cell::Date:
                    worksheet_write_number(sheet, row + 2, k, cell.value, date);
                    break;
                case Cell::DateTime:
                    worksheet_write_number(sheet, row + 2, k, cell.value, dateTime);
                    break;
                }
            }
        // Totals sit two blank rows below the last data row (rowCount + 1). They are written last
        // because rows must ascend.
        worksheet_write_string(sheet, content.rowCount + 4, 6, "合计金额", nullptr);
        // Columns 8 to 11, where present, take sums 1 to 4; for example, column 8 gets `sums[1]`.
        for (int k = 8; k < 12 && k < n; ++k)
            worksheet_write_number(sheet, content.rowCount + 4, k, content.totals.sums[k - 7], total);
        // Every column gets the same width of 12 instead of a width fitted to its contents.
        for (int k = 0; k < n; ++k)
            worksheet_set_column(sheet, k, k, 12, nullptr);
        workbook_close(book);
        bestBare = std::min(bestBare, t.nsecsElapsed() / 1e6);
        cpuBare = std::min(cpuBare, bench::cpuMs() - cpu);
        peakBare = std::max(peakBare, bench::statusKb("VmHWM:") - beforeBare);
    }
    // What reading the cells out of the content costs by itself.
    double bestRead = 1e18;
    // Times only the reads a writer would make. Number columns and fields ending in 日期 read the
    // value, while the others read the formatted text.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        qint64 chars = 0;
        for (int row = 0; row < content.rowCount; ++row)
            for (const auto& c : columns)
                chars += c.number || c.field.endsWith(u"日期"_s) ? content.value(row, c.field).isValid()
                                                                 : content.text(row, c.field).size();
        bestRead = std::min(bestRead, t.nsecsElapsed() / 1e6);
        // Makes the result of the reading loop observable, so the reads are not optimized away.
        if (chars == 42)
            std::printf(" ");
    }
    std::printf("peak before writing: %ld kB\n", base);
    std::printf("reading cells: %8.1f ms (no writing)\n", bestRead);
    std::printf("program path : %8.1f ms wall %8.1f ms cpu  peak +%ld kB  file %lld bytes\n", bestProgram, cpuProgram,
        peakProgram, static_cast<long long>(QFileInfo(programPath).size()));
    std::printf("bare loop    : %8.1f ms wall %8.1f ms cpu  peak +%ld kB  file %lld bytes\n", bestBare, cpuBare,
        peakBare, static_cast<long long>(QFileInfo(barePath).size()));
    // Above 1 means the program's path is slower than the bare loop.
    std::printf("ratio        : %.2fx wall, %.2fx cpu\n", bestProgram / bestBare, cpuProgram / cpuBare);
    return 0;
}
