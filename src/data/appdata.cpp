/*
 * Owns the one connection, the shared car list and every store, and opens or switches what they
 * read. It keeps the signed-in account. reopenDatabase closes every open dataset around a step,
 * and restoreFrom uses that for a restore.
 */
#include "appdata.h"

#include <QPointer>

namespace data {

// Example: a folder given as "C:/data" is kept as "C:/data/". m_connection is declared before the
// car list and the stores, so it already exists when they are handed it.
AppData::AppData(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_programFolder(folder.endsWith(u'/') ? folder : folder + u'/')
    , m_cars(&m_connection)
    , m_users(m_connection)
    , m_settings(m_connection)
    , m_brands(m_connection)
    , m_optionLists(m_connection)
    , m_photos(m_connection)
    , m_backupRecord(m_connection)
{
}

Connection::Result AppData::openDatabase()
{
    const auto result = m_connection.open(m_programFolder);
    // A failure leaves them for the next start; a read-only file cannot take them.
    if (result == Connection::Result::Opened && !m_connection.isReadOnly())
        m_users.hashClearPasswords();
    return result;
}

void AppData::useServer(std::unique_ptr<Engine> server)
{
    // The file in use is closed before the server engine takes its place.
    m_connection.close();
    m_connection.useEngine(std::move(server));
    m_onServer = true;
    m_users.hashClearPasswords(); // a failure leaves them for the next start
}

bool AppData::reopenDatabase(QString* error, const std::function<bool(QString*)>& whileClosed)
{
    // Masters were made before their details: reopened in that order, a detail
    // reads its master's new current row.
    QList<QPointer<Query>> wereOpen;
    for (Query* q : m_connection.queries())
        if (q->isOpen())
            wereOpen << q;
    for (auto& q : wereOpen)
        q->close();
    // On a server the engine stays open and is taken as opened.
    if (!m_onServer)
        m_connection.close();
    QString why;
    const bool stepDone = !whileClosed || whileClosed(&why);
    const auto result = m_onServer ? Connection::Result::Opened : m_connection.open(m_programFolder);
    // When the file cannot open again the datasets stay closed and the error is the connection's,
    // even if the step also failed.
    if (result != Connection::Result::Opened && result != Connection::Result::Created) {
        if (error)
            *error = m_connection.lastError();
        return false;
    }
    if (!m_connection.isReadOnly())
        m_users.hashClearPasswords(); // a restored copy of an older file may have some
    bool ok = stepDone;
    // A failed step keeps its reason ahead of any dataset that fails to reopen.
    if (!stepDone && error)
        *error = why;
    for (auto& q : wereOpen)
        if (q && !q->isOpen() && !q->open()) {
            if (ok && error)
                *error = q->lastError();
            ok = false;
        }
    return ok;
}

bool AppData::restoreFrom(const QString& file, const QString& safetyCopy, CopyProgress* progress, QString* error)
{
    // Read before the restore, since the restored file brings its own bktime; it is put back only
    // when the restore succeeds.
    const auto record = m_backupRecord.last();
    const auto reopen = [this](QString* why, const std::function<bool(QString*)>& whileClosed) {
        return reopenDatabase(why, whileClosed);
    };
    if (!m_connection.restoreFrom(file, safetyCopy, progress, reopen, error))
        return false;
    m_backupRecord.put(record); // the restored data is in use either way
    return true;
}

bool AppData::storePendingEdits(QString* error)
{
    for (Query* q : m_connection.queries())
        if (q->isOpen() && q->isEditing() && !q->post()) {
            if (error)
                *error = q->lastError();
            return false;
        }
    return true;
}

void AppData::cancelPendingEdits()
{
    for (Query* q : m_connection.queries())
        if (q->isEditing())
            q->cancel();
}

void AppData::signIn(qint64 userKey)
{
    m_signedInUser = userKey;
    m_signedIn = true;
}

QString AppData::signedInRight()
{
    // Empty when nobody signed in, the key is 0 or the connection is closed.
    if (!m_signedIn || m_signedInUser == 0 || !m_connection.isOpen())
        return {};
    const auto user = m_users.byKey(m_signedInUser);
    return user ? user->right : QString();
}

} // namespace data
