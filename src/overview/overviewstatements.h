#pragma once
// The statements of the overview page, one per section, written once from the
// dialect of the engine they run on. Dates are the stored texts "yyyy-MM-dd", with
// or without a time of day: each statement reads the date part as a day number
// (dayNumberSql), which is Null for an empty date or one that is no date, so that
// both engines count the same cars as left out.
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

// Per purchase day, every car: (0, day, cars, Null...); per sale day, every sold
// car: (1, day, cars, revenue, profit, customer debts, days in stock summed, cars
// whose days are known). A Null day gathers the cars whose date cannot be read.
// Columns: kind, day, cars, revenue, profit, debts, days, dated.
QString monthsSql(const data::Engine& engine);
// Cars not sold: per purchase day their count and capital (purchase + costs)
// (kind 0), and the oldest :oldest of them one by one (kind 1: key, date text,
// brand, name). Columns: kind, day, cars, capital, id, bought, brand, name.
QString stockSql(const data::Engine& engine);
// The sold cars whose sale day lies in [:fromDay, :toDay], by brand (客户名称) or by
// salesperson (业务员), texts alike but for ASCII case as one: name, first key,
// cars, revenue, profit, commission, days in stock summed, cars whose days are
// known. Brands: the ten of most profit. Salespeople: all, most profit first.
QString brandsSql(const data::Engine& engine);
QString salespeopleSql(const data::Engine& engine);

} // namespace overview
