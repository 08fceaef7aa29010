/*
 * Shows one car photo at full size in a scroll area and steps through the rows of a shared photo
 * query. exec() and the buttons call showCurrent, which decodes the current row's 图片 column and
 * centres the view on the picture. The event filter resizes the label when the viewport changes
 * and drags the picture by moving the scroll bars. m_photos is a QPointer, so a query destroyed
 * first leaves the viewer showing nothing.
 */
#include "ltp.h"

#include "data/query.h"
#include "photos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {

TLTPForm::TLTPForm(data::Query* photos, QWidget* parent)
    : QDialog(parent)
    , m_photos(photos)
{
    setObjectName(u"LTPForm"_s);
    setWindowTitle(u"查看图片"_s);
    setModal(true);

    SpeedButton1 = new QPushButton(u"上一张&P"_s, this);
    SpeedButton2 = new QPushButton(u"下一张&N"_s, this);
    SpeedButton3 = new QPushButton(u"关闭&X"_s, this);
    for (auto* b : { SpeedButton1, SpeedButton2, SpeedButton3 }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    auto* bar = new QHBoxLayout;
    bar->addWidget(SpeedButton1);
    bar->addWidget(SpeedButton2);
    bar->addWidget(SpeedButton3);
    bar->addStretch(1);

    m_image = new QLabel;
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setAccessibleName(u"图片"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_image);
    m_scroll->setWidgetResizable(false); // sized by fitLabel(): the picture, or the window when smaller
    m_scroll->setAlignment(Qt::AlignCenter);
    // The viewport is filtered for its resizes and the label for the mouse, so both are watched.
    m_scroll->viewport()->installEventFilter(this);
    m_image->installEventFilter(this);
    m_image->setCursor(Qt::OpenHandCursor);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_scroll, 1);

    connect(SpeedButton1, &QPushButton::clicked, this, &TLTPForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TLTPForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &QDialog::accept);
    // The viewer also follows moves made elsewhere, such as in the photo strip; with a null query
    // it only reacts to its buttons.
    if (photos) {
        connect(photos, &data::Query::currentChanged, this, [this] {
            // Hidden viewers skip the decode; exec() shows the current photo anyway.
            if (isVisible())
                showCurrent();
        });
        connect(photos, &data::Query::reset, this, [this] {
            if (isVisible())
                showCurrent();
        });
    }
    resize(1000, 700);
}

int TLTPForm::exec()
{
    showCurrent();
    setWindowState(windowState() | Qt::WindowMaximized);
    return QDialog::exec();
}

void TLTPForm::showCurrent()
{
    QImage img;
    // With no current row the image stays null and the label is blank.
    if (m_photos && m_photos->isOpen() && m_photos->currentRow() >= 0)
        img = decodeFull(m_photos->value(u"图片"_s).toByteArray());
    // At its own size; content that is no picture shows nothing.
    m_image->setPixmap(QPixmap::fromImage(img));
    fitLabel();
    // A picture larger than the window opens on its middle.
    auto* h = m_scroll->horizontalScrollBar();
    auto* v = m_scroll->verticalScrollBar();
    // Each bar goes to the middle of its range, so a range of 0 to 600 gives 300.
    h->setValue((h->minimum() + h->maximum()) / 2);
    v->setValue((v->minimum() + v->maximum()) / 2);
}

void TLTPForm::fitLabel()
{
    const QSize picture = m_image->pixmap().size();
    // The label is at least as large as the viewport, so a small picture is centred. For example,
    // a 400×300 picture in a 900×600 viewport gets a 900×600 label.
    m_image->resize(picture.expandedTo(m_scroll->viewport()->size()));
}

void TLTPForm::SpeedButton1Click()
{
    if (m_photos && m_photos->isOpen() && m_photos->currentRow() > 0)
        m_photos->prior();
    showCurrent();
}

void TLTPForm::SpeedButton2Click()
{
    // With no rows, currentRow is -1 and rowCount - 1 is -1, so nothing moves.
    if (m_photos && m_photos->isOpen() && m_photos->currentRow() < m_photos->rowCount() - 1)
        m_photos->next();
    showCurrent();
}

bool TLTPForm::eventFilter(QObject* watched, QEvent* event)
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
            // The press is consumed so the drag starts here and the label gets no click.
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            // The change is measured from the last move, not from the press, and m_dragFrom moves
            // on each time.
            const QPoint d = now - m_dragFrom;
            m_dragFrom = now;
            // The bars move against the mouse, so the picture follows the hand; the scroll bars
            // clamp values outside their range.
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
