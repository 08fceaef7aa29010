#include "copyprogressbar.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QStatusBar>

namespace admin {

CopyProgressBar::CopyProgressBar(QProgressBar* bar, QStatusBar* status)
    : m_bar(bar)
    , m_status(status)
{
    m_sincePaint.start();
}

void CopyProgressBar::begin(const QString& what, qint64 bytes)
{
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
    if (m_bar->maximum() > 0)
        m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    // About 40 times a second is enough for the eye and costs the copy nothing.
    if (m_sincePaint.elapsed() >= 25)
        paint();
}

void CopyProgressBar::finish()
{
    m_bar->setRange(0, std::max(m_bar->maximum(), 1));
    m_bar->setValue(m_bar->maximum());
    if (m_status)
        m_status->clearMessage();
}

void CopyProgressBar::paint()
{
    // Paint and timers only: a click or a key waits until the copy is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.restart();
}

} // namespace admin
