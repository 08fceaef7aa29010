#pragma once
// Server failures in words a dealer can act on, as the file engine's messages are:
// what happened and what to do, in Chinese, the server's own text as a detail line.
// Every place where a PostgreSQL error becomes text for the user goes through here.
#include <QByteArray>
#include <QString>

namespace pg {

// What the program can do about a failure.
enum class ErrorKind {
    None,
    Locked, // another seat holds the rows: wait and try again
    Conflict, // another seat changed the same rows meanwhile: reload, then try again
    ReadOnly, // the server or this user may only read
    Full, // disk, memory or connections of the server are used up
    Gone, // no connection to the server (never made, lost, database missing)
    Rejected, // the values break a rule of the table (length, range, key)
    Other,
};

// `sqlState` is the five-character SQLSTATE of the failure.
ErrorKind errorKind(const QByteArray& sqlState);

// `where` is an optional line naming the server and database, placed between the
// sentence and the detail line.
QString serverMessage(const QByteArray& sqlState, const QString& serverText, const QString& where = {});

// A connection that could not be made; `needsPassword` when the server asked for a
// password that neither libpq's password file nor its environment gave.
QString connectMessage(const QString& libpqText, bool needsPassword, const QString& where = {});

// The sentence for a failure with the connection lost midway (no SQLSTATE comes).
QString lostMessage(const QString& libpqText, const QString& where = {});

} // namespace pg
