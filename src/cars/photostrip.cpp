#include "photostrip.h"

#include "data/query.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kPicture = u"图片"_s;

QImageReader* openReader(QBuffer& buf, const QByteArray& bytes)
{
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto* r = new QImageReader(&buf);
    r->setAutoTransform(true);
    return r;
}

// Raises the readers' allocation limit (a process-wide setting) while one picture
// is decoded, and puts it back afterwards.
class AllocationLimitRaise {
public:
    explicit AllocationLimitRaise(int mb)
        : m_was(QImageReader::allocationLimit())
    {
        if (m_was != 0 && mb > m_was)
            QImageReader::setAllocationLimit(mb);
    }
    ~AllocationLimitRaise() { QImageReader::setAllocationLimit(m_was); }
    AllocationLimitRaise(const AllocationLimitRaise&) = delete;
    AllocationLimitRaise& operator=(const AllocationLimitRaise&) = delete;

private:
    int m_was;
};

// Megabytes a whole decode of `size` takes (rounded up), in the reader's format
// when it tells it, else 32 bits a pixel as most photos decode.
qint64 wholeDecodeMB(const QImageReader& r, const QSize& size)
{
    const QImage::Format f = r.imageFormat();
    const qint64 bits = f == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(f).bitsPerPixel();
    const qint64 bytes = qint64(size.width()) * size.height() * qMax<qint64>(bits, 8) / 8;
    return (bytes + (1 << 20) - 1) >> 20;
}

QString reasonOf(const QImageReader& r)
{
    switch (r.error()) {
    case QImageReader::UnsupportedFormatError:
        return u"不是可以识别的图片格式"_s;
    case QImageReader::InvalidDataError:
        return u"图片数据已损坏或不完整"_s;
    case QImageReader::DeviceError:
    case QImageReader::FileNotFoundError:
        return u"读取图片数据时出错"_s;
    case QImageReader::UnknownError:
        break;
    }
    return r.errorString();
}

QImage failed(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return {};
}

QImage read(QImageReader& r, QString* why)
{
    QImage img = r.read();
    if (img.isNull())
        return failed(why, reasonOf(r));
    return img;
}

} // namespace

