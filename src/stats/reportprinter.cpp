#include "reportprinter.h"

#include "data/filesafety.h"
#include "data/values.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace stats {
namespace {

constexpr double kScreenDpi = 96.0; // column widths are in pixels of a 96 dpi screen
constexpr double kCellPoints = ReportPrinter::kCellPoints;
constexpr double kMinPoints = ReportPrinter::kMinPoints;
constexpr double kHeaderPoints = 12.0;
constexpr double kInfoPoints = 9.0; // the shop's name and the filters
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

QVector<double> ReportPrinter::columnPoints() const
{
    QVector<double> out;
    for (double w : m_widths)
        out << w / m_pointPixels;
    return out;
}

QString ReportPrinter::totalText(int column) const
{
    return totalCellText(m_content.mode, m_content.columns[column], m_content.totals);
}

QString ReportPrinter::stockText() const
{
    if (!showsStockFigures(m_content.mode) || !m_content.visibleTotals.contains(4))
        return {};
    return stockFiguresText(m_content.totals);
}

double ReportPrinter::textHeight(QPainter& painter, double width, const QString& text) const
{
    const QFontMetricsF fm(painter.font(), painter.device());
    // Most cells hold one short line; measuring their wrapping would be wasted work.
    if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= width)
        return fm.height();
    return fm.boundingRect(QRectF(0, 0, width, 1e9), kWrap, text).height();
}

void ReportPrinter::fitWidths(QPainter& painter, double pageWidth, double scale)
{
    const int columns = m_content.columns.size();
    // Screen widths; a column of figures or dates widened to its widest one (its
    // total or a row's), so that none breaks across lines.
    QVector<double> natural, whole;
    double sum = 0;
    painter.setFont(reportFont(kCellPoints));
    const QFontMetricsF fm(painter.font(), painter.device());
    const double padding = 2 * kPadding * scale + 1;
    for (int c = 0; c < columns; ++c) {
        const ReportColumn& column = m_content.columns[c];
        double text = 0;
        const bool unbreakable = column.number || isDateField(column.field);
        if (unbreakable)
            for (int r = 0; r < m_content.rowCount; ++r)
                text = qMax(text, fm.horizontalAdvance(m_content.text(r, column.field)));
        const double w = qMax(column.width * scale, qMax(text, fm.horizontalAdvance(m_totals[c])) + padding);
        natural << w;
        // What the column cannot give up: the rows' figures whole, or two characters
        // of text. A total wider than its column's rows may break when room is short.
        whole << (unbreakable ? text + padding : 2 * fm.horizontalAdvance(u'字') + padding);
        sum += w;
    }
    // The font shrinks with the columns, as far as the smallest readable size.
    const double ratio = sum > pageWidth ? qMax(kMinPoints / kCellPoints, pageWidth / sum) : 1.0;
    m_cellPoints = kCellPoints * ratio;
    m_widths.clear();
    for (int c = 0; c < columns; ++c) {
        m_widths << natural[c] * ratio;
        whole[c] = qMin(whole[c] * ratio, m_widths[c]);
    }
    if (sum * ratio <= pageWidth + 0.5)
        return;

    // Still too wide at the smallest font: the widest columns give up room down to
    // a common ceiling, each no further than what it cannot give up.
    const auto widthAt = [&](double ceiling) {
        double total = 0;
        for (int c = 0; c < columns; ++c)
            total += qMax(whole[c], qMin(m_widths[c], ceiling));
        return total;
    };
    double floors = 0;
    for (double w : whole)
        floors += w;
    if (floors <= pageWidth) {
        double low = 0, high = *std::max_element(m_widths.cbegin(), m_widths.cend());
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            (widthAt(mid) > pageWidth ? high : low) = mid;
        }
        for (int c = 0; c < columns; ++c)
            m_widths[c] = qMax(whole[c], qMin(m_widths[c], low));
        return;
    }
    // Not even that fits (very many columns): each column as its share of the page.
    for (int c = 0; c < columns; ++c)
        m_widths[c] = whole[c] * pageWidth / floors;
}

