#include "logincheck.h"

#include "password.h"

namespace shell {
namespace {

// Only the letters a to z change case, as the original comparison did.
QString upperAscii(QString s)
{
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return s;
}

} // namespace

QString trimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

LoginResult checkLogin(
    const QString& typedUser, const QString& typedPassword, const QVariant& recordUser, const QVariant& recordPassword)
{
    if (typedUser.isEmpty())
        return LoginResult::EmptyUser;
    if (recordPassword.isNull() || !recordPassword.isValid())
        return typedPassword.isEmpty() ? LoginResult::Ok : LoginResult::Wrong;
    const bool sameUser = upperAscii(trimControls(recordUser.toString())) == upperAscii(trimControls(typedUser));
    if (!sameUser)
        return LoginResult::Wrong;
    const QString stored = recordPassword.toString();
    const QString typed = trimControls(typedPassword);
    const bool ok = isPasswordHash(stored) ? passwordMatches(stored, typed) : trimControls(stored) == typed;
    return ok ? LoginResult::Ok : LoginResult::Wrong;
}

} // namespace shell
