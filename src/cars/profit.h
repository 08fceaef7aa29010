#pragma once
// Further costs and profit of a car, worked out from the texts of its 24 amount
// fields exactly as the detail window shows them.
#include <QHash>
#include <QString>
#include <QStringList>

namespace cars {

// The 22 further costs, in the order in which they are added and subtracted.
const QStringList& furtherCostColumns();
// All 24 input amounts: 购车价格, 卖出价格, then the 22 further costs.
const QStringList& amountColumns();

struct ProfitResult {
    double furtherCosts = 0; // 其它总费用
    double profit = 0; // 利润
    QString furtherCostsText; // as the fields show them (at most 15 significant digits)
    QString profitText;
    QStringList invalid; // columns whose text is no number within ±1e12, in the order of amountColumns()
    bool ok() const { return invalid.isEmpty(); }
};

// `texts` maps a column of amountColumns() to its field's text; a missing or blank
// text counts as 0. When any text is not a number within the amount limit, `invalid`
// names it and the sums are left at 0 (so no result is ever infinite).
ProfitResult computeProfit(const QHash<QString, QString>& texts);
// The same sums over amounts already read, one for each of amountColumns() in its
// order (a blank field is 0); the caller checked each is within the amount limit.
ProfitResult computeProfit(const QVector<double>& amounts);

} // namespace cars
