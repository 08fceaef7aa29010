/*
 * Shows the photo query's current row in a modal dialog: the bytes are read from the store by the
 * row's tpid value and decoded fitted to the screen's available area. showCurrent is the central
 * path. It takes a decoded result from m_prepared or decodes one now, puts the picture or the
 * reason into the label, sizes the label with fitLabel and centres the scroll bars. It then calls
 * prepareNeighbours, which reads the bytes of the rows on either side on this thread and hands
 * their decoding to a one-thread pool; each result is posted back to the viewer's thread into
 * m_prepared, and m_preparing keeps a key from being queued twice. The event filter on the
 * viewport and label refits the label on resize and scrolls the picture while it is dragged with
 * the left button.
 */
#include "photoviewer.h"

#include "data/photostore.h"
#include "data/query.h"
#include "photostrip.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {

PhotoViewer::PhotoViewer(data::Query* photos, data::PhotoStore& store, QWidget* parent)
    : QDialog(parent)
    , m_photos(photos)
    , m_store(store)
{
    setObjectName(u"photoViewer"_s);
    setWindowTitle(u"查看图片"_s);
    setModal(true);

    m_previousButton = new QPushButton(u"上一张&P"_s, this);
    m_nextButton = new QPushButton(u"下一张&N"_s, this);
    m_closeButton = new QPushButton(u"关闭&X"_s, this);
    m_previousButton->setObjectName(u"previousButton"_s);
    m_nextButton->setObjectName(u"nextButton"_s);
    m_closeButton->setObjectName(u"closeButton"_s);
    // With auto-default off, focusing a button does not make it the dialog's default button, so
    // Enter does not press the button that last had the focus.
    for (auto* b : { m_previousButton, m_nextButton, m_closeButton }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_previousButton);
    bar->addWidget(m_nextButton);
    bar->addWidget(m_closeButton);
    bar->addStretch(1);

    m_image = new QLabel;
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setWordWrap(true);
    m_image->setAccessibleName(u"图片"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_image);
    m_scroll->setWidgetResizable(false); // sized by fitLabel(): the picture, or the window when smaller
    m_scroll->setAlignment(Qt::AlignCenter);
    // Resize events are taken from the viewport and mouse events from both the viewport and the
    // label, so a drag can start on the picture or on the empty area around it.
    m_scroll->viewport()->installEventFilter(this);
    m_image->installEventFilter(this);
    m_image->setCursor(Qt::OpenHandCursor);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_scroll, 1);

    connect(m_previousButton, &QPushButton::clicked, this, &PhotoViewer::showPrevious);
    connect(m_nextButton, &QPushButton::clicked, this, &PhotoViewer::showNext);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // The query may be null, and then nothing is connected. Both refreshes run only while the
    // dialog is visible, so a hidden viewer never reads or decodes.
    if (photos) {
        connect(photos, &data::Query::currentChanged, this, [this] {
            if (isVisible())
                showCurrent();
        });
        connect(photos, &data::Query::reset, this, [this] {
            if (isVisible())
                showCurrent();
        });
    }
    resize(1000, 700);
    // With a single thread, the neighbours are decoded one after the other, so at most one
    // screen-sized decode runs in the background at a time.
    m_pool.setMaxThreadCount(1);
}

// Each pool task captures this and posts its result to it, so the destructor blocks until a
// running decode has finished.
PhotoViewer::~PhotoViewer()
{
    m_pool.waitForDone(); // a result still queued goes with the viewer's events
}

void PhotoViewer::waitForPrepared()
{
    m_pool.waitForDone();
    // Delivers the queued inserts that the finished tasks posted, so isPrepared reflects every
    // decode that has completed once this returns.
    QCoreApplication::sendPostedEvents(this);
}

QByteArray PhotoViewer::bytesOf(int row, QString* why) const
{
    // The photo's key is the tpid column of that row. An empty optional from the store means the
    // read failed, and the store's last error becomes the reason.
    const auto bytes = m_store.photo(m_photos->value(row, u"tpid"_s).toLongLong());
    if (!bytes && why)
        *why = m_store.lastError();
    return bytes.value_or(QByteArray());
}

PhotoViewer::Decoded PhotoViewer::decode(int row) const
{
    Decoded d;
    const QByteArray bytes = bytesOf(row, &d.why);
    // Decoding is attempted only when the read gave no reason. Otherwise the result keeps a null
    // image together with the store's error.
    if (d.why.isEmpty())
        d.image = decodeFitted(bytes, largestPicture(), true, &d.why);
    return d;
}

