#include "overviewstatements.h"

#include "data/engine.h"

using namespace Qt::StringLiterals;

namespace overview {
namespace {

// The literal holds no ASCII letter, so equal under the file's NOCASE rule means
// equal: compared without the column's collation (a concatenation has none), which
// on the file is the pinyin collator, a call per row that cost most of each pass.
// `engine` stays in the signature: a status compared without case would need it.
QString sold(const data::Engine&)
{
    return u"(汽车状态 || '') = '已卖出'"_s;
}

// Cars still in stock: every status but 已卖出, none included.
QString unsold(const data::Engine&)
{
    return u"(汽车状态 IS NULL OR (汽车状态 || '') <> '已卖出')"_s;
}

// The sale date within the period, compared as text (the upper bound takes in its
// whole day); a cheap test first, so that day numbers are worked out only for the
// period's cars.
QString soldInPeriod(const QString& column)
{
    return u"%1 >= :fromText AND %1 <= :toText"_s.arg(column);
}

QString groupSql(const data::Engine& engine, const QString& column, const QString& tail)
{
    return u"SELECT "_s + engine.firstByKey(column, u"id"_s)
        + u" AS label, min(id), count(*), sum(卖出价格), sum(利润), sum(业务提成), sum(sday - bday), "
          u"count(sday - bday)\n"_s
        + u"FROM (SELECT id, "_s + column + u", 卖出价格, 利润, 业务提成, "_s + dayNumberSql(u"卖出日期"_s)
        + u" AS sday, "_s + dayNumberSql(u"购车日期"_s) + u" AS bday FROM cust_sp WHERE "_s + sold(engine) + u" AND "_s
        + soldInPeriod(u"卖出日期"_s) + u") s\n"_s + u"WHERE sday IS NOT NULL\n"_s + u"GROUP BY "_s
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
    return u"SELECT 0 AS kind, substr(购车日期, 1, 10) AS day_text, count(*) AS cars, NULL AS revenue, "
           u"NULL AS profit, NULL AS debts, NULL AS bought_days, NULL AS dated\n"_s
           u"FROM cust_sp GROUP BY substr(购车日期, 1, 10)\n"_s
           u"UNION ALL\n"_s
           u"SELECT 1, substr(卖出日期, 1, 10), count(*), sum(卖出价格), sum(利润), sum(客户欠款), sum(bday), "
           u"count(bday)\n"_s
           u"FROM (SELECT 卖出日期, 卖出价格, 利润, 客户欠款, CASE WHEN "_s
        + soldInPeriod(u"卖出日期"_s) + u" THEN "_s + dayNumberSql(u"购车日期"_s)
        + u" END AS bday FROM cust_sp WHERE "_s + sold(engine) + u") s GROUP BY substr(卖出日期, 1, 10)"_s;
}

QString stockSql(const data::Engine& engine)
{
    const QString capital = u"coalesce(购车价格, 0) + coalesce(其它总费用, 0)"_s;
    return u"SELECT 0 AS kind, substr(购车日期, 1, 10) AS day_text, count(*) AS cars, sum("_s + capital
        + u") AS capital, NULL AS id, NULL AS brand, NULL AS car_name\n"_s + u"FROM cust_sp WHERE "_s + unsold(engine)
        + u" GROUP BY substr(购车日期, 1, 10)\n"_s + u"UNION ALL\n"_s
        + u"SELECT 1, day_text, 1, capital, id, 客户名称, 名称\n"_s
        + u"FROM (SELECT substr(购车日期, 1, 10) AS day_text, "_s + capital
        + u" AS capital, id, 客户名称, 名称 FROM cust_sp WHERE "_s + unsold(engine)
        + u" AND substr(购车日期, 1, 1) BETWEEN '0' AND '9' ORDER BY substr(购车日期, 1, 10), id LIMIT :oldest) o"_s;
}

QString fromText(const QDate& from)
{
    return from.toString(u"yyyy-MM-dd"_s);
}

QString toText(const QDate& to)
{
    return to.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s;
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
