/*
 * Turns the steps of a copy into a QProgressBar and a status message, and builds the panel that
 * the copy windows share. begin() sets the bar's range from the byte count, and step() moves it by
 * one. At most about every 25 ms, step() lets pending paint and timer events run through paint().
 * finish() or clear() then leaves the bar full or empty. CopyWindowFrame::make() creates the
 * widgets as children of the window and stacks the panel over the status bar, leaving the rows for
 * the window to lay out.
 */
#include "copyprogressbar.h"

#include "pathedit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

// Neither pointer is owned, and status may be null; every method checks it before use. The timer
// starts here so that the elapsed() in step() reads a running timer even before any paint.
CopyProgressBar::CopyProgressBar(QProgressBar* bar, QStatusBar* status)
    : m_bar(bar)
    , m_status(status)
{
    m_sincePaint.start();
}

void CopyProgressBar::begin(const QString& what, qint64 bytes)
{
    // With a known size the bar runs from 0 to progressMaximum(bytes) and step() moves it one at a
    // time. Zero or negative bytes gives the busy range 0..0.
    if (bytes > 0) {
        m_bar->setRange(0, progressMaximum(bytes));
        m_bar->setValue(0);
    } else {
        m_bar->setRange(0, 0); // a check of unknown length: the bar runs to and fro
    }
    if (m_status)
        m_status->showMessage(what);
    paint();
}

void CopyProgressBar::step()
{
    // A busy bar (maximum 0) is not advanced. On a counted bar the value stops at the maximum, so
    // extra steps leave it full rather than out of range.
    if (m_bar->maximum() > 0)
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    // About 40 times a second is enough for the eye and costs the copy nothing.
    if (m_sincePaint.elapsed() >= 25)
        paint();
}

void CopyProgressBar::finish()
{
    // A busy bar gets range 0..1 here, so it stops moving and shows full; a counted bar keeps its
    // maximum, e.g. 500 stays 0..500 with value 500.
    m_bar->setRange(0, std::max(m_bar->maximum(), 1));
    m_bar->setValue(m_bar->maximum());
    if (m_status)
        m_status->clearMessage();
}

void CopyProgressBar::clear()
{
    // Back to the idle 0..100 range that make() gives a new bar.
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    if (m_status)
        m_status->clearMessage();
}

void CopyProgressBar::paint()
{
    // Paint and timers only: a click or a key waits until the copy is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Restarting here means step() paints again only 25 ms after this paint, whichever method
    // called it.
    m_sincePaint.restart();
}

// Every widget gets the panel or the window as parent, so the window owns them. The two row
// layouts are returned without a parent, for the window to add to its panel's layout.
CopyWindowFrame CopyWindowFrame::make(QWidget* window, const Names& names)
{
    CopyWindowFrame f;
    f.panel = new QFrame(window);
    f.panel->setFrameShape(QFrame::Panel);
    f.panel->setFrameShadow(QFrame::Sunken);

    f.pathEdit = new PathEdit(f.panel);
    f.pathEdit->setObjectName(names.path);
    f.pathEdit->setFixedWidth(names.pathWidth);
    f.chooseButton = new QToolButton(f.panel);
    f.chooseButton->setObjectName(u"chooseButton"_s);
    f.chooseButton->setIcon(window->style()->standardIcon(names.chooseIcon));
    f.chooseButton->setToolTip(names.chooseTip);
    f.chooseButton->setAutoRaise(true);
    f.chooseButton->setCursor(Qt::PointingHandCursor);
    f.pathRow = new QHBoxLayout;
    f.pathRow->setSpacing(2);
    f.pathRow->addWidget(f.pathEdit);
    f.pathRow->addWidget(f.chooseButton);
    f.pathRow->addStretch(1);

    // Both buttons share one fixed 90×27 size. They are not auto-default, so focus on one does not
    // make it the default button.
    const auto button = [&f](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, f.panel);
        b->setObjectName(name);
        b->setFixedSize(90, 27);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        return b;
    };
    f.actionButton = button(names.action, names.actionName);
    f.closeButton = button(u"关闭 Esc"_s, u"closeButton"_s);
    f.buttonRow = new QHBoxLayout;
    f.buttonRow->addStretch(1);
    f.buttonRow->addWidget(f.actionButton);
    f.buttonRow->addSpacing(30);
    f.buttonRow->addWidget(f.closeButton);
    f.buttonRow->addStretch(1);

    f.progressBar = new QProgressBar(f.panel);
    f.progressBar->setObjectName(u"progressBar"_s);
    f.progressBar->setFixedWidth(names.barWidth);
    f.progressBar->setTextVisible(false);
    f.progressBar->setRange(0, 100);
    f.progressBar->setValue(0);

    f.statusBar = new QStatusBar(window);
    f.statusBar->setObjectName(u"statusBar"_s);
    f.statusBar->setSizeGripEnabled(false);
    // This sets the window's outer layout, so the window must not already have one. The panel
    // takes all spare height (stretch 1), with the status bar below it.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(f.panel, 1);
    outer->addWidget(f.statusBar);
    return f;
}

void CopyWindowFrame::setBusy(bool busy) const
{
    // Only these three buttons are switched; the path box stays enabled and is read-only anyway.
    for (QWidget* w : std::initializer_list<QWidget*> { actionButton, closeButton, chooseButton })
        w->setEnabled(!busy);
}

} // namespace admin