void ReportPrinter::layout(QPainter& painter, const QSizeF& page, double scale)
{
    const int columns = m_content.columns.size();
    m_pointPixels = painter.device()->logicalDpiY() / 72.0;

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

    fitWidths(painter, page.width(), scale);
    m_padding = kPadding * scale * m_cellPoints / kCellPoints;

    // Header: the title, the shop's name when there is one, then the filters at the
    // left and the date and page numbers at the right.
    painter.setFont(reportFont(kHeaderPoints));
    double header = QFontMetricsF(painter.font(), painter.device()).height() * 1.3;
    painter.setFont(reportFont(kInfoPoints));
    const QFontMetricsF info(painter.font(), painter.device());
    if (!m_content.shopName.isEmpty())
        header += info.height() * 1.2;
    const double filtersWidth = page.width() * 0.62;
    m_filtersHeight = qMax(info.height(), textHeight(painter, filtersWidth, m_content.filters));
    header += m_filtersHeight + info.height() * 0.4;
    m_headerHeight = header;

    painter.setFont(reportFont(m_cellPoints));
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
    m_totalsHeight = heightOf([&](int c) { return m_totals[c]; });
    const QString stock = stockText();
    m_stockHeight = stock.isEmpty() ? 0 : textHeight(painter, page.width(), stock) + 2 * m_padding;

    // Rows never split: a page holds whole rows, the next page goes on with the next.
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
    if (y + m_totalsHeight + m_stockHeight > body && chunk.endRow > chunk.firstRow) {
        m_chunks << chunk;
        chunk = Chunk { chunk.endRow, chunk.endRow, false };
    }
    chunk.withTotals = true;
    m_chunks << chunk;

    m_pageCount = int(m_chunks.size());
}

void ReportPrinter::paintPage(QPainter& painter, const QSizeF& page, const Chunk& chunk, int pageNumber)
{
    // Header: the title in the centre, the shop's name under it; then the filters at
    // the left, the date and the page numbers at the right.
    painter.setFont(reportFont(kHeaderPoints));
    const double titleLine = QFontMetricsF(painter.font(), painter.device()).height();
    painter.drawText(QRectF(0, 0, page.width(), titleLine), Qt::AlignHCenter | Qt::AlignTop, m_content.title);
    double y = titleLine * 1.3;
    painter.setFont(reportFont(kInfoPoints));
    const double infoLine = QFontMetricsF(painter.font(), painter.device()).height();
    if (!m_content.shopName.isEmpty()) {
        painter.drawText(QRectF(0, y, page.width(), infoLine), Qt::AlignHCenter | Qt::AlignTop, m_content.shopName);
        y += infoLine * 1.2;
    }
    painter.drawText(
        QRectF(0, y, page.width() * 0.62, m_filtersHeight), Qt::AlignLeft | Qt::AlignTop | kWrap, m_content.filters);
    const QString right = u"日期："_s + m_content.today.toString(u"yyyy-MM-dd"_s) + u"  第"_s
        + QString::number(pageNumber) + u"页 共"_s + QString::number(m_pageCount) + u"页"_s;
    painter.drawText(QRectF(0, y, page.width(), infoLine), Qt::AlignRight | Qt::AlignTop, right);

    painter.setFont(reportFont(m_cellPoints));
    y = m_headerHeight;
    const auto drawRow = [&](double height, const auto& textOf, const auto& alignOf) {
        double x = 0;
        for (int c = 0; c < m_content.columns.size(); ++c) {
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
    if (chunk.withTotals) {
        drawRow(
            m_totalsHeight, [&](int c) { return m_totals[c]; },
            [&](int c) { return m_content.columns[c].total > 0 ? Qt::AlignRight : Qt::AlignHCenter; });
        if (m_stockHeight > 0)
            painter.drawText(QRectF(0, y + m_padding, page.width(), m_stockHeight - m_padding),
                Qt::AlignRight | Qt::AlignTop | kWrap, stockText());
    }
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
        if (number > 0)
            device->newPage();
        paintPage(painter, page, chunk, ++number);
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
    data::CheckedDevice device(out);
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
