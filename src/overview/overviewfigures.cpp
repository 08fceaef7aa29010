/*
 * Reads the overview page's figures from the database: each read function prepares one statement
 * from overviewstatements.h, binds the period or a row limit, and folds the rows into the Figures
 * value it is given. run drives prepare, bind and step, and on any failure copies the engine's
 * last error into Figures::error and returns false. readFigures calls the sections in order and
 * stops at the first that fails, so the sections after it keep their defaults. Dates arrive as
 * text and are parsed row by row; rows whose date cannot be read are counted apart instead of
 * dropped.
 */
#include "overviewfigures.h"

#include "overviewstatements.h"

#include "data/engine.h"
#include "data/values.h"

#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace overview {
namespace {

double number(const data::Cell& c)
{
    switch (c.type) {
    case data::Cell::Integer:
        return static_cast<double>(c.i);
    case data::Cell::Real:
        return c.d;
    case data::Cell::Text:
        return QString::fromUtf8(c.data, c.size).toDouble();
    default:
        return 0; // Null counts as 0
    }
}

// Only a text cell gives a name; a number or Null gives an empty string, which nameOrNone shows as
// （未填）.
QString text(const data::Cell& c)
{
    return c.type == data::Cell::Text ? QString::fromUtf8(c.data, c.size) : QString();
}

// Runs `sql` with `params` and hands every row's cells to `row`.
template <typename RowFn>
bool run(data::Engine& engine, Figures& f, const QString& sql,
    std::initializer_list<std::pair<QString, QVariant>> params, RowFn row)
{
    // Every failure path copies the engine's message into f.error, which the page shows in its
    // note line.
    auto st = engine.prepare(sql);
    if (!st) {
        f.error = engine.lastError();
        return false;
    }
    for (const auto& [name, value] : params)
        if (!st->bind(name, value)) {
            f.error = engine.lastError();
            return false;
        }
    // One buffer of columnCount cells is refilled at every row, so `row` must read what it needs
    // during its call.
    const int n = st->columnCount();
    QVector<data::Cell> cells(n);
    // Loops until step gives Done or Failed; each Row is handed on and the loop goes on.
    for (;;) {
        switch (st->step()) {
        case data::Statement::Step::Row:
            st->cells(0, n, cells.data());
            row(cells);
            continue;
        case data::Statement::Step::Done:
            return true;
        case data::Statement::Step::Failed:
            f.error = engine.lastError();
            return false;
        }
    }
}

// The day of a stored date's first ten characters; nothing when it is no date.
std::optional<QDate> dayOf(const data::Cell& c)
{
    // A cell of any other type, Null included, counts as undated.
    if (c.type != data::Cell::Text)
        return std::nullopt;
    return data::parseDate(QByteArrayView(c.data, c.size));
}

// Shared by brands and salespeople, whose statements return the same columns: the name at 0, then
// sold, revenue, profit, commission, days sum and dated count from 2 to 7; column 1 is not read.
bool readGroups(data::Engine& engine, Figures& f, const QString& sql, QVector<GroupFigures>& out)
{
    // Cleared first, so after a failure `out` holds only the rows read before it.
    out.clear();
    return run(engine, f, sql, { { u"fromText"_s, fromText(f.period.from) }, { u"toText"_s, toText(f.period.to) } },
        [&](const QVector<data::Cell>& c) {
            GroupFigures g;
            g.name = text(c[0]);
            g.sold = static_cast<int>(data::integerOf(c[2]));
            g.revenue = number(c[3]);
            g.profit = number(c[4]);
            g.commission = number(c[5]);
            g.daysSum = number(c[6]);
            g.dated = static_cast<int>(data::integerOf(c[7]));
            out << g;
        });
}

} // namespace

// Last12Months with today in month 5 starts on the first of month 6 of the year before and ends on
// today, twelve months in all.
Period periodOf(PeriodKind kind, const QDate& today, const Period& custom)
{
    switch (kind) {
    case PeriodKind::Last12Months:
        return { QDate(today.year(), today.month(), 1).addMonths(-11), today };
    case PeriodKind::ThisYear:
        return { QDate(today.year(), 1, 1), QDate(today.year(), 12, 31) };
    case PeriodKind::LastYear:
        return { QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31) };
    case PeriodKind::Custom:
        break;
    }
    // A backwards custom period is swapped; one with an invalid end is returned as given, and
    // readMonths then fills no months.
    if (custom.from.isValid() && custom.to.isValid() && custom.to < custom.from)
        return { custom.to, custom.from };
    return custom;
}

// Each upper bound is inclusive: 30 days is band 0, 31 band 1, 90 band 2, 180 band 3, 181 band 4.
int ageBand(qint64 days)
{
    if (days <= 30)
        return 0;
    if (days <= 60)
        return 1;
    if (days <= 90)
        return 2;
    if (days <= 180)
        return 3;
    return 4;
}

const QStringList& ageBandLabels()
{
    // The order matches ageBand's indices 0..4; readStock builds one band per label and indexes
    // them with ageBand, so the two must keep five entries.
    static const QStringList labels { u"0–30天"_s, u"31–60天"_s, u"61–90天"_s, u"91–180天"_s, u"180天以上"_s };
    return labels;
}

