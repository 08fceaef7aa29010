// The detail window's checks of what is typed: further costs and profit worked out
// as amounts are typed, marks and messages for text that is no number (or one out
// of range), and for text longer than its column holds. Nothing typed is ever cut.
#include "cardetailwindow.h"

#include "profit.h"

#include "data/query.h"
#include "data/schema.h"
#include "data/values.h"
#include "data/vin.h"
#include "ui/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

// Columns of cust_sp that receive the two results when recalculate stores them.
const QString kCosts = u"其它总费用"_s;
const QString kProfit = u"利润"_s;

// True only when the stored value is set, converts to a double equal to v, and is not held as a
// string. A stored string such as "12" therefore always counts as different, so the number is
// written again.
bool sameNumber(const QVariant& stored, double v)
{
    if (stored.isNull() || !stored.isValid())
        return false;
    bool ok = false;
    const double d = stored.toDouble(&ok);
    return ok && d == v && stored.typeId() != QMetaType::QString;
}

// A number the program can store: finite and within the amount limit.
bool isGoodNumber(const QString& text)
{
    // Text that does not parse is rejected before the range is looked at, since the range test
    // needs a parsed value.
    const auto n = data::parseNumber(text);
    return n && data::isAmountInRange(*n);
}

} // namespace

// Built once, on the first call: the amount columns followed by the two debts. The checks walk the
// columns in this order.
const QStringList& CarDetailWindow::numberColumns()
{
    static const QStringList cols = amountColumns() + QStringList { u"购车欠款"_s, u"客户欠款"_s };
    return cols;
}

// Only the amount columns feed the results; the two debts are marked by checkNumbers but do not
// change further costs or profit.
bool CarDetailWindow::recalculate(bool store)
{
    QHash<QString, QString> texts;
    for (const QString& c : amountColumns())
        texts.insert(c, edit(c)->text());
    const ProfitResult r = computeProfit(texts);
    // Marks every number field, debts included, without any message, so the marks follow the
    // typing whether or not the results can be worked out.
    checkNumbers(false);
    if (!r.ok())
        return false; // the results keep their previous text until the amounts are numbers
    m_profitEdit->setText(r.profitText);
    m_furtherCostsEdit->setText(r.furtherCostsText);
    // Nothing is written while the car query is closed or stands on no row. A result already equal
    // as a number is not set again, so recalculating with unchanged amounts writes nothing.
    if (store && m_car.isOpen() && m_car.currentRow() >= 0) {
        if (!sameNumber(m_car.value(kCosts), r.furtherCosts))
            m_car.setOwnValue(kCosts, r.furtherCosts);
        if (!sameNumber(m_car.value(kProfit), r.profit))
            m_car.setOwnValue(kProfit, r.profit);
    }
    return true;
}

