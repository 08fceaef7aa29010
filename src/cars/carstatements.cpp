#include "carstatements.h"

#include "data/engine.h"

using namespace Qt::StringLiterals;
using Test = data::HeldRows::Test;

namespace cars {
namespace {

const QString kSelect = u"select * from cust_sp"_s;

// The cars by status, going down (未卖出 before 已卖出); cars of one status in the
// engine's order.
QString byStatus(const data::Engine& d)
{
    return u"order by "_s + d.orderByText(u"汽车状态"_s, true);
}

// Positions in heldTexts().
enum Text { Status, Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile, Plate, Vin };

CarSelection make(QStringList lines, Test test, QString value, QVector<int> columns, bool ordered)
{
    return { std::move(lines), value, { test, value.toUtf8(), std::move(columns), !ordered } };
}

QString pattern(const QString& text)
{
    return u'%' + text.trimmed() + u'%';
}

// The plate without the characters HeldRows::plainText() drops, in SQL: the same
// function on both engines.
QString plainPlate()
{
    QString sql = u"车牌号码"_s;
    for (const std::string_view dropped : data::HeldRows::kPlainDropped)
        sql = u"replace(%1, '%2', '')"_s.arg(sql, QString::fromUtf8(dropped.data(), qsizetype(dropped.size())));
    return sql;
}

// "where (c1 LIKE :pattern) or (c2 LIKE :pattern) …" over the columns of heldTexts();
// the plate as plainPlate() LIKE :plate.
QString anyLike(const data::Engine& d, const QVector<int>& columns)
{
    const QStringList texts = heldTexts();
    QStringList terms;
    for (int c : columns)
        terms << u'(' + (c == Plate ? d.likeNoCase(plainPlate(), u":plate"_s) : d.likeNoCase(texts[c], u":pattern"_s))
                + u')';
    return u"where "_s + terms.join(u" or "_s);
}

} // namespace

QStringList heldTexts()
{
    return { u"汽车状态"_s, u"购车日期"_s, u"卖出日期"_s, u"名称"_s, u"车主名称"_s, u"车主手机"_s, u"客户名称"_s,
        u"客户手机"_s, u"车牌号码"_s, u"车架号"_s };
}

QStringList heldOthers()
{
    return { u"汽车备注"_s, u"客户名称1"_s, u"客户备注"_s, u"id"_s };
}

CarSelection allCars(const data::Engine& d)
{
    return make({ kSelect, byStatus(d) }, Test::Every, {}, {}, true);
}

CarSelection carsOnSale(const data::Engine& d)
{
    CarSelection s
        = make({ kSelect, u"where not ("_s + d.textEquals(u"汽车状态"_s, u"'已卖出'"_s) + u')', byStatus(d) },
            Test::NotEqual, u"已卖出"_s, { Status }, true);
    s.value.clear(); // the word is in the statement's text, not a parameter
    return s;
}

CarSelection smartSearch(const data::Engine& d, const QString& text)
{
    // The plate is compared without its blanks and dots; a text of nothing else
    // would find every plate, so then the plate is not looked at.
    const QString plain = data::HeldRows::plainText(text.trimmed());
    QVector<int> columns { Status, Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile, Vin };
    if (!plain.isEmpty() || text.trimmed().isEmpty())
        columns << Plate;
    CarSelection s = make({ kSelect, anyLike(d, columns), byStatus(d) }, Test::Like, pattern(text), columns, true);
    s.plainValue = u'%' + plain + u'%';
    s.held.plain = { Plate };
    s.held.plainValue = s.plainValue.toUtf8();
    return s;
}

CarSelection detailSearch(const data::Engine& d, const QString& text)
{
    const QVector<int> columns { Bought, Sold, Name, OwnerName, OwnerMobile, Brand, BuyerMobile };
    return make({ kSelect, anyLike(d, columns) }, Test::Like, pattern(text), columns, false);
}

CarSelection oneBrand(const data::Engine& d, const QString& brand)
{
    return make(
        { kSelect, u"where "_s + d.textEquals(u"客户名称"_s, u":brand"_s) }, Test::Equal, brand, { Brand }, false);
}

CarSelection brandSearch(const data::Engine& d, const QString& brand)
{
    return make(
        { kSelect, u"where "_s + d.likeNoCase(u"客户名称"_s, u":brand"_s) }, Test::Like, brand, { Brand }, false);
}

} // namespace cars
