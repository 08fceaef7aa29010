#include "userstore.h"

#include "query.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

const QString kColumns = u"select _rowkey, 用户, 密码, 权限 from usertable"_s;

UserRecord recordAt(const Query& q, int row)
{
    return { q.value(row, 0).toLongLong(), q.value(row, 1).toString(), q.value(row, 2), q.value(row, 3).toString() };
}

} // namespace

std::optional<QVector<UserRecord>> UserStore::all()
{
    Query q(&m_connection);
    if (!select(q, { kColumns, u"order by _rowkey"_s }))
        return std::nullopt;
    QVector<UserRecord> users;
    for (int r = 0; r < q.rowCount(); ++r)
        users << recordAt(q, r);
    return users;
}

std::optional<UserRecord> UserStore::find(const QString& name)
{
    Query q(&m_connection);
    if (!select(q, { kColumns, u"where 用户 = :name"_s, u"order by _rowkey"_s }, { { u"name"_s, name } }))
        return std::nullopt;
    // The column compares without case; the name chosen is taken exactly.
    for (int r = 0; r < q.rowCount(); ++r)
        if (q.value(r, 1).toString() == name)
            return recordAt(q, r);
    return std::nullopt;
}

std::optional<UserRecord> UserStore::byKey(qint64 key)
{
    Query q(&m_connection);
    if (!select(q, { kColumns, u"where _rowkey = :key"_s }, { { u"key"_s, key } }) || q.isEmpty())
        return std::nullopt;
    return recordAt(q, 0);
}

bool UserStore::setPassword(qint64 key, const QVariant& stored)
{
    return run({ u"update usertable set 密码 = :password"_s, u"where _rowkey = :key"_s },
        { { u"password"_s, stored }, { u"key"_s, key } });
}

} // namespace data
