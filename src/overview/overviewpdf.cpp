// 导出PDF of the overview page: the summary, then each section's chart (drawn as
// vectors, whatever size it has on screen) and its tables, A4 landscape.
#include "charttable.h"
#include "overviewpage.h"

#include "data/filesafety.h"
#include "data/values.h"

#include <QAbstractItemModel>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardItemModel>
#include <QTableView>

using namespace Qt::StringLiterals;

namespace overview {
namespace {

// The families are tried in the order given, so the page's Chinese text gets a face that has its
// characters when one of them is installed.
QFont pdfFont(double points, bool bold = false)
{
    QFont f;
    f.setFamilies({ u"WenQuanYi Zen Hei"_s, u"Noto Sans CJK SC"_s });
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Lays text and tables down the pages, starting a new page when one is full.
class PageWriter {
public:
    // The size is read once from the painter's viewport, which spans the paint area inside the
    // margins. m_y is the height already used on the current page.
    PageWriter(QPagedPaintDevice& device, QPainter& p)
        : m_device(device)
        , m_p(p)
        , m_width(p.viewport().width())
        , m_height(p.viewport().height())
    {
    }

    void newPage()
    {
        m_device.newPage();
        // Each new page starts at its top again.
        m_y = 0;
    }
    void room(double h)
    {
        // A page is broken only when something is already on it, so an item taller than a whole
        // page is drawn on its own page rather than breaking to a string of empty ones.
        if (m_y + h > m_height && m_y > 0)
            newPage();
    }
    void text(const QString& t, const QFont& font, const QColor& colour = Qt::black)
    {
        m_p.setFont(font);
        // The height is measured by wrapping at the full width, which is the width it is drawn at.
        // Below it go 0.3 of a line of space.
        const QRectF box = m_p.boundingRect(QRectF(0, 0, m_width, m_height), Qt::TextWordWrap, t);
        room(box.height());
        m_p.setPen(colour);
        m_p.drawText(QRectF(0, m_y, m_width, box.height()), Qt::TextWordWrap, t);
        m_y += box.height() + QFontMetricsF(m_p.font(), &m_device).height() * 0.3;
    }
    void chart(QChart* chart, double share)
    {
        const double h = m_height * share;
        room(h);
        // Drawn at a fixed size, so that the page does not depend on the window's.
        const QSizeF was = chart->size();
        // The chart is laid out at 1000 units wide with the same proportions as its box on the
        // page. With a box 3000 wide and 900 high it is laid out at 1000 × 300 and drawn three
        // times larger, so the PDF is the same whatever size the window has.
        const QSizeF drawn(1000, 1000 * h / m_width);
        chart->resize(drawn);
        chart->scene()->render(&m_p, QRectF(0, m_y, m_width, h), QRectF(chart->pos(), drawn));
        // The size on screen is restored, so the page's chart keeps its own layout.
        chart->resize(was);
        m_y += h + QFontMetricsF(m_p.font(), &m_device).height() * 0.5;
    }
    void table(const QAbstractItemModel& model)
    {
        const QFont plain = pdfFont(9), bold = pdfFont(9, true);
        m_p.setFont(plain);
        const QFontMetricsF fm(plain, &m_device);
        const int columns = model.columnCount();
        QList<double> widths(columns, 0);
        for (int c = 0; c < columns; ++c) {
            widths[c] = fm.horizontalAdvance(model.headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < model.rowCount(); ++r)
                widths[c] = std::max(widths[c], fm.horizontalAdvance(model.index(r, c).data().toString()));
            // Each column is as wide as its widest text, header included, plus one line height:
            // half of it becomes the padding on each side of the cell.
            widths[c] += fm.height();
        }
        double total = 0;
        for (double w : widths)
            total += w;
        // When the columns are too wide together, all of them shrink by the same factor: 2000 and
        // 3000 on a page 4000 wide become 1600 and 2400.
        if (total > m_width)
            for (double& w : widths)
                w *= m_width / total;
        const double rowHeight = fm.height() * 1.5;
        const auto line = [&](const QStringList& cells, bool head) {
            // Each row checks for room, so a long table runs on over pages; the header row is not
            // repeated after a break.
            room(rowHeight);
            double x = 0;
            if (head)
                m_p.fillRect(QRectF(0, m_y, std::min(total, m_width), rowHeight), QColor(0xe8, 0xee, 0xf5));
            m_p.setFont(head ? bold : plain);
            m_p.setPen(Qt::black);
            for (int c = 0; c < columns; ++c) {
                const QRectF cell(x + fm.height() / 2, m_y, widths[c] - fm.height(), rowHeight);
                // Body cells after the first column are aligned right; the header and the first
                // column are aligned left.
                const Qt::Alignment align = (c > 0 && !head ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
                m_p.drawText(cell, align, cells[c]);
                x += widths[c];
            }
            m_p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 0));
            m_p.drawLine(QPointF(0, m_y + rowHeight), QPointF(x, m_y + rowHeight));
            m_y += rowHeight;
        };
        QStringList head;
        for (int c = 0; c < columns; ++c)
            head << model.headerData(c, Qt::Horizontal).toString();
        line(head, true);
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << model.index(r, c).data().toString();
            line(cells, false);
        }
        m_y += rowHeight * 0.6;
    }

private:
    QPagedPaintDevice& m_device;
    QPainter& m_p;
    double m_width;
    double m_height;
    double m_y = 0;
};

} // namespace

