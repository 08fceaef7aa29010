/*
 * A read-only line edit that paints a middle-elided path until the user enters it. m_whole records
 * whether the user is in the box. Focus by mouse, Tab, Backtab or shortcut sets it, and so does
 * any click or key. Losing focus clears it, except when the focus goes to another window or a
 * popup. paintEvent() compares shownText() with text() and draws the elided text itself only when
 * they differ.
 */
#include "pathedit.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace admin {
namespace {

// QLineEdit keeps this much room between its frame and the text.
constexpr int kTextMargin = 2;

} // namespace

PathEdit::PathEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    // The tooltip follows each text change, so hovering shows the whole path.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QRect PathEdit::textRect() const
{
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    const QMargins m = textMargins();
    // The style's text area less the text margins and a 2-pixel inner margin on each side, so
    // elision fits the width the base class draws in.
    return r.adjusted(m.left() + kTextMargin, m.top(), -m.right() - kTextMargin, -m.bottom());
}

QString PathEdit::shownText() const
{
    if (m_whole)
        return text();
    // ElideMiddle keeps both ends of the path and puts "…" between them, cut to fit the text
    // width.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect().width());
}

void PathEdit::focusInEvent(QFocusEvent* e)
{
    switch (e->reason()) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_whole = true;
        break;
    // Other reasons, such as the focus a window gives on opening, leave the path elided.
    default:
        break;
    }
    QLineEdit::focusInEvent(e);
    update();
}

void PathEdit::focusOutEvent(QFocusEvent* e)
{
    // Another window or a menu in front: the user comes back to the box as it was.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        m_whole = false;
    QLineEdit::focusOutEvent(e);
    update();
}

void PathEdit::mousePressEvent(QMouseEvent* e)
{
    if (!m_whole) {
        m_whole = true;
        update();
    }
    QLineEdit::mousePressEvent(e);
}

void PathEdit::keyPressEvent(QKeyEvent* e)
{
    if (!m_whole) {
        m_whole = true;
        update();
    }
    QLineEdit::keyPressEvent(e);
}

void PathEdit::paintEvent(QPaintEvent* e)
{
    const QString shown = shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(e);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    // Only the frame is drawn, then the elided text in the palette's text colour. The base paint
    // is skipped, so its unelided text does not show underneath.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace admin
