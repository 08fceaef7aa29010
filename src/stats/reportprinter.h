#pragma once
// The printed report: the shown columns at their screen widths, long text wrapped
// with rows growing, the totals row after the last row, and on every page a header
// with the title, the date and "第N页 共M页". Columns that do not fit the page width
// continue on following pages, each with the column titles again.
#include "reportcontent.h"

#include <QVector>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace stats {

class ReportPrinter {
public:
    explicit ReportPrinter(const ReportContent& content);

    // Lays the report out on the device's current page size, orientation and margins
    // and paints every page. Returns the number of pages, 0 when the device cannot be
    // painted on.
    int print(QPagedPaintDevice* device);

    // After print(): how the columns were split across the page width (indexes into
    // content.columns) and how many pages there were.
    const QVector<QVector<int>>& columnBands() const { return m_bands; }
    int pageCount() const { return m_pageCount; }

private:
    struct Chunk {
        int firstRow = 0;
        int endRow = 0; // one past the last row on the page
        bool withTotals = false;
    };

    void layout(QPainter& painter, const QSizeF& page, double scale);
    void paintPage(QPainter& painter, const QSizeF& page, const Chunk& chunk, const QVector<int>& band, int pageNumber);
    QString totalText(int column) const;
    double textHeight(QPainter& painter, double width, const QString& text) const;

    const ReportContent& m_content;
    QVector<double> m_widths; // column widths in device pixels
    QStringList m_totals; // the totals row's text of each column
    QVector<double> m_rowHeights;
    double m_titleRowHeight = 0;
    double m_totalsHeight = 0;
    double m_headerHeight = 0;
    double m_padding = 0;
    QVector<QVector<int>> m_bands;
    QVector<Chunk> m_chunks;
    int m_pageCount = 0;
};

// The report as an A4 PDF file. On failure false, with the reason in `error`.
bool writePdf(const ReportContent& content, const QString& path, QString* error);

// A print preview of the report, from which the user prints.
void previewReport(const ReportContent& content, QWidget* parent);

} // namespace stats