void OverviewPage::paint(QPagedPaintDevice& device)
{
    // The title and the summary come first, and the note only when it holds something. Each
    // section starts on its own page after the first one, and the footnote ends the document.
    QPainter p(&device);
    PageWriter page(device, p);
    page.text(u"经营概况"_s, pdfFont(16, true));
    page.text(m_summary->text(), pdfFont(10));
    if (!m_note->text().isEmpty())
        page.text(m_note->text(), pdfFont(9), QColor(0xa9, 0x44, 0x00));
    bool first = true;
    for (ChartTable* s : { m_months, m_stock, m_brands, m_salespeople }) {
        if (!first)
            page.newPage();
        first = false;
        page.text(s->title(), pdfFont(12, true));
        page.chart(s->chart(), 0.42);
        page.table(*s->model());
        // The stock section is followed by the table of the ten oldest cars.
        if (s == m_stock) {
            page.text(u"库存最久的十辆车"_s, pdfFont(10, true));
            page.table(*m_oldest->model());
        }
    }
    page.text(m_footnote->text(), pdfFont(8), QColor(0x55, 0x55, 0x55));
}

bool OverviewPage::writePdf(const QString& path, QString* error)
{
    // The PDF writer does not tell a short write: its bytes go through a device
    // that checks every one, and the document must end whole before it is put in place.
    data::SafeFileWrite out(path);
    if (!out.open()) {
        *error = out.error();
        return false;
    }
    // The writer is given only the checked device, so a short write is seen through
    // device.failed() and not lost.
    data::CheckedDevice device(out);
    device.open(QIODevice::WriteOnly);
    {
        // The writer lives only within these braces, and the painter in paint() has already ended
        // the document, so all its bytes have gone through the device before the checks below.
        QPdfWriter writer(&device);
        writer.setTitle(u"经营概况"_s);
        writer.setCreator(u"澄舟二手车销售管理软件"_s);
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12)));
        paint(writer);
    }
    if (device.failed()) {
        *error = out.error();
        return false;
    }
    // A PDF ends with the %%EOF marker, so a document cut short is not put in place.
    if (!device.tail().trimmed().endsWith("%%EOF")) {
        *error = u"无法保存经营概况：PDF 没有完整生成。"_s;
        return false;
    }
    // commit() is reached only when every byte was written and the document is whole.
    if (!out.commit()) {
        *error = out.error();
        return false;
    }
    return true;
}

} // namespace overview
