#pragma once
// Passwords are kept as Argon2id hashes (libsodium); a stored text that is no hash
// comes from a file of an older version and is compared as plain text.
#include <QString>

namespace data {

// Hash of `password` in libsodium's string form ("$argon2id$..."); empty on failure.
QString hashPassword(const QString& password);
bool isPasswordHash(const QString& stored);
// True when `typed` is the password that `stored` (hash or old plain text) stands for.
bool passwordMatches(const QString& stored, const QString& typed);

} // namespace data
