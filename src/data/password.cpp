/*
 * Hashes and checks passwords with libsodium's Argon2id string API, starting the library once on
 * first use.
 */
#include "password.h"

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace data {
namespace {

// The function-local static runs sodium_init once, and every later call reuses its result; a
// failed start makes hashing return empty and hash checks return false.
bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QString hashPassword(const QString& password)
{
    if (!sodiumReady())
        return {};
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The output string carries the parameters and the salt, so verifying it needs nothing else.
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()),
            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(u"$argon2id$"_s);
}

bool passwordMatches(const QString& stored, const QString& typed)
{
    // Text without the Argon2id prefix is compared exactly, case included.
    if (!isPasswordHash(stored))
        return stored == typed;
    if (!sodiumReady())
        return false;
    const QByteArray h = stored.toLatin1();
    const QByteArray p = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), p.constData(), static_cast<unsigned long long>(p.size())) == 0;
}

} // namespace data
