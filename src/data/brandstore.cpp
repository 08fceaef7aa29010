#include "brandstore.h"

#include "engine.h"
#include "query.h"
#include "transaction.h"

using namespace Qt::StringLiterals;

namespace data {

std::optional<QVector<BrandRow>> BrandStore::all()
{
    Query q(&m_connection);
    if (!select(q, { u"select psid, FatherId, 客户名称 from cust"_s, u"order by psid"_s }))
        return std::nullopt;
    QVector<BrandRow> rows;
    rows.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        rows.append({ q.value(r, 0).toLongLong(), q.value(r, 1), q.value(r, 2).toString() });
    return rows;
}

std::optional<qint64> BrandStore::add(qint64 parentId, const QString& name)
{
    qint64 key = 0;
    if (!run({ u"insert into cust (FatherId, 客户名称)"_s, u"values (:parentId, :name)"_s,
                 dialect().insertReturningKey(u"cust"_s) },
            { { u"parentId"_s, parentId }, { u"name"_s, name } }, &key))
        return std::nullopt;
    return key;
}

bool BrandStore::rename(qint64 key, const QString& oldName, const QString& newName)
{
    Transaction tx(m_connection);
    if (!tx.isActive())
        return fail(tx.lastError());
    // Only over the name read: a brand another seat renamed meanwhile would carry
    // the wrong cars along. A brand without a name was read as empty text.
    Query q(&m_connection);
    q.setSql({ u"update cust set 客户名称=:name"_s, u"where psid=:brandId and coalesce(客户名称, '')=:oldName"_s });
    q.setParam(u"name"_s, newName);
    q.setParam(u"brandId"_s, key);
    q.setParam(u"oldName"_s, oldName);
    if (!q.execute())
        return fail(q.lastError());
    if (q.rowsAffected() == 0) {
        Query gone(&m_connection);
        if (!select(gone, { u"select psid from cust"_s, u"where psid=:brandId"_s }, { { u"brandId"_s, key } }))
            return false;
        return fail(gone.isEmpty() ? u"这个汽车类别已经不在数据库里了（可能已被删除），没有改名。"_s
                                   : u"该资料已被其他用户修改，请刷新后再改。"_s);
    }
    // Every car of the brand in either case of ASCII letters, as the brand tree and
    // the car list match them.
    if (!run({ u"update cust_sp set 客户名称=:name"_s,
                 u"where "_s + dialect().textEquals(u"客户名称"_s, u":oldName"_s) },
            { { u"name"_s, newName }, { u"oldName"_s, oldName } }))
        return false;
    return tx.commit() || fail(tx.lastError());
}

std::optional<bool> BrandStore::hasChildren(qint64 key)
{
    Query q(&m_connection);
    if (!select(q, { u"select psid from cust"_s, u"where fatherid=:brandId"_s }, { { u"brandId"_s, key } }))
        return std::nullopt;
    return !q.isEmpty();
}

std::optional<bool> BrandStore::hasCars(const QString& name)
{
    Query q(&m_connection);
    if (!select(q, { u"select id from cust_sp"_s, u"where "_s + dialect().textEquals(u"客户名称"_s, u":name"_s) },
            { { u"name"_s, name } }))
        return std::nullopt;
    return !q.isEmpty();
}

bool BrandStore::remove(qint64 key)
{
    return run({ u"delete from cust"_s, u"where PsId=:brandId"_s }, { { u"brandId"_s, key } });
}

bool BrandStore::move(qint64 key, qint64 newParent)
{
    return run({ u"update cust set FatherId=:parentId"_s, u"where psid=:brandId"_s },
        { { u"parentId"_s, newParent }, { u"brandId"_s, key } });
}

std::optional<QString> BrandStore::firstContaining(const QString& text)
{
    Query q(&m_connection);
    if (!select(q,
            { u"select 客户名称 from cust"_s, u"where ("_s + dialect().likeNoCase(u"客户名称"_s, u":name"_s) + u") "_s,
                u"order by psid"_s },
            { { u"name"_s, QString(u'%' + text.trimmed() + u'%') } }))
        return std::nullopt;
    return q.isEmpty() ? QString() : q.value(0, 0).toString();
}

std::optional<QStringList> BrandStore::names()
{
    Query q(&m_connection);
    // Each name once (two spellings differing in the case of ASCII letters are one
    // name), spelt and placed as where it first stands in key order.
    const Engine& d = dialect();
    if (!select(q,
            { u"SELECT "_s + d.firstByKey(u"客户名称"_s, u"psid"_s) + u" FROM cust"_s,
                u"group by "_s + d.groupKey(u"客户名称"_s) + u" order by min(psid)"_s }))
        return std::nullopt;
    QStringList names;
    for (int r = 0; r < q.rowCount(); ++r)
        names << q.value(r, 0).toString();
    return names;
}

} // namespace data
