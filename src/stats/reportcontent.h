#pragma once
// A report as it is shown, without widgets: its title, the visible columns in their
// order and widths, the rows' texts and typed values, and the totals. The workbook
// export and the printed pages are built from this alone.
#include "reports.h"

#include <QDate>
#include <QVariant>
#include <functional>

namespace data {
class Query;
}

namespace stats {

struct ReportContent {
    ReportMode mode = ReportMode::SalesDetail;
    QString title; // the mode's text
    QVector<ReportColumn> columns; // shown, in their visual order; width = on-screen width
    int rowCount = 0;
    // A cell as the grid shows it, and as a value: a number as a double, a date as a
    // QDate (date and time as a QDateTime), text as text; Null is an invalid QVariant.
    std::function<QString(int row, const QString& field)> text;
    std::function<QVariant(int row, const QString& field)> value;
    ReportTotals totals;
    QList<int> visibleTotals; // numbered totals (1..8) the mode shows
    bool totalLabel = false; // "合计" under the first column
    bool landscape = false; // "横向打印"
    QDate today;
    QString shopName; // the shop's name for the printout's header; empty: none printed
    QString filters = QStringLiteral("全部"); // the filters in force, see filtersText()
};

// The content of a result of the mode, with the given columns (visible, in order).
// The result must outlive the content.
ReportContent contentOf(ReportMode mode, const data::Query& result, const QVector<ReportColumn>& columns,
    const QDate& today, bool landscape);

} // namespace stats
