#include "carstatements.h"

#include "data/query.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kSelect = u"select * from cust_sp"_s;
const QString kOrder = u"order by 汽车状态 desc"_s;

bool install(data::Query& q, const QStringList& lines, const QStringList& params, const QString& value)
{
    q.setSql(lines);
    for (const auto& p : params)
        q.setParam(p, value);
    return q.open();
}

} // namespace

bool installAllCars(data::Query& q) { return install(q, { kSelect, kOrder }, {}, {}); }

bool installCarsOnSale(data::Query& q)
{
    return install(q, { kSelect, u"where (汽车状态 <>'已卖出')"_s, kOrder }, {}, {});
}

bool installSmartSearch(data::Query& q, const QString& text)
{
    return install(q,
        { kSelect,
            u"where (汽车状态 like :qczt) or (购车日期 like :grq) or (卖出日期 like :mrq) or (名称 like :qcmc) or (车主名称 like :czmc) or (车主手机 like :czsj) or (客户名称 like :khmc) or (客户手机 like :khsj)"_s,
            kOrder },
        { u"qczt"_s, u"grq"_s, u"qcmc"_s, u"mrq"_s, u"czmc"_s, u"czsj"_s, u"khmc"_s, u"khsj"_s },
        u'%' + text.trimmed() + u'%');
}

bool installDetailSearch(data::Query& q, const QString& text)
{
    return install(q,
        { kSelect,
            u"where (购车日期 like :grq) or (卖出日期 like :mrq) or (名称 like :qcmc) or (车主名称 like :czmc) or (车主手机 like :czsj) or (客户名称 like :khmc) or (客户手机 like :khsj)"_s },
        { u"grq"_s, u"qcmc"_s, u"mrq"_s, u"czmc"_s, u"czsj"_s, u"khmc"_s, u"khsj"_s }, u'%' + text.trimmed() + u'%');
}

bool installOneBrand(data::Query& q, const QString& brand)
{
    return install(q, { kSelect, u"where 客户名称=:qdkh"_s }, { u"qdkh"_s }, brand);
}

bool installBrandSearch(data::Query& q, const QString& brand)
{
    return install(q, { kSelect, u"where 客户名称 like :qdkh"_s }, { u"qdkh"_s }, brand);
}

bool reloadCars(data::Query& q) { return q.reopen(); }

} // namespace cars
