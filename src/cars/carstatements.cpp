#include "carstatements.h"

using namespace Qt::StringLiterals;
using Test = data::HeldRows::Test;

namespace cars {
namespace {

const QString kSelect = u"select * from cust_sp"_s;
const QString kOrder = u"order by 汽车状态 desc"_s;

// Positions in heldTexts().
enum Text { Status, Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile };

CarSelection make(QStringList lines, Test test, QString value, QVector<int> columns, bool ordered)
{
    return { std::move(lines), value, { test, value.toUtf8(), std::move(columns), !ordered } };
}

QString pattern(const QString& text)
{
    return u'%' + text.trimmed() + u'%';
}

} // namespace

QStringList heldTexts()
{
    return { u"汽车状态"_s, u"购车日期"_s, u"卖出日期"_s, u"名称"_s, u"车主名称"_s, u"车主手机"_s, u"客户名称"_s,
        u"客户手机"_s };
}

QStringList heldOthers()
{
    return { u"汽车备注"_s, u"客户名称1"_s, u"客户备注"_s, u"id"_s };
}

CarSelection allCars()
{
    return make({ kSelect, kOrder }, Test::Every, {}, {}, true);
}

CarSelection carsOnSale()
{
    CarSelection s
        = make({ kSelect, u"where (汽车状态 <>'已卖出')"_s, kOrder }, Test::NotEqual, u"已卖出"_s, { Status }, true);
    s.value.clear(); // the word is in the statement's text, not a parameter
    return s;
}

CarSelection smartSearch(const QString& text)
{
    return make(
        { kSelect,
            u"where (汽车状态 like :pattern) or (购车日期 like :pattern) or (卖出日期 like :pattern) or (名称 like :pattern) or (车主名称 like :pattern) or (车主手机 like :pattern) or (客户名称 like :pattern) or (客户手机 like :pattern)"_s,
            kOrder },
        Test::Like, pattern(text), { Status, Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile }, true);
}

CarSelection detailSearch(const QString& text)
{
    return make(
        { kSelect,
            u"where (购车日期 like :pattern) or (卖出日期 like :pattern) or (名称 like :pattern) or (车主名称 like :pattern) or (车主手机 like :pattern) or (客户名称 like :pattern) or (客户手机 like :pattern)"_s },
        Test::Like, pattern(text), { Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile }, false);
}

CarSelection oneBrand(const QString& brand)
{
    return make({ kSelect, u"where 客户名称=:brand"_s }, Test::Equal, brand, { Brand }, false);
}

CarSelection brandSearch(const QString& brand)
{
    return make({ kSelect, u"where 客户名称 like :brand"_s }, Test::Like, brand, { Brand }, false);
}

} // namespace cars
