/*
 * Shows a column of thumbnails, one fixed-size PhotoPanel for each row of a photo query. The panel
 * list and the thumbnail cache are kept index for index with the query rows through the reset,
 * insert, remove and refresh signals. A panel paints by asking the strip for its row and then the
 * thumbnail, which is decoded lazily and cached. A thumbnail missing from the row is made from the
 * stored photo and written back. Clicks move the query, and the current row is framed and scrolled
 * into view.
 */
#include "photostrip.h"

#include "thumbnailmaker.h"

#include "data/photostore.h"
#include "data/query.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

// A reference to the store's column name, used to read each row's stored thumbnail.
const QString& kThumbnail = data::PhotoStore::kThumbnail;

} // namespace

// --- PhotoStrip ---------------------------------------------------------------

PhotoStrip::PhotoStrip(data::Query* photos, data::PhotoStore& store, QWidget* parent)
    : QScrollArea(parent)
    , m_photos(photos)
    , m_store(store)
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
    // One panel wide plus the scroll bar and both frame edges, so no horizontal scrolling is
    // needed.
    setFixedWidth(kPanelWidth + verticalScrollBar()->sizeHint().width() + frame);
    setFixedHeight(kPanelHeight * kVisiblePanels + frame);
    // One wheel or arrow step scrolls a third of a panel.
    verticalScrollBar()->setSingleStep(kPanelHeight / 3);

    connect(photos, &data::Query::reset, this, &PhotoStrip::rebuild);
    connect(photos, &data::Query::rowInserted, this, &PhotoStrip::insertRow);
    connect(photos, &data::Query::rowRemoved, this, &PhotoStrip::removeRow);
    connect(photos, &data::Query::rowRefreshed, this, &PhotoStrip::invalidate);
    connect(photos, &data::Query::currentChanged, this, [this] { markCurrent(); });
    // Builds the panels for whatever the query already holds.
    rebuild();
}

PhotoPanel* PhotoStrip::panel(int row) const
{
    // Returns null for -1 and other rows outside the panels, which markCurrent relies on.
    return row >= 0 && row < m_panels.size() ? m_panels[row] : nullptr;
}

QImage PhotoStrip::thumbnail(int row)
{
    if (row < 0 || row >= m_cache.size() || !m_photos)
        return {};
    if (!m_cache[row]) {
        const QByteArray bytes = thumbnailBytes(row);
        // The box is 8 pixels smaller than the panel each way, leaving room for the 4-pixel
        // current frame. A null result is cached too, so a row without a picture is not retried
        // until it is refreshed.
        m_cache[row] = decodeFitted(bytes, QSize(kPanelWidth - 8, kPanelHeight - 8));
    }
    return *m_cache[row];
}

// The stored small picture, else (a photo stored before they were kept) made from
// the photo now and stored, ahead of the background.
QByteArray PhotoStrip::thumbnailBytes(int row)
{
    QByteArray bytes = m_photos->value(row, kThumbnail).toByteArray();
    if (!bytes.isEmpty())
        return bytes;
    const qint64 key = m_photos->value(row, u"tpid"_s).toLongLong();
    // Keys of zero or less are not looked up.
    const auto photo = key > 0 ? m_store.photo(key) : std::nullopt;
    if (!photo)
        return {};
    bytes = makeThumbnail(*photo);
    // Only a thumbnail that was made is written to the store.
    if (!bytes.isEmpty())
        m_store.setThumbnail(key, bytes);
    return bytes;
}

void PhotoStrip::rebuild()
{
    // A closed query counts as no rows, so every panel goes.
    const int n = m_photos && m_photos->isOpen() ? m_photos->rowCount() : 0;
    auto* lay = static_cast<QVBoxLayout*>(m_box->layout());
    while (m_panels.size() > n)
        delete m_panels.takeLast();
    while (m_panels.size() < n) {
        auto* p = new PhotoPanel(this, m_box);
        lay->insertWidget(static_cast<int>(m_panels.size()), p);
        m_panels.append(p);
    }
    // Resizes the cache to n and empties every entry, because after a reset each row may hold
    // another photo.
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
    // An index outside the panels falls back to a full rebuild.
    if (row < 0 || row > m_panels.size())
        return rebuild();
    auto* p = new PhotoPanel(this, m_box);
    static_cast<QVBoxLayout*>(m_box->layout())->insertWidget(row, p);
    m_panels.insert(row, p);
    // The cache entry is inserted at the same index, keeping it parallel to the panels.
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
    // Each panel after the removed one now stands for the next row up, so all panels repaint.
    for (auto* p : std::as_const(m_panels))
        p->update();
    placePanels();
    markCurrent();
}

void PhotoStrip::invalidate(int row)
{
    if (row < 0 || row >= m_cache.size())
        return;
    // The refreshed row is decoded again on its next paint.
    m_cache[row].reset();
    m_panels[row]->update();
}

void PhotoStrip::markCurrent()
{
    const int cur = m_photos && m_photos->isOpen() ? m_photos->currentRow() : -1;
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setCurrent(i == cur);
    // Scrolls the current panel into view with no margin.
    if (auto* p = panel(cur))
        ensureWidgetVisible(p, 0, 0);
}

void PhotoStrip::panelClicked(int row)
{
    // A click on the current photo does not move the query.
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
    // An unchanged state causes no repaint.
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
    // The row is looked up on each paint, so a panel shows the right photo after rows shift.
    const QImage img = m_strip->thumbnail(m_strip->rowOf(this));
    if (!img.isNull()) {
        QRect target(QPoint(0, 0), img.size());
        // The thumbnail is centred in the panel.
        target.moveCenter(r.center());
        p.drawImage(target, img);
    }
    if (m_current) {
        QPen pen(palette().highlight().color(), 4);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // Inset by 2 so the 4-pixel pen stays inside the panel.
        p.drawRect(r.adjusted(2, 2, -2, -2));
    } else {
        p.setPen(palette().mid().color());
        // The -1 adjustment keeps the one-pixel border inside the rect.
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
        // The photo becomes current before the viewer is asked for, so the viewer opens on it.
        m_strip->panelClicked(m_strip->rowOf(this));
        emit m_strip->viewRequested();
    }
}

} // namespace cars
