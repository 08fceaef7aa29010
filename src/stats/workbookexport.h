#pragma once
// The report as a real .xlsx workbook (libxlsxwriter, one worksheet named after the
// report mode) and its hand-over to the desktop's spreadsheet program. Layout: the
// title in C1, the column titles (spaces removed, bold, frozen with the title, an
// autofilter on them) in row 2, one row per car from row 3, two empty rows, then the
// totals row with "合计金额" and every total under its own column. Amounts are
// numbers shown "#,##0.00", dates are dates shown "yyyy-mm-dd" (with the time of day
// where one is stored), the totals numbers shown as "￥1,234.50". Column widths fit
// the content, up to a limit.
#include "reportcontent.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace stats {

// Writes the workbook to `path` through a temporary file in the same folder, renamed
// into place only when complete. On failure returns false, leaves no file behind and
// puts the reason, in Chinese, into `error`.
bool writeWorkbook(const ReportContent& content, const QString& path, QString* error);

// A total as text: "￥" + two decimals, no grouping (what the totals row held as
// text before it held numbers).
QString totalText(double amount);

struct ExportResult {
    enum Outcome {
        Opened, // written and handed to the spreadsheet program
        Kept, // written, but no spreadsheet program took it
        Failed, // nothing written
    };
    Outcome outcome = Failed;
    QString file; // the workbook written (empty on failure)
    QString caption; // caption of the message box for `message`; empty when nothing to show
};

// Writes the report into "<programFolder>/导出/<title>-yyyyMMdd-HHmmss.xlsx" (the
// folder is made when missing) and hands it to `openInSpreadsheet`. When that returns
// false, `message` tells the user no spreadsheet program is installed and where the
// workbook was kept; on a write failure it says why.
ExportResult exportReport(const ReportContent& content, const QString& programFolder, const QDateTime& now,
    const std::function<bool(const QString& file)>& openInSpreadsheet, QString* message);

// Starts the first of libreoffice, soffice, localc found on PATH, detached, with
// "-n <file>" (a new untitled document made from the workbook). False when none starts.
bool openInSpreadsheetProgram(const QString& file);

} // namespace stats
