/*
 * Builds the overview page's four charts from a Figures value, each public function walking one
 * section's figures into bar sets and lines, with money turned into 万元 by dividing by 10000. The
 * helpers in the anonymous namespace are called in one order: newChart, then categories and
 * valueAxis, which add their axis to the chart, then attach, which adds the series and binds it to
 * both axes. Each chart is returned without a parent. monthText and monthLabel give the long and
 * the short text of a month.
 */
#include "overviewcharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace overview {
namespace {

// Divisor from yuan to 万元: 123456 yuan is drawn as 12.3456.
constexpr double kTenThousand = 10000.0;

// The look shared by every chart: the light theme and a 4-pixel margin on each side.
QChart* newChart()
{
    auto* chart = new QChart;
    chart->setTheme(QChart::ChartThemeLight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

// Under the bars, or beside them for a horizontal chart.
QBarCategoryAxis* categories(
    QChart* chart, const QStringList& labels, const QString& title = {}, Qt::Alignment side = Qt::AlignBottom)
{
    auto* axis = new QBarCategoryAxis;
    // With no labels the axis gets a single dash category, so an empty section still has an axis
    // with one category.
    axis->append(labels.isEmpty() ? QStringList { u"—"_s } : labels);
    axis->setTitleText(title);
    // An axis placed on any side but the bottom is added at once and skips the label rotation
    // below.
    if (side != Qt::AlignBottom) {
        chart->addAxis(axis, side);
        return axis;
    }
    // 24 labels are two years of months: a 12-month period keeps its labels level, a 30-month
    // custom period turns them.
    if (labels.size() > 24) // a long period: the months' labels stand on end
        axis->setLabelsAngle(-90);
    chart->addAxis(axis, Qt::AlignBottom);
    return axis;
}

// A value axis from 0 (or the lowest value below it) to the highest, in nice steps.
QValueAxis* valueAxis(QChart* chart, const QString& title, double low, double high, Qt::Alignment side, bool whole)
{
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    // The range always reaches 0 and is at least 1 wide: all zeros give 0..1, values -5..-2 give
    // -5..1, and values 0.5..0.5 give 0..1.5.
    axis->setRange(std::min(0.0, low), std::max({ high, low + 1, 1.0 }));
    // Nice numbers may widen the range to round steps, so the label format below reads the widened
    // min and max, not low and high.
    axis->applyNiceNumbers();
    // Counts, and money spans of 100 万元 or more, get whole-number labels; a 0..12 万元 axis keeps
    // one decimal.
    axis->setLabelFormat(whole || axis->max() - axis->min() >= 100 ? u"%.0f"_s : u"%.1f"_s);
    chart->addAxis(axis, side);
    return axis;
}

// Point i stands at x = i, the index of its category, so each point lines up with the bars of the
// same month or band on the shared category axis.
QLineSeries* line(const QString& name, const QList<double>& values, const QColor& colour)
{
    auto* s = new QLineSeries;
    s->setName(name);
    for (int i = 0; i < values.size(); ++i)
        s->append(i, values[i]);
    s->setPointsVisible(true);
    QPen pen(colour);
    pen.setWidth(3);
    s->setPen(pen);
    return s;
}

// The series must be in the chart before it is attached, and both axes must already have been
// added by categories and valueAxis.
void attach(QChart* chart, QAbstractSeries* s, QAbstractAxis* x, QAbstractAxis* y)
{
    chart->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
}

// The lowest and highest value; an empty list gives 0..0, which valueAxis widens to 0..1.
std::pair<double, double> bounds(const QList<double>& values)
{
    if (values.isEmpty())
        return { 0, 0 };
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return { *lo, *hi };
}

// Bars of several sets of money (万元) over `labels`.
QChart* moneyBars(const QStringList& labels, const QList<std::pair<QString, QList<double>>>& sets)
{
    // All sets' values in 万元 are gathered into one list so a single left axis spans every set:
    // revenue 300000 and profit -20000 yuan give bounds -2..30 before nice numbers.
    QChart* chart = newChart();
    auto* series = new QBarSeries;
    QList<double> all;
    for (const auto& [name, values] : sets) {
        auto* set = new QBarSet(name);
        for (double v : values) {
            *set << v / kTenThousand;
            all << v / kTenThousand;
        }
        series->append(set);
    }
    QBarCategoryAxis* x = categories(chart, labels);
    const auto [lo, hi] = bounds(all);
    QValueAxis* y = valueAxis(chart, u"万元"_s, lo, hi, Qt::AlignLeft, false);
    attach(chart, series, x, y);
    return chart;
}

} // namespace

QString monthText(const QDate& month)
{
    return month.toString(u"yyyy-MM"_s);
}

QString monthLabel(const QDate& month)
{
    return month.toString(u"yy-MM"_s);
}

// Counts and money use two axes: the bars on the left from 0 with whole numbers, the revenue and
// profit lines on the right, where a loss can take the range below 0.
QChart* monthsChart(const Figures& f)
{
    QChart* chart = newChart();
    QStringList labels;
    auto* bought = new QBarSet(u"购入(辆)"_s);
    auto* sold = new QBarSet(u"卖出(辆)"_s);
    QList<double> revenue, profit;
    double most = 0;
    for (const MonthFigures& m : f.months) {
        labels << monthLabel(m.month);
        *bought << m.bought;
        *sold << m.sold;
        // most is the highest bought or sold count of any month, the top of the left axis.
        most = std::max<double>({ most, double(m.bought), double(m.sold) });
        revenue << m.revenue / kTenThousand;
        profit << m.profit / kTenThousand;
    }
    auto* bars = new QBarSeries;
    bars->append(bought);
    bars->append(sold);
    QBarCategoryAxis* x = categories(chart, labels);
    QValueAxis* cars = valueAxis(chart, u"辆"_s, 0, most, Qt::AlignLeft, true);
    attach(chart, bars, x, cars);
    // Revenue and profit share one right-hand axis, so its bounds are taken over both lists
    // joined.
    const auto [lo, hi] = bounds(revenue + profit);
    QValueAxis* money = valueAxis(chart, u"万元"_s, lo, hi, Qt::AlignRight, false);
    attach(chart, line(u"销售额(万元)"_s, revenue, QColor(0xd9, 0x53, 0x4f)), x, money);
    attach(chart, line(u"利润(万元)"_s, profit, QColor(0x2e, 0x8b, 0x57)), x, money);
    return chart;
}

QChart* stockChart(const Figures& f)
{
    QChart* chart = newChart();
    QStringList labels;
    auto* cars = new QBarSet(u"在库车辆(辆)"_s);
    QList<double> capital;
    double most = 0;
    for (const AgeBand& b : f.stock.bands) {
        // The axis title already carries 天, so each band label drops it: 0–30天 is shown as 0–30.
        labels << QString(b.label).remove(u'天');
        *cars << b.cars;
        most = std::max<double>(most, b.cars);
        capital << b.capital / kTenThousand;
    }
    auto* bars = new QBarSeries;
    bars->append(cars);
    QBarCategoryAxis* x = categories(chart, labels, u"库龄(天)"_s);
    attach(chart, bars, x, valueAxis(chart, u"辆"_s, 0, most, Qt::AlignLeft, true));
    const auto [lo, hi] = bounds(capital);
    attach(chart, line(u"占用资金(万元)"_s, capital, QColor(0xe6, 0x8a, 0x00)), x,
        valueAxis(chart, u"万元"_s, lo, hi, Qt::AlignRight, false));
    return chart;
}

// Profit is passed in yuan and moneyBars divides it; with one set only the legend is hidden.
QChart* brandsChart(const Figures& f)
{
    QStringList labels;
    QList<double> profit;
    for (const GroupFigures& g : f.brands) {
        labels << nameOrNone(g.name);
        profit << g.profit;
    }
    QChart* chart = moneyBars(labels, { { u"利润(万元)"_s, profit } });
    chart->legend()->hide();
    return chart;
}

// Three bar sets side by side for each salesperson, all on one 万元 axis.
QChart* salespeopleChart(const Figures& f)
{
    QStringList labels;
    QList<double> revenue, profit, commission;
    for (const GroupFigures& g : f.salespeople) {
        labels << nameOrNone(g.name);
        revenue << g.revenue;
        profit << g.profit;
        commission << g.commission;
    }
    return moneyBars(
        labels, { { u"销售额(万元)"_s, revenue }, { u"利润(万元)"_s, profit }, { u"业务提成(万元)"_s, commission } });
}

} // namespace overview
