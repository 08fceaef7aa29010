#include "carstatements.h"

#include "data/query.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kSelect = u"select * from cust_sp"_s;
const QString kOrder = u"order by 汽车状态 desc"_s;

// The lines, with `value` for every parameter they name.
bool install(data::Query& q, const QStringList& lines, const QString& value = {})
{
    q.setSql(lines);
    for (const auto& p : q.paramNames())
        q.setParam(p, value);
    return q.open();
}

} // namespace

bool installAllCars(data::Query& q)
{
    return install(q, { kSelect, kOrder });
}

bool installCarsOnSale(data::Query& q)
{
    return install(q, { kSelect, u"where (汽车状态 <>'已卖出')"_s, kOrder });
}

bool installSmartSearch(data::Query& q, const QString& text)
{
    return install(q,
        { kSelect,
            u"where (汽车状态 like :pattern) or (购车日期 like :pattern) or (卖出日期 like :pattern) or (名称 like :pattern) or (车主名称 like :pattern) or (车主手机 like :pattern) or (客户名称 like :pattern) or (客户手机 like :pattern)"_s,
            kOrder },
        u'%' + text.trimmed() + u'%');
}

bool installDetailSearch(data::Query& q, const QString& text)
{
    return install(q,
        { kSelect,
            u"where (购车日期 like :pattern) or (卖出日期 like :pattern) or (名称 like :pattern) or (车主名称 like :pattern) or (车主手机 like :pattern) or (客户名称 like :pattern) or (客户手机 like :pattern)"_s },
        u'%' + text.trimmed() + u'%');
}

bool installOneBrand(data::Query& q, const QString& brand)
{
    return install(q, { kSelect, u"where 客户名称=:brand"_s }, brand);
}

bool installBrandSearch(data::Query& q, const QString& brand)
{
    return install(q, { kSelect, u"where 客户名称 like :brand"_s }, brand);
}

bool reloadCars(data::Query& q)
{
    return q.reopen();
}

} // namespace cars
