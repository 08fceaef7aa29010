/*
 * Decides a sign-in in fixed order: an empty typed name first, then a Null or invalid stored
 * password (accepting only an empty typed password), then the names via sameUserName, then the
 * password against a hash or, for plain text, trimmed equality.
 */
#include "logincheck.h"

#include "data/password.h"
#include "data/userstore.h"

namespace shell {

using data::trimControls;

LoginResult checkLogin(
    const QString& typedUser, const QString& typedPassword, const QVariant& recordUser, const QVariant& recordPassword)
{
    if (typedUser.isEmpty())
        return LoginResult::EmptyUser;
    if (recordPassword.isNull() || !recordPassword.isValid())
        return typedPassword.isEmpty() ? LoginResult::Ok : LoginResult::Wrong;
    if (!data::sameUserName(recordUser.toString(), typedUser))
        return LoginResult::Wrong;
    const QString stored = recordPassword.toString();
    const QString typed = trimControls(typedPassword);
    const bool ok = data::isPasswordHash(stored) ? data::passwordMatches(stored, typed) : trimControls(stored) == typed;
    return ok ? LoginResult::Ok : LoginResult::Wrong;
}

} // namespace shell
