#pragma once
// Engine failures in words a dealer can act on: what happened and what to do, in
// Chinese; the engine's own text follows only as a detail line. Every place where
// an SQLite result code becomes text for the user goes through here.
#include "engine.h"

#include <QString>

struct sqlite3;

namespace data {

// `code` is a primary or extended SQLite result code, `engineText` the engine's own
// message (may be empty). `where` is an optional line naming the file concerned,
// such as "数据库文件：…", placed between the sentence and the detail line.
QString engineMessage(int code, const QString& engineText, const QString& where = {});
// What the program can do about an SQLite result code.
ErrorKind engineErrorKind(int code);

// The handle's last failure (extended code and message).
QString engineMessage(sqlite3* db, const QString& where = {});

// A rule of a table that a value broke, in the engine's own terms on either engine.
enum class BrokenRule {
    Range, // a text longer than its column, a value out of its range
    Unique, // a key that another row has
    Required, // a value that must be there
    Other,
    TooBig, // a value larger than the engine handles
};
// The file engine's sentence for a broken rule: one wording for both engines.
QString brokenRuleMessage(BrokenRule rule);

// The one sentence for a database that cannot be written: shown once at start and
// for every save refused afterwards. `file` names the database when known.
QString readOnlyMessage(const QString& file = {});

// The detail line that carries the engine's own text.
QString detailLine(const QString& engineText);

} // namespace data
