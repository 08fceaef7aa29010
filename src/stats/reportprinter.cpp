#include "reportprinter.h"

#include "data/filesafety.h"
#include "data/values.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

constexpr double kScreenDpi = 96.0; // column widths are in pixels of a 96 dpi screen
constexpr double kCellPoints = 9.0;
constexpr double kHeaderPoints = 12.0;
constexpr double kPadding = 3.0; // screen pixels inside a cell
// Long text breaks at any character: Chinese has no spaces, and a long number or
// frame number must not run over its neighbours.
constexpr int kWrap = Qt::TextWrapAnywhere;

QFont reportFont(double points)
{
    QFont f;
    f.setFamilies({ u"宋体"_s, u"SimSun"_s, u"WenQuanYi Zen Hei"_s });
    f.setPointSizeF(points);
    return f;
}

// Hands what is written to a SafeFileWrite, every byte checked, and keeps the
// last bytes for a look at the document's end.
class CheckedDevice final : public QIODevice {
public:
    explicit CheckedDevice(data::SafeFileWrite& out)
        : m_out(out)
    {
    }
    bool isSequential() const override { return true; }
    bool failed() const { return m_failed; }
    const QByteArray& tail() const { return m_tail; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failed || !m_out.write(QByteArray::fromRawData(data, size))) {
            m_failed = true;
            return -1;
        }
        m_tail.append(data, size);
        if (m_tail.size() > 64)
            m_tail.remove(0, m_tail.size() - 64);
        return size;
    }

private:
    data::SafeFileWrite& m_out;
    QByteArray m_tail;
    bool m_failed = false;
};

constexpr int kPdfDpi = 1200; // as a high-resolution printer's PDF

void setUpDevice(QPagedPaintDevice& device, const ReportContent& content)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(content.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

void setUpPrinter(QPrinter& printer, const ReportContent& content)
{
    setUpDevice(printer, content);
    printer.setDocName(content.title);
}

} // namespace

ReportPrinter::ReportPrinter(const ReportContent& content)
    : m_content(content)
{
}

QString ReportPrinter::totalText(int column) const
{
    const ReportColumn& c = m_content.columns[column];
    if (c.total > 0 && m_content.visibleTotals.contains(c.total))
        return data::numberText(m_content.totals.sums[c.total]);
    if (c.field == kDaysInStock && m_content.totals.averageDays)
        return averageDaysText(*m_content.totals.averageDays);
    return {};
}

double ReportPrinter::textHeight(QPainter& painter, double width, const QString& text) const
{
    const QFontMetricsF fm(painter.font(), painter.device());
    // Most cells hold one short line; measuring their wrapping would be wasted work.
    if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= width)
        return fm.height();
    return fm.boundingRect(QRectF(0, 0, width, 1e9), kWrap, text).height();
}

void ReportPrinter::layout(QPainter& painter, const QSizeF& page, double scale)
{
    const int columns = m_content.columns.size();
    m_padding = kPadding * scale;

    painter.setFont(reportFont(kHeaderPoints));
    const double headerLine = QFontMetricsF(painter.font(), painter.device()).height();
    m_headerHeight = headerLine * 2.4;

    // A column wider than the page gets the page width and wraps within it.
    m_widths.clear();
    for (const auto& c : m_content.columns)
        m_widths << qMin(c.width * scale, page.width());

    m_bands.clear();
    double used = 0;
    for (int c = 0; c < columns; ++c) {
        if (m_bands.isEmpty() || used + m_widths[c] > page.width() + 0.5) {
            m_bands.append(QVector<int>());
            used = 0;
        }
        m_bands.last() << c;
        used += m_widths[c];
    }
    if (m_bands.isEmpty())
        m_bands.append(QVector<int>());

    painter.setFont(reportFont(kCellPoints));
    const double lineHeight = QFontMetricsF(painter.font(), painter.device()).height();
    const auto heightOf = [&](const std::function<QString(int)>& textOf) {
        double h = lineHeight;
        for (int c = 0; c < columns; ++c) {
            const QString t = textOf(c);
            if (!t.isEmpty())
                h = qMax(h, textHeight(painter, m_widths[c] - 2 * m_padding, t));
        }
        return h + 2 * m_padding;
    };

    m_titleRowHeight = heightOf([&](int c) { return m_content.columns[c].title; });

    m_totals.clear();
    for (int c = 0; c < columns; ++c)
        m_totals << totalText(c);
    // "合计" under the first shown column that carries no total of its own.
    if (m_content.totalLabel) {
        for (int c = 0; c < columns; ++c) {
            if (m_totals[c].isEmpty()) {
                m_totals[c] = u"合计"_s;
                break;
            }
        }
    }
    m_totalsHeight = heightOf([&](int c) { return m_totals[c]; });

    // Rows are as tall as their tallest cell over all columns, so that the pages of
    // a column continuation hold the same rows side by side.
    const double body = qMax(lineHeight, page.height() - m_headerHeight - m_titleRowHeight);
    m_rowHeights.resize(m_content.rowCount);
    m_chunks.clear();
    Chunk chunk;
    double y = 0;
    for (int r = 0; r < m_content.rowCount; ++r) {
        // A row taller than a whole page is cut at the page's foot.
        const double h = qMin(body, heightOf([&](int c) { return m_content.text(r, m_content.columns[c].field); }));
        m_rowHeights[r] = h;
        if (y + h > body && chunk.endRow > chunk.firstRow) {
            m_chunks << chunk;
            chunk = Chunk { r, r, false };
            y = 0;
        }
        chunk.endRow = r + 1;
        y += h;
    }
    if (y + m_totalsHeight > body && chunk.endRow > chunk.firstRow) {
        m_chunks << chunk;
        chunk = Chunk { chunk.endRow, chunk.endRow, false };
    }
    chunk.withTotals = true;
    m_chunks << chunk;

    m_pageCount = int(m_chunks.size() * m_bands.size());
}