QStringList CarDetailWindow::checkNumbers(bool tell)
{
    QStringList bad;
    for (const QString& c : numberColumns()) {
        const QString t = edit(c)->text();
        const bool wrong = isBadNumber(c, t);
        // The tooltip tells which of the two faults it is: text that parses but fails the range
        // check, or text that does not parse at all.
        markInvalid(
            c, wrong, data::parseNumber(t) ? u"超出范围：数字必须在 ±1000000000000 之内"_s : u"不是有效的数字"_s);
        if (wrong)
            bad << c;
    }
    if (tell && !bad.isEmpty()) {
        // Name the first such field in the order the fields are typed.
        QString first = bad.first();
        // bad follows numberColumns order. This walk finds the bad field met first in focus order,
        // and falls back to the first of bad when none of them is in m_order.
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

// The number and length checks share this function through m_invalid. Setting a mark again
// replaces the tooltip, so the character count stays current, while clearing touches the style
// only for a column that was marked. A combo box is styled through its line edit, and the selector
// is the widget's own class name (QLineEdit, QPlainTextEdit, …), so the rule applies to that
// widget type.
void CarDetailWindow::markInvalid(const QString& column, bool on, const QString& why)
{
    QWidget* w = m_fields.value(column);
    if (!w)
        return;
    if (auto* c = qobject_cast<QComboBox*>(w))
        w = c->lineEdit();
    if (on) {
        if (!m_invalid.contains(column))
            m_invalid << column;
        w->setStyleSheet(u"%1 { background-color: #ffe0e0; border: 1px solid #d03030; }"_s.arg(
            QString::fromLatin1(w->metaObject()->className())));
        w->setToolTip(why);
    } else if (m_invalid.removeAll(column) > 0) {
        w->setStyleSheet({});
        w->setToolTip({});
    }
}

// --- text lengths ---------------------------------------------------------------------

int CarDetailWindow::limitOf(const QString& column)
{
    // The table is looked up once, on the first call. Only Text columns have a limit, their size
    // in characters; a missing table, a missing column or a non-text column gives 0.
    static const data::TableDef* cars = data::findTable(u"cust_sp"_s);
    const data::ColumnDef* c = cars ? cars->column(column) : nullptr;
    return c && c->type == data::ColType::Text ? c->size : 0;
}

QString CarDetailWindow::fieldText(const QString& column) const
{
    QWidget* w = m_fields.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    // Line breaks are counted as stored, two characters each: "ab", a line break and "cd" measure
    // 6 characters.
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText().replace(u'\n', u"\r\n"_s); // as it is stored
    return {};
}

static qsizetype charactersOf(const QString& text)
{
    // Counts code points, so a character stored as a surrogate pair counts once and not twice, as
    // QString::size would count it.
    return text.toUcs4().size();
}

QStringList CarDetailWindow::checkLengths(bool tell)
{
    QStringList bad;
    // Walking m_order makes bad come out in focus order, so the first one told is the first
    // reached by typing. Widgets with no limit are skipped.
    for (QWidget* w : std::as_const(m_order)) {
        const QString column = w->objectName();
        const int limit = limitOf(column);
        if (limit <= 0 || !m_fields.contains(column))
            continue;
        const qsizetype n = charactersOf(fieldText(column));
        const bool tooLong = n > limit;
        // Runs for every limited field each time, so the mark and its count follow the text. For
        // example, a limit of 20 with 23 characters gives 最多 20 个字，现在是 23 个字.
        markInvalid(column, tooLong, u"最多 %1 个字，现在是 %2 个字"_s.arg(limit).arg(n));
        if (tooLong)
            bad << column;
    }
    if (tell && !bad.isEmpty()) {
        tellTooLong(bad.first());
        if (QWidget* w = m_fields.value(bad.first()))
            w->setFocus();
    }
    return bad;
}

void CarDetailWindow::tellTooLong(const QString& column)
{
    // The column and text are remembered so that tellWhenLeft stays quiet when this message's own
    // focus change leaves the field. With a limit of 20 and 23 characters, the message gives 20,
    // 23 and 3 characters too many.
    const QString text = fieldText(column);
    m_toldColumn = column;
    m_toldText = text;
    ui::warn(this, u"提示信息"_s,
        u"“%1”最多只能填 %2 个字，现在是 %3 个字。多出的 %4 个字不能保存，请删去一些再保存。"_s.arg(fieldName(column))
            .arg(limitOf(column))
            .arg(charactersOf(text))
            .arg(charactersOf(text) - limitOf(column)));
}

// Told after the focus has settled, not from inside the focus change; and not again
// when the field was left because the message about this very text took the focus.
void CarDetailWindow::tellWhenLeft(const QString& column, bool (*wrong)(const QString& column, const QString& text),
    void (CarDetailWindow::*tell)(const QString&))
{
    // The predicate runs now and again when the queued call runs, because by then the text may be
    // fixed or the same text already told.
    const auto still = [this, column, wrong] {
        const QString now = fieldText(column);
        return wrong(column, now) && !(column == m_toldColumn && now == m_toldText);
    };
    if (!still())
        return;
    // Queued, so the message opens after the focus change has finished and not from inside it.
    QMetaObject::invokeMethod(
        this,
        [this, column, still, tell] {
            if (still())
                (this->*tell)(column);
        },
        Qt::QueuedConnection);
}

bool CarDetailWindow::isTooLong(const QString& column, const QString& text)
{
    return charactersOf(text) > limitOf(column);
}

bool CarDetailWindow::isBadNumber(const QString&, const QString& text)
{
    // Blank text passes because an empty amount is allowed; the column is not looked at.
    return !text.trimmed().isEmpty() && !isGoodNumber(text);
}

void CarDetailWindow::tellNotANumber(const QString& column)
{
    const QString text = edit(column)->text();
    m_toldColumn = column;
    m_toldText = text;
    // A text that parses but fails isGoodNumber is out of range; any other bad text did not parse.
    if (data::parseNumber(text))
        ui::warn(this, u"提示信息"_s,
            u"“%1”中的“%2”超出范围：数字必须在 -1000000000000 到 1000000000000 之间。"_s.arg(fieldName(column), text));
    else
        ui::warn(this, u"提示信息"_s,
            u"“%1”中的“%2”不是有效的数字，请输入数字（例如 1200 或 -35.5），或者清空它。"_s.arg(
                fieldName(column), text));
}

// --- the VIN -------------------------------------------------------------------------

QString CarDetailWindow::knownVinText(const QString& vin) const
{
    const QString v = data::normalisedVin(vin);
    // No query is run for an empty normalised VIN or when the car query has no connection.
    if (v.isEmpty() || !m_car.connection())
        return {};
    // Stored VINs may carry lower case or blanks from before they were checked.
    data::Query q(m_car.connection());
    q.setSql({ u"select 购车日期, 汽车状态 from cust_sp"_s,
        u"where upper(replace(车架号, ' ', '')) = :vin and id <> :id"_s, u"order by 购车日期 desc"_s });
    q.setParam(u"vin"_s, v);
    const QVariant id = m_car.isOpen() && m_car.currentRow() >= 0 ? m_car.value(u"id"_s) : QVariant();
    // -1 is bound instead of a null id, because id <> null matches no row in SQL and would hide
    // every other car.
    q.setParam(u"id"_s, id.isNull() ? QVariant(qint64(-1)) : id);
    // Rows are ordered newest purchase first, so only the latest car with this VIN is described. A
    // failed query reads as no match.
    if (!q.open() || q.isEmpty())
        return {};
    QStringList parts;
    const QString bought = data::displayText(q.value(u"购车日期"_s), data::TextFormat::Date);
    if (!bought.isEmpty())
        parts << bought + u" 购入"_s;
    // Either part may be missing; when both are, the notice is the prefix alone.
    const QString status = q.value(u"汽车状态"_s).toString().trimmed();
    if (!status.isEmpty())
        parts << status;
    return u"该车架号已登记："_s + parts.join(u"，"_s);
}

void CarDetailWindow::showVinNote()
{
    if (!isVisible())
        return; // the list moving under a hidden window asks the book nothing; shown, it is filled
    const QString vin = edit(u"车架号"_s)->text();
    QStringList lines;
    if (const QString problem = data::vinProblem(vin); !problem.isEmpty())
        lines << problem;
    if (const QString known = knownVinText(vin); !known.isEmpty())
        lines << known;
    // The problem comes first and the known car second, one per line. An empty list clears the
    // note.
    m_vinNote->setText(lines.join(u'\n'));
}

bool CarDetailWindow::confirmVin()
{
    if (!m_car.isPending(u"车架号"_s))
        return true; // asked when it was typed, not at every later save
    const QString vin = data::normalisedVin(edit(u"车架号"_s)->text());
    // m_acceptedVin holds the last VIN the user agreed to store, so saving it again asks nothing;
    // a different VIN is asked about anew.
    if (vin.isEmpty() || vin == m_acceptedVin)
        return true;
    const QString problem = data::vinProblem(vin);
    // The question is asked only for a VIN with a problem. Another car's use of the VIN is then
    // added to the question's text.
    if (problem.isEmpty())
        return true;
    QString text = u"车架号“%1”：%2。"_s.arg(vin, problem);
    if (const QString known = knownVinText(vin); !known.isEmpty())
        text += u"\n"_s + known + u"。"_s;
    text += u"\n仍要保存这个车架号吗？"_s;
    // Declining puts the focus back in 车架号 and returns false.
    if (!ui::dialogs().ask(this, u"提示信息"_s, text)) {
        edit(u"车架号"_s)->setFocus();
        return false;
    }
    m_acceptedVin = vin;
    return true;
}

} // namespace cars