bool readMonths(data::Engine& engine, Figures& f)
{
    f.months.clear();
    f.undatedBought = f.undatedSold = 0;
    // Without both ends there are no months; returning true lets readFigures go on to the other
    // sections.
    if (!f.period.from.isValid() || !f.period.to.isValid())
        return true;
    // One entry per calendar month, each holding its first day: from on the 15th of month 3 and to
    // in month 5 give three entries.
    const QDate first(f.period.from.year(), f.period.from.month(), 1);
    for (QDate m = first; m <= f.period.to; m = m.addMonths(1))
        f.months.append(MonthFigures { m });
    const auto monthOf = [&](const QDate& d) -> MonthFigures* {
        // The first and last months may be partial, so a day in a listed month but before from or
        // after to is still outside.
        if (d < f.period.from || d > f.period.to)
            return nullptr;
        // Months since the first entry: first in month 11 and a day in month 2 of the next year
        // give 12 + 2 - 11 = 3.
        const int i = (d.year() - first.year()) * 12 + d.month() - first.month();
        return i >= 0 && i < f.months.size() ? &f.months[i] : nullptr;
    };
    // Grouped by day over every car, not only the period's: the cars whose date
    // cannot be read are counted whatever the period.
    return run(engine, f, monthsSql(engine),
        { { u"fromText"_s, fromText(f.period.from) }, { u"toText"_s, toText(f.period.to) } },
        [&](const QVector<data::Cell>& c) {
            // Each row is one day of one kind: column 0 is 1 for sales, column 1 the day's text,
            // column 2 the number of cars.
            const bool sold = data::integerOf(c[0]) == 1;
            const int cars = static_cast<int>(data::integerOf(c[2]));
            const auto day = dayOf(c[1]);
            if (!day) {
                (sold ? f.undatedSold : f.undatedBought) += cars;
                return;
            }
            MonthFigures* m = monthOf(*day);
            // A readable day outside the period is dropped without being counted anywhere.
            if (!m)
                return;
            // Purchase rows add only to bought; revenue, profit, debts and days in stock come from
            // sale rows.
            if (!sold) {
                m->bought += cars;
                return;
            }
            m->sold += cars;
            m->revenue += number(c[3]);
            m->profit += number(c[4]);
            m->debts += number(c[5]);
            // Days in stock of the day's cars whose purchase day is known: that many
            // times the sale day, less their purchase days.
            const qint64 dated = data::integerOf(c[7]);
            // Two cars sold on Julian day 100 and bought on days 70 and 80: column 6 holds 150, so
            // 2 × 100 - 150 = 50 days in all, an average of 25.
            m->daysSum += static_cast<double>(dated * day->toJulianDay()) - number(c[6]);
            m->dated += static_cast<int>(dated);
        });
}

bool readStock(data::Engine& engine, Figures& f)
{
    // Built in a local and assigned at the end, so f.stock is replaced even when the statement
    // fails partway.
    StockFigures s;
    for (const QString& label : ageBandLabels())
        s.bands.append(AgeBand { label });
    // More than ten asked for: a text that starts like a date but is none is passed over.
    const bool ok
        = run(engine, f, stockSql(engine), { { u"oldest"_s, kOldestShown * 5 } }, [&](const QVector<data::Cell>& c) {
              const double capital = number(c[3]);
              const auto day = dayOf(c[1]);
              // A row with column 0 equal to 1 is one car for the oldest list, with its id, brand
              // and name in columns 4 to 6; it is not added to the totals or bands, and without a
              // readable day it is skipped.
              if (data::integerOf(c[0]) == 1) {
                  if (!day)
                      return;
                  OldCar car;
                  car.id = data::integerOf(c[4]);
                  car.bought = data::shortDate(*day);
                  car.brand = text(c[5]);
                  car.name = text(c[6]);
                  // Ages are counted to f.today, the day the caller passed, not the clock.
                  car.days = day->daysTo(f.today);
                  car.capital = capital;
                  s.oldest << car;
                  return;
              }
              const int cars = static_cast<int>(data::integerOf(c[2]));
              s.cars += cars;
              s.capital += capital;
              // An undated car is already in the totals above, so the totals include it while the
              // bands do not.
              if (!day) {
                  s.undated += cars;
                  s.undatedCapital += capital;
                  return;
              }
              AgeBand& band = s.bands[ageBand(day->daysTo(f.today))];
              band.cars += cars;
              band.capital += capital;
          });
    // The rows of a union come in the engine's order: oldest first, then by key.
    std::sort(s.oldest.begin(), s.oldest.end(),
        [](const OldCar& a, const OldCar& b) { return a.days != b.days ? a.days > b.days : a.id < b.id; });
    // Trimmed after the sort, so the ten kept are the oldest of all the dated rows received, not
    // the first ten to arrive.
    if (s.oldest.size() > kOldestShown)
        s.oldest.resize(kOldestShown);
    f.stock = s;
    // The statement's result is returned so readFigures stops at a failed stock read, though
    // f.stock has already been replaced.
    return ok;
}

bool readBrands(data::Engine& engine, Figures& f)
{
    return readGroups(engine, f, brandsSql(engine), f.brands);
}

bool readSalespeople(data::Engine& engine, Figures& f)
{
    return readGroups(engine, f, salespeopleSql(engine), f.salespeople);
}

// Without withStock, f.stock stays default; the page puts back the stock it showed before.
Figures readFigures(data::Engine& engine, const Period& period, const QDate& today, bool withStock)
{
    Figures f;
    f.period = period;
    f.today = today;
    // The && chain runs the sections in this order and stops at the first false; its value is
    // dropped, as f.error already tells of the failure.
    readMonths(engine, f) && (!withStock || readStock(engine, f)) && readBrands(engine, f)
        && readSalespeople(engine, f);
    return f;
}

QString nameOrNone(const QString& name)
{
    return name.isEmpty() ? u"（未填）"_s : name;
}

} // namespace overview
