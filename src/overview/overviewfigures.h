#pragma once
// The figures of the overview page, without widgets: the period, and each
// section's figures read from the database by its one statement
// (overviewstatements.h). The page, its tables, its charts and the PDF read them
// from here.
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace data {
class Engine;
}

namespace overview {

// A period of whole days, both ends included.
struct Period {
    QDate from;
    QDate to;
    bool operator==(const Period&) const = default;
};

enum class PeriodKind { Last12Months, ThisYear, LastYear, Custom };
// 近12个月: the eleven months before today's and today's month up to today; 今年 and
// 去年: the whole calendar year. Custom leaves `custom` as it is (ends swapped when
// given the wrong way round).
Period periodOf(PeriodKind kind, const QDate& today, const Period& custom = {});

// The average days in stock of `dated` cars that stood `daysSum` days in all;
// nothing when there are none.
inline std::optional<double> averageOf(double daysSum, int dated)
{
    return dated > 0 ? std::optional<double>(daysSum / dated) : std::nullopt;
}

struct MonthFigures {
    QDate month; // its first day
    int bought = 0;
    int sold = 0;
    double revenue = 0; // 卖出价格 of the cars sold in the month
    double profit = 0; // their 利润
    double debts = 0; // their 客户欠款 still owed
    double daysSum = 0; // days in stock of those with a known purchase date
    int dated = 0;
    std::optional<double> averageDays() const { return averageOf(daysSum, dated); }
};

// Age bands of the stock: 0–30, 31–60, 61–90, 91–180, over 180 days.
struct AgeBand {
    QString label;
    int cars = 0;
    double capital = 0; // 购车价格 + 其它总费用
};

struct OldCar {
    qint64 id = 0;
    QString bought; // the stored date text
    QString brand;
    QString name;
    qint64 days = 0;
    double capital = 0;
};

struct StockFigures {
    QVector<AgeBand> bands;
    int cars = 0; // every car not sold, dated or not
    double capital = 0;
    int undated = 0; // of those, cars whose purchase date is empty or unreadable
    double undatedCapital = 0;
    QVector<OldCar> oldest; // at most ten, oldest first
};

struct GroupFigures {
    QString name; // the brand or salesperson as the first car spells it; empty when none
    int sold = 0;
    double revenue = 0;
    double profit = 0;
    double commission = 0; // 业务提成
    double daysSum = 0;
    int dated = 0;
    std::optional<double> averageDays() const { return averageOf(daysSum, dated); }
    double averageProfit() const { return sold > 0 ? profit / sold : 0; }
};

struct Figures {
    Period period;
    QDate today;
    QVector<MonthFigures> months; // every month of the period, with cars or without
    StockFigures stock;
    QVector<GroupFigures> brands; // the ten of most profit
    QVector<GroupFigures> salespeople;
    // Cars left out of the month figures: purchase date empty or unreadable (from
    // the bought counts), sold cars whose sale date is (from everything sold).
    int undatedBought = 0;
    int undatedSold = 0;
    QString error; // not empty: a statement failed; the figures are incomplete
};

constexpr int kOldestShown = 10;

// The age band (0..4) of a car `days` in stock; a purchase date after today counts as 0.
int ageBand(qint64 days);
const QStringList& ageBandLabels();

// Each section from its statement.
bool readMonths(data::Engine& engine, Figures& f);
bool readStock(data::Engine& engine, Figures& f);
bool readBrands(data::Engine& engine, Figures& f);
bool readSalespeople(data::Engine& engine, Figures& f);

// The whole page: every section for `period`, stock ages counted to `today`;
// without `withStock` the stock is left out (it does not depend on the period).
Figures readFigures(data::Engine& engine, const Period& period, const QDate& today, bool withStock = true);

// A brand's or a salesperson's name as the page and its charts show it: "（未填）"
// when there is none.
QString nameOrNone(const QString& name);

} // namespace overview
