/*
 * Works out a car's further costs and profit from its amount fields. The text overload parses
 * every field and collects the names of those that fail. Only when all of them pass does it pass
 * the values, in column order, to the vector overload, which subtracts the purchase price and then
 * each further cost from the sale price.
 */
#include "profit.h"

#include "data/values.h"

using namespace Qt::StringLiterals;

namespace cars {

const QStringList& furtherCostColumns()
{
    // Built once, on the first call: 14 named columns followed by 配件费用1 to 配件费用8, which makes 22.
    static const QStringList cols = [] {
        QStringList c { u"介绍费"_s, u"漆面费用1"_s, u"漆面费用2"_s, u"漆面费用3"_s, u"漆面费用4"_s, u"内饰费用1"_s,
            u"内饰费用2"_s, u"内饰费用3"_s, u"内饰费用4"_s, u"抛光费用"_s, u"过户费用"_s, u"上牌费用"_s, u"迁出费用"_s,
            u"业务提成"_s };
        for (int i = 1; i <= 8; ++i)
            c << u"配件费用"_s + QString::number(i);
        return c;
    }();
    return cols;
}

const QStringList& amountColumns()
{
    static const QStringList cols = QStringList { u"购车价格"_s, u"卖出价格"_s } + furtherCostColumns();
    return cols;
}

ProfitResult computeProfit(const QHash<QString, QString>& texts)
{
    ProfitResult r;
    QHash<QString, double> v;
    for (const QString& col : amountColumns()) {
        const QString t = texts.value(col);
        // A blank text is 0 and is not parsed.
        if (t.trimmed().isEmpty()) {
            v.insert(col, 0.0);
            continue;
        }
        const auto n = data::parseNumber(t);
        // A failing column is left out of v. Once any column fails, the returned result keeps zero
        // sums and empty texts.
        if (!n || !data::isAmountInRange(*n))
            r.invalid << col;
        else
            v.insert(col, *n);
    }
    if (!r.ok())
        return r;
    QVector<double> amounts;
    amounts.reserve(amountColumns().size());
    for (const QString& col : amountColumns())
        amounts << v.value(col);
    return computeProfit(amounts);
}

ProfitResult computeProfit(const QVector<double>& amounts)
{
    ProfitResult r;
    // Added and subtracted one by one in this order, as doubles, never rounded:
    // the stored figures must match what the reports total up.
    double costs = 0;
    // QVector::value gives 0 for a missing index, so a short vector counts the missing amounts as
    // 0. For example, {100000, 130000, 2000, 500} gives costs of 2500 and a profit of 27500.
    double profit = amounts.value(1) - amounts.value(0);
    for (qsizetype i = 2; i < amounts.size(); ++i) {
        costs += amounts[i];
        profit -= amounts[i];
    }
    r.furtherCosts = costs;
    r.profit = profit;
    r.furtherCostsText = data::numberText(costs);
    r.profitText = data::numberText(profit);
    return r;
}

} // namespace cars
