#pragma once
// The user accounts of table usertable: name (用户), password (密码: Null, empty
// text, an Argon2id hash or old plain text), job (职务) and right (权限).
#include "store.h"

#include <QVector>
#include <optional>

namespace data {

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
};

} // namespace data