void ReportPrinter::paintPage(
    QPainter& painter, const QSizeF& page, const Chunk& chunk, const QVector<int>& band, int pageNumber)
{
    // Header: the title in the centre; at the right an empty line, then the date and
    // the page numbers.
    painter.setFont(reportFont(kHeaderPoints));
    const double headerLine = QFontMetricsF(painter.font(), painter.device()).height();
    painter.drawText(QRectF(0, 0, page.width(), headerLine), Qt::AlignHCenter | Qt::AlignTop, m_content.title);
    const QString right = u"日期："_s + m_content.today.toString(u"yyyy-MM-dd"_s) + u"  第"_s
        + QString::number(pageNumber) + u"页 共"_s + QString::number(m_pageCount) + u"页"_s;
    painter.drawText(QRectF(0, headerLine, page.width(), headerLine), Qt::AlignRight | Qt::AlignTop, right);

    painter.setFont(reportFont(kCellPoints));
    double y = m_headerHeight;
    const auto drawRow = [&](double height, const auto& textOf, const auto& alignOf) {
        double x = 0;
        for (int c : band) {
            const QRectF cell(x, y, m_widths[c], height);
            painter.drawRect(cell);
            const QString t = textOf(c);
            if (!t.isEmpty())
                painter.drawText(cell.adjusted(m_padding, m_padding, -m_padding, -m_padding),
                    alignOf(c) | Qt::AlignVCenter | kWrap, t);
            x += m_widths[c];
        }
        y += height;
    };

    drawRow(
        m_titleRowHeight, [&](int c) { return m_content.columns[c].title; }, [](int) { return Qt::AlignHCenter; });
    for (int r = chunk.firstRow; r < chunk.endRow; ++r)
        drawRow(
            m_rowHeights[r], [&](int c) { return m_content.text(r, m_content.columns[c].field); },
            [&](int c) { return m_content.columns[c].number ? Qt::AlignRight : Qt::AlignLeft; });
    if (chunk.withTotals)
        drawRow(
            m_totalsHeight, [&](int c) { return m_totals[c]; },
            [&](int c) { return m_content.columns[c].total > 0 ? Qt::AlignRight : Qt::AlignHCenter; });
}

int ReportPrinter::print(QPagedPaintDevice* device)
{
    QPainter painter;
    if (!painter.begin(device))
        return 0;
    // The painter's origin is the top left of the area inside the margins.
    const double dpi = device->logicalDpiX();
    const QSizeF page = device->pageLayout().paintRectPixels(int(dpi)).size();
    const double scale = dpi / kScreenDpi;
    layout(painter, page, scale);

    painter.setPen(QPen(Qt::black, qMax(1.0, 0.75 * scale)));
    painter.setBrush(Qt::NoBrush);
    int number = 0;
    for (const Chunk& chunk : std::as_const(m_chunks)) {
        for (const auto& band : std::as_const(m_bands)) {
            if (number > 0)
                device->newPage();
            paintPage(painter, page, chunk, band, ++number);
        }
    }
    painter.end();
    return m_pageCount;
}

bool writePdf(const ReportContent& content, const QString& path, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return fail(u"无法保存报表：文件夹“"_s + folder.absoluteFilePath() + u"”不存在。"_s);
    if (file.isDir())
        return fail(u"无法保存报表：“"_s + file.absoluteFilePath() + u"”是一个文件夹。"_s);
    if (file.exists() && !file.isWritable())
        return fail(u"无法保存报表：文件“"_s + file.absoluteFilePath() + u"”是只读的。"_s);
    if (!folder.isWritable())
        return fail(u"无法保存报表：没有写入文件夹“"_s + folder.absoluteFilePath() + u"”的权限。"_s);
    const auto failWrite = [&](const QString& why) {
        return fail(u"无法保存报表：不能写入文件“"_s + file.absoluteFilePath() + u"”（"_s + why + u"）。"_s);
    };

    // The PDF writer does not tell a short write: its bytes go through a device
    // that checks every one, and the document must end whole before it is synced
    // and renamed into place.
    data::SafeFileWrite out(file.absoluteFilePath());
    if (!out.open())
        return failWrite(out.reason());
    CheckedDevice device(out);
    device.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&device);
        writer.setResolution(kPdfDpi);
        writer.setTitle(content.title);
        setUpDevice(writer, content);
        ReportPrinter report(content);
        if (report.print(&writer) == 0 && !device.failed())
            return fail(u"无法保存报表：不能写入文件“"_s + file.absoluteFilePath() + u"”。"_s);
    }
    if (device.failed())
        return failWrite(out.reason());
    if (!device.tail().trimmed().endsWith("%%EOF"))
        return failWrite(u"报表没有完整生成"_s);
    if (!out.commit())
        return failWrite(out.reason());
    if (error)
        error->clear();
    return true;
}

void previewReport(const ReportContent& content, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer, content);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(u"打印预览 - "_s + content.title);
    // The preview paints again after a page set-up change: the layout follows the
    // printer's current paper, orientation and margins.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
        [&content](QPrinter* target) { ReportPrinter(content).print(target); });
    dialog.exec();
}

} // namespace stats