// The photos next to the current one, read now (a short read) and decoded on the
// viewer's thread; those further away are dropped.
void PhotoViewer::prepareNeighbours()
{
    if (!m_photos || !m_photos->isOpen() || m_photos->currentRow() < 0)
        return;
    const int row = m_photos->currentRow();
    // The keys of rows row-1 to row+1 that exist: at row 0 of three rows, only the keys of rows 0
    // and 1 are kept. Every other decoded photo is erased; erase returns the next iterator, so the
    // loop can go on.
    QSet<qint64> keep;
    for (int r = row - 1; r <= row + 1; ++r)
        if (r >= 0 && r < m_photos->rowCount())
            keep.insert(m_photos->value(r, u"tpid"_s).toLongLong());
    for (auto it = m_prepared.begin(); it != m_prepared.end();)
        it = keep.contains(it.key()) ? std::next(it) : m_prepared.erase(it);
    // Worked out here on the viewer's thread, because the task must not touch the widget to get
    // its screen.
    const QSize box = largestPicture();
    // The next row is queued first, so the single pool thread starts on the photo after the
    // current one.
    for (const int r : { row + 1, row - 1 }) {
        if (r < 0 || r >= m_photos->rowCount())
            continue;
        const qint64 key = m_photos->value(r, u"tpid"_s).toLongLong();
        if (m_prepared.contains(key) || m_preparing.contains(key))
            continue;
        QString why;
        // Only the decoding moves to the pool; the store is read on this thread, before the task
        // starts.
        const QByteArray bytes = bytesOf(r, &why);
        if (!why.isEmpty())
            continue; // tried again when it is shown
        m_preparing.insert(key);
        // The task keeps its own copies of the key, bytes and box. The result is queued to this
        // object, so m_preparing and m_prepared are changed only on the viewer's thread.
        m_pool.start([this, key, bytes, box] {
            Decoded d;
            d.image = decodeFitted(bytes, box, true, &d.why);
            QMetaObject::invokeMethod(
                this,
                [this, key, d] {
                    m_preparing.remove(key);
                    m_prepared.insert(key, d);
                },
                Qt::QueuedConnection);
        });
    }
}

int PhotoViewer::exec()
{
    // The first photo is set before the window is maximised and the modal loop starts.
    showCurrent();
    setWindowState(windowState() | Qt::WindowMaximized);
    return QDialog::exec();
}

QSize PhotoViewer::largestPicture() const
{
    const QScreen* s = screen();
    // When the dialog has no screen, a fixed 1920 by 1080 box is used.
    return s ? s->availableGeometry().size() : QSize(1920, 1080);
}

void PhotoViewer::showCurrent()
{
    QImage img;
    QString why;
    const bool hasPhoto = m_photos && m_photos->isOpen() && m_photos->currentRow() >= 0;
    // At its own size, or as large as the screen takes when it is larger.
    if (hasPhoto) {
        const qint64 key = m_photos->value(u"tpid"_s).toLongLong();
        auto it = m_prepared.constFind(key);
        // A key of 0 is never looked up or kept, so such a row is decoded again each time it is
        // shown. For example, after stepping from row 3 to row 4, row 4 was queued while row 3 was
        // shown and is found here.
        const Decoded d = key && it != m_prepared.cend() ? *it : decode(m_photos->currentRow());
        if (key)
            m_prepared.insert(key, d);
        img = d.image;
        why = d.why;
    }
    // Only a failed photo shows text and an arrow cursor. With no query, no open query or no
    // current row, an empty pixmap clears the label instead.
    if (img.isNull() && hasPhoto) {
        m_image->setText(why.isEmpty() ? u"无法显示这张图片"_s : u"无法显示这张图片\n%1"_s.arg(why));
        m_image->setCursor(Qt::ArrowCursor);
    } else {
        m_image->setPixmap(QPixmap::fromImage(img));
        m_image->setCursor(Qt::OpenHandCursor);
    }
    fitLabel();
    // A picture larger than the window opens on its middle.
    auto* h = m_scroll->horizontalScrollBar();
    auto* v = m_scroll->verticalScrollBar();
    // When the picture fits, minimum and maximum are both 0 and this leaves the bars at 0.
    h->setValue((h->minimum() + h->maximum()) / 2);
    v->setValue((v->minimum() + v->maximum()) / 2);
    if (hasPhoto)
        prepareNeighbours();
}

void PhotoViewer::fitLabel()
{
    const QSize picture = m_image->pixmap().size();
    // The label is at least the viewport's size, so its centred alignment puts a smaller picture
    // or an error text in the middle. A text has a null pixmap, so the label becomes exactly the
    // viewport's size.
    m_image->resize(picture.expandedTo(m_scroll->viewport()->size()));
}

void PhotoViewer::showPrevious()
{
    // At the first row the query does not move, but showCurrent still runs and shows the same
    // photo again.
    if (m_photos && m_photos->isOpen() && m_photos->currentRow() > 0)
        m_photos->prior();
    showCurrent();
}

void PhotoViewer::showNext()
{
    if (m_photos && m_photos->isOpen() && m_photos->currentRow() < m_photos->rowCount() - 1)
        m_photos->next();
    showCurrent();
}

// Global coordinates are used because the label itself moves while it scrolls, and local positions
// would shift under the cursor. Dragging 30 px to the right lowers the horizontal value by 30.
// Handled presses, moves and releases return true so they go no further.
bool PhotoViewer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_scroll->viewport())
            fitLabel();
        break;
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragFrom = me->globalPosition().toPoint();
            m_image->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const QPoint d = now - m_dragFrom;
            m_dragFrom = now;
            m_scroll->horizontalScrollBar()->setValue(m_scroll->horizontalScrollBar()->value() - d.x());
            m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() - d.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            m_image->setCursor(Qt::OpenHandCursor);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace cars
