#pragma once
// The charts of the overview page, made from its figures. Money is drawn in 万元 (the
// tables beside them give every amount to the fen).
#include "overviewfigures.h"

class QChart;

namespace overview {

// Cars bought and sold per month (bars), revenue and profit (lines, second axis).
QChart* monthsChart(const Figures& f);
// Cars in stock per age band (bars), their capital (line, second axis).
QChart* stockChart(const Figures& f);
// Profit of the ten brands (bars).
QChart* brandsChart(const Figures& f);
// Revenue, profit and commission per salesperson (bars).
QChart* salespeopleChart(const Figures& f);

// The text of a month on an axis and in the tables: "2024-03".
QString monthText(const QDate& month);
// The shorter text under a bar: "24-03".
QString monthLabel(const QDate& month);

} // namespace overview
