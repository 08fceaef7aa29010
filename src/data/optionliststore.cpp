#include "optionliststore.h"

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
    if (!select(q,
            { u"SELECT ZLMC.名称 FROM zllb INNER JOIN ZLMC ON zllb.zid = ZLMC.ZID WHERE (((zllb.资料类别)=:category))"_s,
                // Each name once, where it first stands in key order.
                u"group by ZLMC.名称 order by min(ZLMC._rowkey)"_s },
            { { u"category"_s, category } }))
        return std::nullopt;
    QStringList names;
    for (int r = 0; r < q.rowCount(); ++r)
        names << q.value(r, 0).toString();
    return names;
}

} // namespace data