QImage decodeFitted(const QByteArray& bytes, const QSize& box, bool scaledDecode, QString* why)
{
    if (why)
        why->clear();
    if (bytes.isEmpty())
        return failed(why, u"没有图片数据"_s);
    if (box.isEmpty())
        return {};
    QBuffer buf;
    std::unique_ptr<QImageReader> r(openReader(buf, bytes));
    const QSize raw = r->size();
    if (!raw.isValid()) { // the format cannot tell its size before decoding
        const QImage img = read(*r, why);
        if (img.isNull() || (img.width() <= box.width() && img.height() <= box.height()))
            return img;
        return img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The size is that of the stored picture; a rotation from its metadata swaps it.
    const bool turned = r->transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? raw.transposed() : raw;
    QSize fit = shown;
    if (shown.width() > box.width() || shown.height() > box.height())
        fit = shown.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // JPEG and PNG decode straight at the smaller size in little memory; other
    // formats are decoded whole first, which for a large photo exceeds the readers'
    // default limit.
    const bool whole = fit == shown || !scaledDecode || !r->supportsOption(QImageIOHandler::ScaledSize);
    const qint64 needMB = whole ? wholeDecodeMB(*r, raw) : 0;
    if (needMB > kLargestDecodeMB)
        return failed(why, u"图片太大（%1×%2 像素），超出了可以显示的范围"_s.arg(raw.width()).arg(raw.height()));
    const AllocationLimitRaise limit(static_cast<int>(needMB));
    if (scaledDecode) {
        r->setScaledSize(turned ? fit.transposed() : fit);
        return read(*r, why);
    }
    const QImage img = read(*r, why);
    if (img.isNull())
        return img;
    return img.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodeFull(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buf;
    std::unique_ptr<QImageReader> r(openReader(buf, bytes));
    return r->read();
}

// --- PhotoStrip ---------------------------------------------------------------

PhotoStrip::PhotoStrip(data::Query* photos, QWidget* parent)
    : QScrollArea(parent)
    , m_photos(photos)
    , m_box(new QWidget)
{
    setObjectName(u"photoStrip"_s);
    setAccessibleName(u"车辆和证件照片"_s);
    auto* lay = new QVBoxLayout(m_box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setSizeConstraint(QLayout::SetFixedSize); // the column is as tall as its panels
    setWidget(m_box);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Five panels tall, one panel wide, plus the scroll bar.
    const int frame = 2 * frameWidth();
    setFixedWidth(kPanelWidth + verticalScrollBar()->sizeHint().width() + frame);
    setFixedHeight(kPanelHeight * kVisiblePanels + frame);
    verticalScrollBar()->setSingleStep(kPanelHeight / 3);

    connect(photos, &data::Query::reset, this, &PhotoStrip::rebuild);
    connect(photos, &data::Query::rowInserted, this, &PhotoStrip::insertRow);
    connect(photos, &data::Query::rowRemoved, this, &PhotoStrip::removeRow);
    connect(photos, &data::Query::rowRefreshed, this, &PhotoStrip::invalidate);
    connect(photos, &data::Query::currentChanged, this, [this] { markCurrent(); });
    connect(photos, &data::Query::fieldChanged, this, [this](const QString& col) {
        if (col.compare(kPicture, Qt::CaseInsensitive) == 0 && m_photos)
            invalidate(m_photos->currentRow());
    });
    rebuild();
}

PhotoPanel* PhotoStrip::panel(int row) const
{
    return row >= 0 && row < m_panels.size() ? m_panels[row] : nullptr;
}

QImage PhotoStrip::thumbnail(int row)
{
    if (row < 0 || row >= m_cache.size() || !m_photos)
        return {};
    if (!m_cache[row]) {
        const QByteArray bytes = m_photos->value(row, kPicture).toByteArray();
        m_cache[row] = decodeFitted(bytes, QSize(kPanelWidth - 8, kPanelHeight - 8), m_scaledDecode);
        ++m_decodes;
    }
    return *m_cache[row];
}

void PhotoStrip::rebuild()
{
    const int n = m_photos && m_photos->isOpen() ? m_photos->rowCount() : 0;
    auto* lay = static_cast<QVBoxLayout*>(m_box->layout());
    while (m_panels.size() > n)
        delete m_panels.takeLast();
    while (m_panels.size() < n) {
        auto* p = new PhotoPanel(this, m_box);
        lay->insertWidget(static_cast<int>(m_panels.size()), p);
        m_panels.append(p);
    }
    m_cache.fill(std::nullopt, n);
    for (auto* p : std::as_const(m_panels))
        p->update();
    placePanels();
    markCurrent();
}

// The column takes its new height at once, not at the next layout pass: the scroll
// bar's range and the panels' places are current for whoever scrolls next.
void PhotoStrip::placePanels()
{
    for (auto* p : std::as_const(m_panels))
        p->show(); // a new panel of a shown strip would only show later, unplaced till then
    m_box->layout()->activate();
}

void PhotoStrip::insertRow(int row)
{
    if (row < 0 || row > m_panels.size())
        return rebuild();
    auto* p = new PhotoPanel(this, m_box);
    static_cast<QVBoxLayout*>(m_box->layout())->insertWidget(row, p);
    m_panels.insert(row, p);
    m_cache.insert(row, std::nullopt);
    placePanels();
    markCurrent();
}

void PhotoStrip::removeRow(int row)
{
    if (row < 0 || row >= m_panels.size())
        return rebuild();
    delete m_panels.takeAt(row);
    m_cache.remove(row);
    for (auto* p : std::as_const(m_panels))
        p->update();
    placePanels();
    markCurrent();
}

void PhotoStrip::invalidate(int row)
{
    if (row < 0 || row >= m_cache.size())
        return;
    m_cache[row].reset();
    m_panels[row]->update();
}

void PhotoStrip::markCurrent()
{
    const int cur = m_photos && m_photos->isOpen() ? m_photos->currentRow() : -1;
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setCurrent(i == cur);
    if (auto* p = panel(cur))
        ensureWidgetVisible(p, 0, 0);
}

void PhotoStrip::panelClicked(int row)
{
    if (m_photos && row != m_photos->currentRow())
        m_photos->moveTo(row);
}

int PhotoStrip::rowOf(const PhotoPanel* p) const
{
    for (int i = 0; i < m_panels.size(); ++i) {
        if (m_panels[i] == p)
            return i;
    }
    return -1;
}

// --- PhotoPanel ----------------------------------------------------------------

PhotoPanel::PhotoPanel(PhotoStrip* strip, QWidget* parent)
    : QWidget(parent)
    , m_strip(strip)
{
    setFixedSize(PhotoStrip::kPanelWidth, PhotoStrip::kPanelHeight);
    setToolTip(u"双击查看大图"_s);
    setAccessibleName(u"照片"_s);
    setAccessibleDescription(u"双击查看大图"_s);
}

void PhotoPanel::setCurrent(bool on)
{
    if (m_current == on)
        return;
    m_current = on;
    update();
}

void PhotoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().base());
    const QImage img = m_strip->thumbnail(m_strip->rowOf(this));
    if (!img.isNull()) {
        QRect target(QPoint(0, 0), img.size());
        target.moveCenter(r.center());
        p.drawImage(target, img);
    }
    if (m_current) {
        QPen pen(palette().highlight().color(), 4);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawRect(r.adjusted(2, 2, -2, -2));
    } else {
        p.setPen(palette().mid().color());
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void PhotoPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        m_strip->panelClicked(m_strip->rowOf(this));
    QWidget::mousePressEvent(e);
}

void PhotoPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_strip->panelClicked(m_strip->rowOf(this));
        emit m_strip->viewRequested();
    }
}

} // namespace cars
