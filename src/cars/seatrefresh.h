#pragma once
// Keeps a view over some tables current while other seats of a server write them:
// their change notes (data::Engine::changeNotes) start a short timer, so that a
// burst of notes makes one refresh, and the refresh waits while the user is busy
// (an edit, a dialog, a drag) and is tried again until they are done. The seat's
// own writes, and a single-seat file, refresh nothing here: the view made them.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace data {
class Connection;
class ChangeNotes;
struct RowChanges;
} // namespace data

namespace cars {

class SeatRefresh : public QObject {
    Q_OBJECT
public:
    // Notes gathered this long make one refresh; a busy user is asked again this often.
    static constexpr int kGatherMs = 250;
    static constexpr int kRetryMs = 300;
    // More keys than this gathered count as the whole table.
    static constexpr int kMostKeys = 2000;

    // `busy` says whether the view's user is in the middle of something; a modal
    // dialog or an open pop-up anywhere counts as busy too. `refresh` runs when
    // notes came and the user is not.
    SeatRefresh(data::Connection& connection, QStringList tables, std::function<bool()> busy,
        std::function<void()> refresh, QObject* parent);

    // Follows the notes of the engine the connection uses now (after it changed).
    void follow();
    // A refresh is due: notes came that it has not yet shown.
    bool isWaiting() const { return m_waiting; }
    // A refresh as if notes had come (the view knows it is behind).
    void schedule();

    // A modal dialog or a pop-up (menu, list of a box) is open.
    static bool dialogOpen();

    // The rows the notes of this refresh named (valid while `refresh` runs): the keys
    // of the followed tables, or `whole` when any row may have changed. A view over
    // one table reads only what concerns it.
    struct Noted {
        QSet<qint64> keys;
        bool whole = false;
    };
    const Noted& noted() const { return m_shown; }

private:
    void take(const data::RowChanges& changes);
    void wait(); // the refresh is due once the notes are gathered
    void due();

    data::Connection& m_connection;
    QList<QByteArray> m_tables;
    std::function<bool()> m_busy;
    std::function<void()> m_refresh;
    QPointer<data::ChangeNotes> m_notes;
    QMetaObject::Connection m_following;
    QTimer m_timer;
    bool m_waiting = false;
    Noted m_gathered; // since the last refresh
    Noted m_shown; // what the refresh running now shows
};

} // namespace cars
