#pragma once
// The printed report: every row whole on one page. The shown columns keep their
// screen widths while they fit the page; wider, they are scaled to the page width
// with the font (never below 8 pt), and where even 8 pt cannot hold them the
// widest text columns give up room and wrap more. Long text wraps within its
// column, rows growing. On every page a header (the title, the shop's name, the
// filters in force, the date and "第N页 共M页") and the column titles; the totals
// row after the last row.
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

    // After print(): the cell font's size in points, the columns' widths in points
    // and how many pages there were.
    double cellPoints() const { return m_cellPoints; }
    QVector<double> columnPoints() const;
    int pageCount() const { return m_pageCount; }

    static constexpr double kCellPoints = 9.0; // the cell font at screen widths
    static constexpr double kMinPoints = 8.0; // never smaller

private:
    struct Chunk {
        int firstRow = 0;
        int endRow = 0; // one past the last row on the page
        bool withTotals = false;
    };

    void layout(QPainter& painter, const QSizeF& page, double scale);
    void fitWidths(QPainter& painter, double pageWidth, double scale);
    void paintPage(QPainter& painter, const QSizeF& page, const Chunk& chunk, int pageNumber);
    QString totalText(int column) const;
    QString stockText() const;
    double textHeight(QPainter& painter, double width, const QString& text) const;

    const ReportContent& m_content;
    QVector<double> m_widths; // column widths in device pixels
    double m_pointPixels = 1; // device pixels of one point
    double m_cellPoints = kCellPoints;
    QStringList m_totals; // the totals row's text of each column
    QVector<double> m_rowHeights;
    double m_titleRowHeight = 0;
    double m_totalsHeight = 0;
    double m_headerHeight = 0;
    double m_filtersHeight = 0; // the filters' line(s) in the header
    double m_stockHeight = 0; // the sold profit and stock capital line after the totals
    double m_padding = 0;
    QVector<Chunk> m_chunks;
    int m_pageCount = 0;
};

// The report as an A4 PDF file. On failure false, with the reason in `error`.
bool writePdf(const ReportContent& content, const QString& path, QString* error);

// A print preview of the report, from which the user prints.
void previewReport(const ReportContent& content, QWidget* parent);

} // namespace stats
