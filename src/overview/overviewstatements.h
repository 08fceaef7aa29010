#pragma once
// The statements of the overview page, one per section, written once from the
// dialect of the engine they run on. Dates are the stored texts "yyyy-MM-dd", with
// or without a time of day. Most figures are gathered per day (the date's first ten
// characters) and the program reads the day (data::parseDate): a day that is empty
// or no date is counted as left out. Days in stock are worked out in SQL for the
// period's sold cars only (dayNumberSql), on both engines alike.
#include <QDate>
#include <QString>

namespace data {
class Engine;
}

namespace overview {

// The day number (QDate::toJulianDay) of the date part of a stored date text in
// `column`, or Null when the text is empty or holds no valid date in the stored
// form. Plain SQL of both engines: substr, CAST and integer arithmetic, guarded by
// CASE so that no text that is not a number is ever cast.
QString dayNumberSql(const QString& column);

// Per purchase day, every car: (0, day, cars); per sale day, every sold car: (1,
// day, cars, revenue, profit, customer debts, and for the cars sold in the period
// [:fromText, :toText] the day numbers of their purchase summed and counted).
// Columns: kind, day_text, cars, revenue, profit, debts, bought_days, dated.
QString monthsSql(const data::Engine& engine);
// Cars not sold: per purchase day their count and capital (purchase + costs)
// (kind 0), and the first :oldest of them by purchase day one by one (kind 1).
// Columns: kind, day_text, cars, capital, id, brand, car_name.
QString stockSql(const data::Engine& engine);
// The sold cars whose sale date lies in [:fromText, :toText] and is a date, by brand
// (客户名称) or by salesperson (业务员), texts alike but for ASCII case as one: name,
// first key, cars, revenue, profit, commission, days in stock summed, cars whose
// days are known. Brands: the ten of most profit. Salespeople: all, most profit first.
QString brandsSql(const data::Engine& engine);
QString salespeopleSql(const data::Engine& engine);

// The values of the parameters for `from`..`to`: the text bounds of the period.
QString fromText(const QDate& from);
QString toText(const QDate& to);

} // namespace overview
