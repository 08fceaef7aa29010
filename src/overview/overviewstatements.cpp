#include "overviewstatements.h"

#include "data/engine.h"

using namespace Qt::StringLiterals;

namespace overview {
namespace {

QString sold(const data::Engine& engine)
{
    return engine.textEquals(u"汽车状态"_s, u"'已卖出'"_s);
}

// Cars still in stock: every status but 已卖出, none included.
QString unsold(const data::Engine& engine)
{
    return u"(汽车状态 IS NULL OR NOT ("_s + sold(engine) + u"))"_s;
}

// Sold cars with their sale and purchase day numbers and the columns summed.
QString soldDays(const data::Engine& engine, const QString& group)
{
    return u"(SELECT id, "_s + group + u", 卖出价格, 利润, 业务提成, "_s + dayNumberSql(u"卖出日期"_s) + u" AS sday, "_s
        + dayNumberSql(u"购车日期"_s) + u" AS bday FROM cust_sp WHERE "_s + sold(engine) + u") s"_s;
}

QString groupSql(const data::Engine& engine, const QString& column, const QString& tail)
{
    return u"SELECT "_s + engine.firstByKey(column, u"id"_s)
        + u" AS label, min(id), count(*), sum(卖出价格), sum(利润), sum(业务提成), sum(sday - bday), "
          u"count(sday - bday)\n"_s
        + u"FROM "_s + soldDays(engine, column) + u"\nWHERE sday >= :fromDay AND sday <= :toDay\n"_s + u"GROUP BY "_s
        + engine.groupKey(column) + u"\nORDER BY "_s + engine.orderBy(u"sum(利润)"_s, true) + u", min(id)"_s + tail;
}

} // namespace

QString dayNumberSql(const QString& c)
{
    const auto at = [&](int pos, int len = 1) { return u"substr(%1, %2, %3)"_s.arg(c).arg(pos).arg(len); };
    // The form first: four digits, '-', two digits, '-', two digits, then the end
    // or a space before the time of day. Only then are the parts cast.
    QStringList form;
    for (int pos : { 1, 2, 3, 4, 6, 7, 9, 10 })
        form << at(pos) + u" BETWEEN '0' AND '9'"_s;
    form << at(5) + u" = '-'"_s << at(8) + u" = '-'"_s;
    form << u"(length(%1) = 10 OR %2 = ' ')"_s.arg(c, at(11));
    const QString y = u"CAST(%1 AS INTEGER)"_s.arg(at(1, 4));
    const QString m = u"CAST(%1 AS INTEGER)"_s.arg(at(6, 2));
    const QString d = u"CAST(%1 AS INTEGER)"_s.arg(at(9, 2));
    const QString leap = u"((%1 % 4 = 0 AND %1 % 100 <> 0) OR %1 % 400 = 0)"_s.arg(y);
    const QString monthDays = u"CASE WHEN %1 = 2 THEN CASE WHEN %2 THEN 29 ELSE 28 END "
                              u"WHEN %1 IN (4, 6, 9, 11) THEN 30 ELSE 31 END"_s.arg(m, leap);
    const QString valid = u"%1 >= 1 AND %2 BETWEEN 1 AND 12 AND %3 >= 1 AND %3 <= (%4)"_s.arg(y, m, d, monthDays);
    // The Julian day number, in whole numbers that are never negative (March-based
    // year, so February comes last and leap days need no branch).
    const QString a = u"(CASE WHEN %1 <= 2 THEN 1 ELSE 0 END)"_s.arg(m);
    const QString yy = u"(%1 + 4800 - %2)"_s.arg(y, a);
    const QString mm = u"(%1 + 12 * %2 - 3)"_s.arg(m, a);
    const QString jdn = u"%1 + (153 * %2 + 2) / 5 + 365 * %3 + %3 / 4 - %3 / 100 + %3 / 400 - 32045"_s.arg(d, mm, yy);
    return u"(CASE WHEN %1 THEN CASE WHEN %2 THEN %3 END END)"_s.arg(form.join(u" AND "_s), valid, jdn);
}

QString monthsSql(const data::Engine& engine)
{
    return u"SELECT 0 AS kind, bday AS day_no, count(*) AS cars, NULL AS revenue, NULL AS profit, NULL AS debts, "
           u"NULL AS days, NULL AS dated\n"_s
        + u"FROM (SELECT "_s + dayNumberSql(u"购车日期"_s) + u" AS bday FROM cust_sp) b GROUP BY bday\n"_s
        + u"UNION ALL\n"_s
        + u"SELECT 1, sday, count(*), sum(卖出价格), sum(利润), sum(客户欠款), sum(sday - bday), count(sday - bday)\n"_s
        + u"FROM (SELECT 卖出价格, 利润, 客户欠款, "_s + dayNumberSql(u"卖出日期"_s) + u" AS sday, "_s
        + dayNumberSql(u"购车日期"_s) + u" AS bday FROM cust_sp WHERE "_s + sold(engine) + u") s GROUP BY sday"_s;
}

QString stockSql(const data::Engine& engine)
{
    const QString capital = u"coalesce(购车价格, 0) + coalesce(其它总费用, 0)"_s;
    const QString day = dayNumberSql(u"购车日期"_s);
    return u"SELECT 0 AS kind, bday AS day_no, count(*) AS cars, sum(capital) AS capital, NULL AS id, "
           u"NULL AS bought, NULL AS brand, NULL AS car_name\n"_s
        + u"FROM (SELECT "_s + day + u" AS bday, "_s + capital + u" AS capital FROM cust_sp WHERE "_s + unsold(engine)
        + u") b GROUP BY bday\n"_s + u"UNION ALL\n"_s + u"SELECT 1, bday, 1, capital, id, 购车日期, 客户名称, 名称\n"_s
        + u"FROM (SELECT "_s + day + u" AS bday, "_s + capital
        + u" AS capital, id, 购车日期, 客户名称, 名称 FROM cust_sp WHERE "_s + unsold(engine) + u" AND "_s + day
        + u" IS NOT NULL ORDER BY 1, id LIMIT :oldest) o"_s;
}

QString brandsSql(const data::Engine& engine)
{
    return groupSql(engine, u"客户名称"_s, u"\nLIMIT 10"_s);
}

QString salespeopleSql(const data::Engine& engine)
{
    return groupSql(engine, u"业务员"_s, {});
}

} // namespace overview
