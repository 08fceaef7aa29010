// The detail window's amounts: further costs and profit worked out as they are
// typed, and the marks and messages for text that is no number.
#include "cardetailwindow.h"

#include "profit.h"

#include "data/query.h"
#include "data/values.h"
#include "ui/dialogs.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kCosts = u"其它总费用"_s;
const QString kProfit = u"利润"_s;

bool sameNumber(const QVariant& stored, double v)
{
    if (stored.isNull() || !stored.isValid())
        return false;
    bool ok = false;
    const double d = stored.toDouble(&ok);
    return ok && d == v && stored.typeId() != QMetaType::QString;
}

} // namespace

const QStringList& CarDetailWindow::numberColumns()
{
    static const QStringList cols = amountColumns() + QStringList { u"购车欠款"_s, u"客户欠款"_s };
    return cols;
}

bool CarDetailWindow::recalculate(bool store)
{
    QHash<QString, QString> texts;
    for (const QString& c : amountColumns())
        texts.insert(c, edit(c)->text());
    const ProfitResult r = computeProfit(texts);
    checkNumbers(false);
    if (!r.ok())
        return false; // the results keep their previous text until the amounts are numbers
    m_profitEdit->setText(r.profitText);
    m_furtherCostsEdit->setText(r.furtherCostsText);
    if (store && m_car.isOpen() && m_car.currentRow() >= 0) {
        if (!sameNumber(m_car.value(kCosts), r.furtherCosts))
            m_car.setValue(kCosts, r.furtherCosts);
        if (!sameNumber(m_car.value(kProfit), r.profit))
            m_car.setValue(kProfit, r.profit);
    }
    return true;
}

QStringList CarDetailWindow::checkNumbers(bool tell)
{
    QStringList bad;
    for (const QString& c : numberColumns()) {
        const QString t = edit(c)->text();
        const bool wrong = !t.trimmed().isEmpty() && !data::parseNumber(t);
        markInvalid(c, wrong);
        if (wrong)
            bad << c;
    }
    if (tell && !bad.isEmpty()) {
        // Name the first such field in the order the fields are typed.
        QString first = bad.first();
        for (QWidget* w : std::as_const(m_order))
            if (bad.contains(w->objectName())) {
                first = w->objectName();
                break;
            }
        tellNotANumber(first);
        if (auto* e = edit(first))
            e->setFocus();
    }
    return bad;
}

void CarDetailWindow::markInvalid(const QString& column, bool on)
{
    if (on == m_invalid.contains(column))
        return;
    auto* e = edit(column);
    if (on) {
        m_invalid << column;
        e->setStyleSheet(u"QLineEdit { background-color: #ffe0e0; border: 1px solid #d03030; }"_s);
        e->setToolTip(u"不是有效的数字"_s);
    } else {
        m_invalid.removeAll(column);
        e->setStyleSheet({});
        e->setToolTip({});
    }
}

void CarDetailWindow::tellNotANumber(const QString& column)
{
    const QString text = edit(column)->text();
    m_toldColumn = column;
    m_toldText = text;
    ui::warn(this, u"提示信息"_s,
        u"“%1”中的“%2”不是有效的数字，请输入数字（例如 1200 或 -35.5），或者清空它。"_s.arg(fieldName(column), text));
}

void CarDetailWindow::numberFieldLeft(const QString& column)
{
    // Told after the focus has settled, not from inside the focus change; and not
    // again when the field was left because the message about this very text took
    // the focus.
    const auto stillBad = [this, column] {
        const QString now = edit(column)->text();
        return !now.trimmed().isEmpty() && !data::parseNumber(now) && !(column == m_toldColumn && now == m_toldText);
    };
    if (!stillBad())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, column, stillBad] {
            if (stillBad())
                tellNotANumber(column);
        },
        Qt::QueuedConnection);
}

} // namespace cars
