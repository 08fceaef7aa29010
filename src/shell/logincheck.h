#pragma once
// The sign-in rule of the login window, apart from the window.
#include <QString>
#include <QVariant>

#include "data/userstore.h"

namespace shell {

using data::trimControls; // leading and trailing blanks and control characters removed

enum class LoginResult { EmptyUser, Wrong, Ok };

// `recordUser` / `recordPassword`: 用户 and 密码 of the current user record
// (the password Null, empty text, an Argon2id hash, or old plain text).
LoginResult checkLogin(
    const QString& typedUser, const QString& typedPassword, const QVariant& recordUser, const QVariant& recordPassword);

} // namespace shell
