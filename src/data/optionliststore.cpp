#include "optionliststore.h"

#include "engine.h"
#include "query.h"

using namespace Qt::StringLiterals;

namespace data {

QStringList OptionListStore::categoriesStatement()
{
    return { u"select * from zllb order by _rowkey"_s };
}

QStringList OptionListStore::entriesStatement()
{
    return { u"select * from zlmc where zid=:zid"_s, u"order by _rowkey"_s };
}

std::optional<QStringList> OptionListStore::names(const QString& category)
{
    Query q(&m_connection);
    const Engine& d = dialect();
    if (!select(q,
            { u"SELECT "_s + d.firstByKey(u"ZLMC.名称"_s, u"ZLMC._rowkey"_s)
                    + u" FROM zllb INNER JOIN ZLMC ON zllb.zid = ZLMC.ZID"_s,
                u"WHERE "_s + d.textEquals(u"zllb.资料类别"_s, u":category"_s),
                // Each name once (spellings differing in the case of ASCII letters are
                // one), spelt and placed as where it first stands in key order.
                u"group by "_s + d.groupKey(u"ZLMC.名称"_s) + u" order by min(ZLMC._rowkey)"_s },
            { { u"category"_s, category } }))
        return std::nullopt;
    QStringList names;
    for (int r = 0; r < q.rowCount(); ++r)
        names << q.value(r, 0).toString();
    return names;
}

} // namespace data
