#pragma once
// The user accounts of table usertable: name (用户), password (密码: Null, empty
// text, an Argon2id hash or old plain text), job (职务) and right (权限).
#include "store.h"

#include <QVector>
#include <optional>

namespace data {

// Leading and trailing blanks and control characters removed.
QString trimControls(const QString& s);
// Two user names stand for the same account at sign-in: compared without leading and
// trailing blanks and control characters, only the letters a to z without case.
bool sameUserName(const QString& a, const QString& b);

struct UserRecord {
    qint64 key = 0; // the row's key
    QString name;
    QVariant password;
    QString right;
};

class UserStore : public Store {
public:
    using Store::Store;

    // Every account, in the order the table holds them.
    std::optional<QVector<UserRecord>> all();
    // The first account of exactly that name; nothing when there is none (or on an
    // error: lastError() then tells).
    std::optional<UserRecord> find(const QString& name);
    std::optional<UserRecord> byKey(qint64 key);
    bool setPassword(qint64 key, const QVariant& stored);

    // The accounts as the accounts window lists them: by name, then by right.
    QStringList accountsStatement() const;
    // How many accounts have the right "管理", leaving out the one with `exceptKey`.
    std::optional<int> adminCount(qint64 exceptKey = 0);
    // Replaces every password still kept in plain text (files of older versions) by
    // its hash, as the sign-in compares it; how many were replaced.
    std::optional<int> hashClearPasswords();
};

} // namespace data
