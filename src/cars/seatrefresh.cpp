/*
 * Turns change notes from other seats into a delayed refresh of a view over some tables. Each note
 * naming a followed table adds its keys to one gathering, or marks it whole, and starts the
 * single-shot timer once; when the timer fires while the user is busy it retries, and otherwise it
 * hands the gathering over as noted() for the length of the refresh call.
 */
#include "seatrefresh.h"

#include "data/connection.h"
#include "data/engine.h"

#include <QApplication>
#include <utility>

namespace cars {

SeatRefresh::SeatRefresh(data::Connection& connection, QStringList tables, std::function<bool()> busy,
    std::function<void()> refresh, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_busy(std::move(busy))
    , m_refresh(std::move(refresh))
{
    // Kept as UTF-8 bytes, the form the notes' concerns() check takes.
    for (const auto& t : tables)
        m_tables << t.toUtf8();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SeatRefresh::due);
    follow();
}

void SeatRefresh::follow()
{
    data::ChangeNotes* notes = m_connection.engine().changeNotes();
    // Nothing to redo when these notes are followed already and still alive.
    if (notes == m_notes.data() && m_notes)
        return;
    disconnect(m_following);
    m_notes = notes;
    if (notes)
        m_following = connect(notes, &data::ChangeNotes::rowsChanged, this, &SeatRefresh::take);
}

void SeatRefresh::take(const data::RowChanges& changes)
{
    if (!changes.otherSeat)
        return;
    for (const auto& t : m_tables)
        if (changes.concerns(t)) {
            // Past a few thousand keys reading everything is as quick as looking.
            if (changes.whole || m_gathered.keys.size() + changes.keys.size() > kMostKeys) {
                m_gathered.whole = true;
                m_gathered.keys.clear();
            } else if (!m_gathered.whole) {
                for (qint64 k : changes.keys)
                    m_gathered.keys.insert(k);
            }
            // One followed table named is enough; the others need no check.
            wait();
            return;
        }
}

void SeatRefresh::schedule()
{
    // What put the view behind is not known by its keys.
    m_gathered.whole = true;
    m_gathered.keys.clear();
    wait();
}

void SeatRefresh::wait()
{
    m_waiting = true;
    // A running timer is not restarted, so later notes do not push the refresh back past kGatherMs
    // from the first.
    if (!m_timer.isActive())
        m_timer.start(kGatherMs);
}

bool SeatRefresh::dialogOpen()
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void SeatRefresh::due()
{
    if (!m_waiting)
        return;
    if (dialogOpen() || (m_busy && m_busy())) {
        m_timer.start(kRetryMs);
        return;
    }
    m_waiting = false; // notes that come while it runs make another
    // The gathering is emptied as it is handed over, so notes from now on start a fresh one.
    m_shown = std::exchange(m_gathered, {});
    // Picks up an engine changed since the notes were last followed.
    follow();
    if (m_refresh)
        m_refresh();
    m_shown = {};
}

} // namespace cars
