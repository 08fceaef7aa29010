// The car detail window driven through its widgets: profit as amounts are typed,
// the status rule on 保存, moving through and searching the list, the focus order,
// the option lists, and the car's identity (车辆信息) with its VIN checks.
#include "carfixture.h"
#include "cars/cardetailwindow.h"
#include "cars/carlistfilter.h"
#include "data/values.h"
#include "ui/focusmover.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using carstest::clearText;
using carstest::typeText;

// Drives a cars::CarDetailWindow over a fresh fixture for each test and checks two things: what
// the widgets show, and what reached the database, read through f->stored. cars() is the query
// under the window. Its state, current row and modified flag show whether the window began
// editing, moved to another car, or left changes pending.
class TestCarDetailWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<carstest::Fixture> f;
    // The window under test. It is rebuilt in init for every test function, so no focus, marking
    // or pending edit carries from one test to the next.
    std::unique_ptr<cars::CarDetailWindow> form;
    // Database ids of the three cars added in init, in list order. The tests rely on car1 at row
    // 0, car2 at row 1 and car3 at row 2 when they call moveTo.
    qint64 car1 = 0, car2 = 0, car3 = 0;

    data::Query& cars() { return f->app->cars(); }
    // Hands back the window's line edit bound to column c. The tests type into it as a user would.
    QLineEdit* line(const QString& c) { return form->edit(c); }
    // The brand drop-down is editable, so a brand is typed through its own line edit.
    QLineEdit* brandEdit() { return form->brandCombo()->lineEdit(); }

private slots:
    // Runs before each test function. It builds a fixture, adds three cars with different money
    // states, lists them and builds the window over the fixture's filter and option sources.
    void init()
    {
        f = std::make_unique<carstest::Fixture>();
        // Every later step needs a working database, so the test stops here if the fixture failed.
        QVERIFY(f->ok);
        // car1 stores a profit of -100000. That equals 0 − 100000 − 0, so the stored and computed
        // figures agree.
        car1 = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"客户名称"_s, u"宝马"_s }, { u"名称"_s, u"宝马320i"_s },
            { u"购车价格"_s, 100000.0 }, { u"利润"_s, -100000.0 }, { u"其它总费用"_s, 0.0 } });
        // car2 has no stored profit, and its 介绍费 of 500 is counted among the further costs. The
        // window must therefore compute the profit: 0 − 80000 − 500 = −80500.
        car2 = f->addCar({ { u"汽车状态"_s, u"在售"_s }, { u"客户名称"_s, u"奥迪"_s }, { u"名称"_s, u"奥迪A4"_s },
            { u"购车价格"_s, 80000.0 }, { u"介绍费"_s, 500.0 } }); // 利润 never stored
        // car3 is sold at 1000 and has no purchase price. Clearing its sale price later leaves a
        // profit of exactly 0.
        car3 = f->addCar({ { u"汽车状态"_s, u"已卖出"_s }, { u"客户名称"_s, u"大众"_s }, { u"名称"_s, u"帕萨特"_s },
            { u"卖出价格"_s, 1000.0 } });
        // The list must be filled before the window is built, so the window starts with car1 as
        // the current car.
        QVERIFY(f->listCars());
        form = std::make_unique<cars::CarDetailWindow>(
            *f->filter, f->app->brands(), f->app->optionLists(), f->app->photos());
    }
    void cleanup()
    {
        // The window goes first, because it was built from the fixture's filter and app objects.
        form.reset();
        f.reset();
    }

    // Shows what showCar puts on screen and how the window and the query's current row stay
    // together.
    void showsTheCurrentCarAndWorksOutItsProfit()
    {
        form->showCar();
        QCOMPARE(form->windowTitle(), u"汽车详细信息"_s);
        QVERIFY(form->isMaximized());
        QCOMPARE(line(u"名称"_s)->text(), u"宝马320i"_s);
        QCOMPARE(form->brandCombo()->currentText(), u"宝马"_s);
        // For car1 the edit shows the stored profit as a plain number, with no decimals.
        QCOMPARE(form->profitEdit()->text(), u"-100000"_s);
        // A car whose profit was never stored shows the computed one, and showing it
        // is no change of the car.
        QVERIFY(cars().moveTo(1));
        QCOMPARE(line(u"名称"_s)->text(), u"奥迪A4"_s);
        QCOMPARE(form->profitEdit()->text(), u"-80500"_s);
        QCOMPARE(form->furtherCostsEdit()->text(), u"500"_s);
        // Filling in a computed profit and further costs must not mark the row modified, or a
        // plain look at a car would need saving.
        QVERIFY(!cars().isModified());
        // The list follows the window and the window the list, both ways.
        form->previousCar();
        QCOMPARE(cars().currentRow(), 0);
        QCOMPARE(line(u"名称"_s)->text(), u"宝马320i"_s);
    }

    // Each row gives a sale-price text, the status expected after saving, and the profit. In every
    // row the purchase price is 500, 漆面费用1 is 30 and 业务提成 is 100, so the further costs are 130 and
    // the profit is sale − 630.
    void statusOnSave_data()
    {
        QTest::addColumn<QString>("sale");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("profit");
        // A blank sale price counts as 0 in the sum, so the profit is −630, and the car stays 在售.
        QTest::newRow("no sale price: on sale") << u""_s << u"在售"_s << -630.0;
        // 700 − 500 − 130 = 70, and a filled price makes the car 已卖出.
        QTest::newRow("sold at 700") << u"700"_s << u"已卖出"_s << 70.0;
        // The profit matches the blank case, yet a filled 0 still counts as a sale.
        QTest::newRow("a price of 0 counts as filled") << u"0"_s << u"已卖出"_s << -630.0;
    }
    void statusOnSave()
    {
        QFETCH(QString, sale);
        QFETCH(QString, status);
        QFETCH(double, profit);
        form->showCar();
        // keyClicks appends, so the stored 100000 is cleared first.
        clearText(line(u"购车价格"_s));
        QTest::keyClicks(line(u"购车价格"_s), u"500"_s);
        QTest::keyClicks(line(u"漆面费用1"_s), u"30"_s);
        QTest::keyClicks(line(u"业务提成"_s), u"100"_s);
        QTest::keyClicks(line(u"卖出价格"_s), sale);
        // data::numberText formats the expected profit the same way the edit shows it, for example
        // 70 rather than 70.00.
        QCOMPARE(form->profitEdit()->text(), data::numberText(profit));
        QCOMPARE(form->furtherCostsEdit()->text(), u"130"_s);

        // The status is decided only here, on save. The message and all four stored columns are
        // checked after it.
        form->saveCar();
        QCOMPARE(f->dlg.lastShown().caption, u"信息"_s);
        QCOMPARE(f->dlg.lastShown().text, u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, u"汽车状态"_s).toString(), status);
        QCOMPARE(f->stored(car1, u"利润"_s).toDouble(), profit);
        QCOMPARE(f->stored(car1, u"其它总费用"_s).toDouble(), 130.0);
        QCOMPARE(f->stored(car1, u"购车价格"_s).toDouble(), 500.0);
        // Ready for further changes.
        QCOMPARE(cars().state(), data::Query::Edit);
        QVERIFY(!cars().isModified());
    }

    // Clearing the sale price of a sold car turns it back to 在售 on the next save, but it leaves
    // the sale date alone.
    void clearingTheSalePriceSellsNoMore()
    {
        QVERIFY(cars().moveTo(2));
        form->showCar();
        // The first save keeps 已卖出, because car3's sale price of 1000 is still there.
        QTest::keyClicks(line(u"卖出日期"_s), u"2024-03-05"_s);
        form->saveCar();
        QCOMPARE(f->stored(car3, u"汽车状态"_s).toString(), u"已卖出"_s);
        clearText(line(u"卖出价格"_s));
        // With no purchase price and no costs, an empty sale price gives a profit of 0.
        QCOMPARE(form->profitEdit()->text(), u"0"_s);
        form->saveCar();
        QCOMPARE(f->stored(car3, u"汽车状态"_s).toString(), u"在售"_s);
        // The cleared price is stored as null, not as 0; 0 would count as a sale again.
        QVERIFY(f->stored(car3, u"卖出价格"_s).isNull());
        QCOMPARE(f->stored(car3, u"卖出日期"_s).toString(), u"2024-03-05"_s);
        QCOMPARE(f->stored(car3, u"利润"_s).toDouble(), 0.0);
    }

    // 购车欠款 and 客户欠款 are stored, but they take no part in the profit sum.
    void debtsNeverChangeTheProfit()
    {
        form->showCar();
        const QString before = form->profitEdit()->text();
        QTest::keyClicks(line(u"购车欠款"_s), u"3000"_s);
        QTest::keyClicks(line(u"客户欠款"_s), u"2000"_s);
        QCOMPARE(form->profitEdit()->text(), before);
        form->saveCar();
        // The stored profit is still car1's −100000 after both debts are saved.
        QCOMPARE(f->stored(car1, u"利润"_s).toDouble(), -100000.0);
        QCOMPARE(f->stored(car1, u"购车欠款"_s).toDouble(), 3000.0);
    }

    // car3 is used because it has no purchase price. With its sale price cleared, only the two
    // typed costs remain. 0.1 + 0.2 must show as 0.3 and the profit as −0.3, with no binary
    // rounding tail.
    void tenthsAddUpWithoutATail()
    {
        QVERIFY(cars().moveTo(2));
        form->showCar();
        clearText(line(u"卖出价格"_s));
        QTest::keyClicks(line(u"抛光费用"_s), u"0.1"_s);
        QTest::keyClicks(line(u"配件费用1"_s), u"0.2"_s);
        QCOMPARE(form->furtherCostsEdit()->text(), u"0.3"_s);
        QCOMPARE(form->profitEdit()->text(), u"-0.3"_s);
    }

    // Follows one bad amount from typing, through leaving the field, to 保存 and moving on. It
    // checks when a message appears and that nothing is lost.
    void anAmountThatIsNotANumber()
    {
        form->showCar();
        // Focus-out messages need an active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        const QString profit = form->profitEdit()->text();
        auto* sale = line(u"卖出价格"_s);
        sale->setFocus();
        // Typing a minus sign on the way to a negative amount says nothing yet.
        QTest::keyClicks(sale, u"-"_s);
        QVERIFY(form->isMarkedInvalid(u"卖出价格"_s));
        QCOMPARE(form->profitEdit()->text(), profit);
        QCOMPARE(f->messages(), 0);
        // The text now reads -5, which is valid again: −5 − 100000 = −100005.
        QTest::keyClicks(sale, u"5"_s);
        QVERIFY(!form->isMarkedInvalid(u"卖出价格"_s));
        QCOMPARE(form->profitEdit()->text(), u"-100005"_s);

        // Leaving the field with such a text names the field.
        QTest::keyClicks(sale, u"e"_s);
        QVERIFY(form->isMarkedInvalid(u"卖出价格"_s));
        QCOMPARE(form->profitEdit()->text(), u"-100005"_s);
        line(u"客户欠款"_s)->setFocus();
        // QTRY_COMPARE waits, because the message may come after the focus change has been
        // handled.
        QTRY_COMPARE(f->messages(), 1);
        QCOMPARE(f->dlg.lastShown().caption, u"提示信息"_s);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Warning);
        QVERIFY(f->dlg.lastText().contains(u"卖出价格"_s));
        QVERIFY(f->dlg.lastText().contains(u"-5e"_s));
        // Passing through the field again with the same text does not repeat it.
        sale->setFocus();
        line(u"客户欠款"_s)->setFocus();
        QTest::qWait(20);
        QCOMPARE(f->messages(), 1);

        // 保存 stores nothing, says so again and keeps what was typed.
        QTest::keyClicks(line(u"名称"_s), u"X"_s);
        form->saveCar();
        QCOMPARE(f->messages(), 2);
        QVERIFY(f->dlg.lastText().contains(u"卖出价格"_s));
        QCOMPARE(f->stored(car1, u"名称"_s).toString(), u"宝马320i"_s);
        QCOMPARE(f->stored(car1, u"汽车状态"_s).toString(), u"在售"_s);
        QVERIFY(cars().isModified());
        QCOMPARE(sale->text(), u"-5e"_s);
        // Moving on is refused the same way rather than losing the typing.
        form->nextCar();
        QCOMPARE(f->messages(), 3);
        QCOMPARE(cars().currentRow(), 0);

        // Backspace turns -5e back into -5. The same save now stores the amount, the profit and
        // the name typed earlier.
        QTest::keyClick(sale, Qt::Key_Backspace);
        form->saveCar();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, u"卖出价格"_s).toDouble(), -5.0);
        QCOMPARE(f->stored(car1, u"利润"_s).toDouble(), -100005.0);
        QCOMPARE(f->stored(car1, u"名称"_s).toString(), u"宝马320iX"_s);
    }

    // A real message box takes the focus, so the field is left while its message is
    // up; that must not bring the same message a second time.
    void aBadAmountIsToldOnce_data()
    {
        // The bad text to type, and whether 保存 is reached by its Alt+S mnemonic or by clicking the
        // button directly.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byKey");
        // Four kinds of bad text: a lone minus, a thousands separator, an exponent past the double
        // range, and NaN. Each is tried both ways.
        for (const QString& text : { u"-"_s, u"12,000"_s, u"1e309"_s, u"NaN"_s }) {
            QTest::addRow("%s, Alt+S", qPrintable(text)) << text << true;
            QTest::addRow("%s, button activated in place", qPrintable(text)) << text << false;
        }
    }
    // Only one message may appear, even though the box itself moves focus away from the bad field.
    void aBadAmountIsToldOnce()
    {
        QFETCH(QString, text);
        QFETCH(bool, byKey);
        // Messages that take the focus as a modal box does.
        struct FocusTakingDialogs : ui::ScriptedDialogs {
            QWidget* elsewhere = nullptr;
            void message(QWidget* parent, const QString& caption, const QString& text, ui::Icon icon) override
            {
                ui::ScriptedDialogs::message(parent, caption, text, icon);
                elsewhere->setFocus();
            }
        };
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        FocusTakingDialogs dialogs;
        // The search box lies outside the data fields, so moving focus there counts as leaving the
        // price field.
        dialogs.elsewhere = form->searchEdit();
        QLineEdit* price = line(u"购车价格"_s);
        price->setFocus();
        QVERIFY(price->hasFocus());
        clearText(price);
        typeText(price, text);
        if (byKey)
            QTest::keyClick(price, Qt::Key_S, Qt::AltModifier); // the button clicks itself a moment later
        else
            form->saveButton()->click();
        // QTRY_VERIFY waits for the first message, since with Alt+S the click itself is delayed.
        QTRY_VERIFY(!dialogs.shown.isEmpty());
        QTest::qWait(50); // a second message would be queued by now
        QCOMPARE(dialogs.shown.size(), 1);
        // The message quotes both the column and the exact bad text, for example “购车价格”中的“12,000”.
        QVERIFY(dialogs.lastText().contains(u"“购车价格”中的“%1”"_s.arg(text)));
        QCOMPARE(f->stored(car1, u"购车价格"_s).toDouble(), 100000.0); // nothing stored
        // A different bad text left later is told again.
        price->setFocus();
        typeText(price, u"x"_s);
        dialogs.elsewhere->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.shown.size(), 2);
    }

    // A text longer than its column holds is kept whole in the box, marked, and told
    // about by name and limit; saving waits until it fits. Nothing is ever cut.
    void aTextOverItsLimitIsToldNotCut_data()
    {
        // The column to fill, the label the message may use instead of the column name, and that
        // column's character limit.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("limit");
        QTest::newRow("car name, 100") << u"名称"_s << u"汽车名称"_s << 100;
        QTest::newRow("brand drop-down, 50") << u"客户名称"_s << u"汽车类别"_s << 50;
        QTest::newRow("remarks, 250") << u"汽车备注"_s << u"备注"_s << 250;
    }
    void aTextOverItsLimitIsToldNotCut()
    {
        QFETCH(QString, column);
        QFETCH(QString, label);
        QFETCH(int, limit);
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // form->field gives the widget bound to the column. A combo is typed into through its line
        // edit, and the remarks through a QPlainTextEdit.
        QWidget* w = form->field(column);
        QVERIFY(w);
        w->setFocus();
        // limit + 1 copies of one character, for example 101 for 名称.
        const QString pasted = QString(limit + 1, u'长');
        QWidget* typeInto = w;
        if (auto* c = qobject_cast<QComboBox*>(w))
            typeInto = c->lineEdit();
        if (auto* e = qobject_cast<QLineEdit*>(typeInto)) {
            e->selectAll();
            e->insert(pasted); // as a paste does
        } else {
            auto* p = qobject_cast<QPlainTextEdit*>(w);
            p->selectAll();
            p->insertPlainText(pasted);
        }
        // The over-long text already sits in the query's buffer, so the box and the row agree.
        QCOMPARE(cars().value(column).toString(), pasted); // kept whole
        QVERIFY(form->isMarkedInvalid(column));

        // Clicking 保存 brings exactly one message, and no 资料已保存 follows.
        form->saveButton()->click();
        QCOMPARE(f->messages(), 1);
        const QString told = f->dlg.lastText();
        // For 名称 the message must contain 最多只能填 100 个字，现在是 101 个字.
        QVERIFY2(told.contains(u"最多只能填 %1 个字，现在是 %2 个字"_s.arg(limit).arg(limit + 1)), qPrintable(told));
        QVERIFY2(told.contains(label) || told.contains(column), qPrintable(told));
        QVERIFY(!told.contains(u"资料已保存"_s));
        // car1's stored 名称 shows that the save wrote nothing. In every row the check uses this
        // column, which no row changes.
        QCOMPARE(f->stored(car1, u"名称"_s).toString(), u"宝马320i"_s); // nothing stored

        // One character less, and it is stored whole.
        const QString fits = QString(limit, u'长');
        if (auto* e = qobject_cast<QLineEdit*>(typeInto)) {
            e->selectAll();
            e->insert(fits);
        } else {
            auto* p = qobject_cast<QPlainTextEdit*>(w);
            p->selectAll();
            p->insertPlainText(fits);
        }
        QVERIFY(!form->isMarkedInvalid(column));
        form->saveButton()->click();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, column).toString(), fits);
    }

    // Leaving a field that is over its limit warns once by name. Leaving again with the same text
    // adds nothing.
    void leavingAFieldOverItsLimitTellsOnce()
    {
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QLineEdit* name = line(u"名称"_s);
        name->setFocus();
        name->selectAll();
        // 101 characters, one past 名称's limit of 100.
        name->insert(QString(101, u'长'));
        form->searchEdit()->setFocus(); // leaves the field
        QCoreApplication::processEvents();
        QCOMPARE(f->messages(), 1);
        QVERIFY(f->dlg.lastText().contains(u"“汽车名称”最多只能填 100 个字"_s));
        name->setFocus();
        form->searchEdit()->setFocus(); // left again, same text: nothing new
        QCoreApplication::processEvents();
        QCOMPARE(f->messages(), 1);
    }

    // Amounts are finite and within ±1e12: the profit never becomes inf and nothing
    // out of range is stored.
    void amountsOutOfRangeAreRefused_data()
    {
        // Each row types one out-of-range text into one amount column.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        // −1e308 and 1e308 are finite doubles, but they lie far outside ±1e12.
        QTest::newRow("purchase price -1e308") << u"购车价格"_s << u"-1e308"_s;
        QTest::newRow("sale price 1e308") << u"卖出价格"_s << u"1e308"_s;
        QTest::newRow("a further cost 1e308") << u"漆面费用1"_s << u"1e308"_s;
        // The row name says this value lies past what a double holds exactly. It is also above
        // 1e12.
        QTest::newRow("beyond exact doubles") << u"购车价格"_s << u"9007199254740993"_s;
        // Half a unit past 1e12 is already outside the bound.
        QTest::newRow("just beyond the bound") << u"卖出价格"_s << u"1000000000000.5"_s;
        // The range also applies to a debt, although debts never enter the profit.
        QTest::newRow("a debt") << u"购车欠款"_s << u"-2e12"_s;
    }
    // Checks that an out-of-range amount is marked, never drives the profit to inf, blocks 保存 with
    // one 超出范围 message, and that the bound itself is accepted.
    void amountsOutOfRangeAreRefused()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        form->showCar();
        const QString profit = form->profitEdit()->text();
        QLineEdit* e = line(column);
        clearText(e);
        typeText(e, text);
        QVERIFY(form->isMarkedInvalid(column));
        Q_UNUSED(profit);
        // No inf: the profit shows the last result of amounts in range.
        const auto shown = data::parseNumber(form->profitEdit()->text());
        QVERIFY2(shown && data::isAmountInRange(*shown / 30), qPrintable(form->profitEdit()->text()));
        form->saveButton()->click();
        QCOMPARE(f->messages(), 1);
        QVERIFY2(f->dlg.lastText().contains(u"超出范围"_s), qPrintable(f->dlg.lastText()));
        // car1's stored purchase price and profit are unchanged after the refused save.
        QCOMPARE(f->stored(car1, u"购车价格"_s).toDouble(), 100000.0);
        QCOMPARE(f->stored(car1, u"利润"_s).toDouble(), -100000.0);
        // The bound itself is fine.
        clearText(e);
        typeText(e, u"1000000000000"_s);
        QVERIFY(!form->isMarkedInvalid(column));
        form->saveButton()->click();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, column).toDouble(), 1e12);
    }

    // When the database refuses a value, the window shows a critical message and keeps every
    // change in the buffer.
    void aStorageErrorKeepsTheChanges()
    {
        form->showCar();
        QTest::keyClicks(line(u"名称"_s), u"Y"_s);
        // car1 has no purchase date, so the typed text is the whole field. Month 13 and day 45
        // make no valid date.
        QTest::keyClicks(line(u"购车日期"_s), u"2024-13-45"_s);
        form->saveCar();
        QCOMPARE(f->dlg.lastShown().kind, u"message"_s);
        QCOMPARE(f->dlg.lastShown().icon, ui::Icon::Critical);
        QVERIFY(f->dlg.lastText().contains(u"购车日期"_s));
        // The query stays in Edit with 名称 still 宝马320iY in its buffer, while the database still
        // has the old name.
        QCOMPARE(cars().state(), data::Query::Edit);
        QCOMPARE(cars().value(u"名称"_s).toString(), u"宝马320iY"_s);
        QCOMPARE(f->stored(car1, u"名称"_s).toString(), u"宝马320i"_s);
    }

    // Moving to another car, by button or through the list, first stores the pending changes,
    // including the recomputed profit.
    void movingStoresThePendingChanges()
    {
        form->showCar();
        // typeText appends to the existing name, which gives 宝马320i 新.
        typeText(line(u"名称"_s), u" 新"_s);
        // 5 is appended to 100000, giving 1000005, so the stored profit becomes −1000005.
        QTest::keyClicks(line(u"购车价格"_s), u"5"_s); // 1000005
        form->nextCar();
        QCOMPARE(cars().currentRow(), 1);
        QCOMPARE(line(u"名称"_s)->text(), u"奥迪A4"_s);
        QCOMPARE(f->stored(car1, u"名称"_s).toString(), u"宝马320i 新"_s);
        QCOMPARE(f->stored(car1, u"利润"_s).toDouble(), -1000005.0);
        // The status is not decided by a move.
        QCOMPARE(f->stored(car1, u"汽车状态"_s).toString(), u"在售"_s);

        // At the last car the changes are stored all the same and the window stays.
        QVERIFY(cars().moveTo(2));
        typeText(line(u"客户名称1"_s), u"李四"_s);
        // At the end the row stays at 2, but the change is still stored and no message is shown.
        form->nextCar();
        QCOMPARE(cars().currentRow(), 2);
        QCOMPARE(f->stored(car3, u"客户名称1"_s).toString(), u"李四"_s);
        QCOMPARE(f->messages(), 0);

        // 保存 right after a move saves the car now shown.
        form->previousCar();
        QCOMPARE(cars().currentRow(), 1);
        form->saveCar();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car2, u"利润"_s).toDouble(), -80500.0);
        QCOMPARE(f->stored(car2, u"其它总费用"_s).toDouble(), 500.0);
        // car3 still has its sale price, so it keeps 已卖出. The earlier move only stored the field;
        // it did not decide the status.
        QCOMPARE(f->stored(car3, u"汽车状态"_s).toString(), u"已卖出"_s);

        // A move in the main list stores the changes the same way.
        QTest::keyClicks(line(u"过户费用"_s), u"300"_s);
        QVERIFY(cars().moveTo(0)); // as a click in the list grid does
        QCOMPARE(f->stored(car2, u"过户费用"_s).toDouble(), 300.0);
        QCOMPARE(f->stored(car2, u"利润"_s).toDouble(), -80800.0);
        QCOMPARE(line(u"名称"_s)->text(), u"宝马320i 新"_s);
    }

    void closingKeepsThePendingChanges()
    {
        form->showCar();
        typeText(line(u"车主名称"_s), u"王五"_s);
        // Closing hides the window but stores nothing. The pending text stays in the query buffer,
        // still in Edit.
        form->closeButton()->click();
        QVERIFY(!form->isVisible());
        QCOMPARE(cars().state(), data::Query::Edit);
        QCOMPARE(cars().value(u"车主名称"_s).toString(), u"王五"_s);
        QVERIFY(f->stored(car1, u"车主名称"_s).isNull());
        // Showing the window again reads the buffer back, so the typing reappears.
        form->showCar();
        QCOMPARE(line(u"车主名称"_s)->text(), u"王五"_s);
    }

    // Typing in the search box first stores the shown car, then puts in place the detail search
    // and its narrower list.
    void searchBoxInstallsTheDetailSearch()
    {
        form->showCar();
        typeText(line(u"车主名称"_s), u"赵六"_s);
        // The surrounding blanks do not stop the match on 奥迪.
        form->searchEdit()->setText(u" 奥迪 "_s);
        QCOMPARE(cars().rowCount(), 1);
        QCOMPARE(line(u"名称"_s)->text(), u"奥迪A4"_s);
        // The query's text shows that the search also covers 客户手机 through a like pattern.
        QVERIFY(cars().lines().join(u'\n').contains(u"客户手机 like :pattern"_s));
        QCOMPARE(f->filter->kind(), cars::CarListFilter::Kind::DetailSearch);
        // The car shown before keeps what was typed: it was stored first.
        QCOMPARE(f->stored(car1, u"车主名称"_s).toString(), u"赵六"_s);
        // With no match the list is empty and the fields show nothing.
        form->searchEdit()->setText(u"没有这辆车"_s);
        QCOMPARE(cars().rowCount(), 0);
        QVERIFY(line(u"名称"_s)->text().isEmpty());
    }

    // A row appended to the query shows blank with a profit of 0, and 保存 inserts it.
    void aNewCarIsShownBlankAndStoredOnSave()
    {
        QVERIFY(cars().append());
        // The status is set directly so that the new car is 在售.
        QVERIFY(cars().setValue(u"汽车状态"_s, u"在售"_s));
        form->showCar();
        QVERIFY(line(u"名称"_s)->text().isEmpty());
        QCOMPARE(form->profitEdit()->text(), u"0"_s);
        typeText(brandEdit(), u"红旗"_s);
        typeText(line(u"名称"_s), u"红旗H5"_s);
        QTest::keyClicks(line(u"购车价格"_s), u"60000"_s);
        form->saveCar();
        // The new car is read back by its name, since no id is known for it.
        const auto row = f->rows(u"select 客户名称, 名称, 汽车状态, 利润 from cust_sp where 名称='红旗H5'"_s);
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0][0].toString(), u"红旗"_s); // a brand not in the tree is kept as typed
        QCOMPARE(row[0][2].toString(), u"在售"_s);
        // 0 − 60000 = −60000.
        QCOMPARE(row[0][3].toDouble(), -60000.0);
    }

    // An empty list plus focus in a field starts an insert. A move without typing must drop it
    // rather than store it.
    void anUntouchedBlankCarIsNotStored()
    {
        // A search that finds nothing leaves an empty list; entering a field starts a
        // new row, and moving on without typing must not store a blank car.
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->searchEdit()->setText(u"没有这辆车"_s);
        line(u"名称"_s)->setFocus();
        // Entering 名称 on the empty list starts an insert.
        QCOMPARE(cars().state(), data::Query::Insert);
        form->nextCar();
        // The table still holds only the three cars from init.
        QCOMPARE(f->rows(u"select count(*) from cust_sp"_s).value(0).value(0).toInt(), 3);
        QCOMPARE(f->messages(), 0);
    }

    // The date pickers open at today whatever the field holds. Setting a picker writes the field
    // as yyyy-MM-dd.
    void datePickersWriteTheFieldAndStartAtToday()
    {
        form->showCar();
        QCOMPARE(form->purchaseDatePicker()->date(), QDate::currentDate());
        QCOMPARE(form->saleDatePicker()->date(), QDate::currentDate());
        // Setting the pickers to today when the car is shown does not mark the row modified.
        QVERIFY(!cars().isModified());
        form->purchaseDatePicker()->setDate(QDate(2023, 7, 15));
        QCOMPARE(line(u"购车日期"_s)->text(), u"2023-07-15"_s);
        form->saleDatePicker()->setDate(QDate(2024, 1, 2));
        QCOMPARE(line(u"卖出日期"_s)->text(), u"2024-01-02"_s);
        form->saveCar();
        QCOMPARE(f->stored(car1, u"购车日期"_s).toString(), u"2023-07-15"_s);
        QCOMPARE(f->stored(car1, u"卖出日期"_s).toString(), u"2024-01-02"_s);
        QCOMPARE(f->stored(car1, u"汽车状态"_s).toString(), u"在售"_s); // the sale date decides nothing
        // Hiding and showing again resets the pickers to today, while the field keeps the stored
        // date.
        form->hide();
        form->showCar();
        QCOMPARE(form->purchaseDatePicker()->date(), QDate::currentDate());
        QCOMPARE(line(u"购车日期"_s)->text(), u"2023-07-15"_s);
    }

    // Focus entering a data field puts the query into Edit without marking any change.
    void enteringTheDataAreaBeginsEditing()
    {
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->searchEdit()->setFocus();
        // Saving with focus in the search box leaves the query in Browse.
        QVERIFY(cars().save());
        QCOMPARE(cars().state(), data::Query::Browse);
        line(u"车主电话"_s)->setFocus();
        QCOMPARE(cars().state(), data::Query::Edit);
        QVERIFY(!cars().isModified());
    }

    // Enter or Down walks every field and picker in a fixed order, wraps to the first field, and
    // Up walks it back.
    void focusOrder()
    {
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Column names stand for their bound widgets, and <… picker> entries stand for date
        // pickers. The order runs through owner, car, identity, costs, parts in name and cost
        // pairs, sale and customer.
        const QStringList expected {
            u"购车日期"_s,
            u"车主名称"_s,
            u"名称"_s,
            u"车主手机"_s,
            u"车主电话"_s,
            u"车主邮箱"_s,
            u"车主QQ"_s,
            u"车主身份证号"_s,
            u"车主地址"_s,
            u"汽车备注"_s,
            u"<购车日期 picker>"_s,
            u"客户名称"_s,
            u"车牌号码"_s,
            u"车架号"_s,
            u"发动机号"_s,
            u"车身颜色"_s,
            u"表显里程"_s,
            u"初次登记日期"_s,
            u"年检到期"_s,
            u"交强险到期"_s,
            u"<初次登记日期 picker>"_s,
            u"<年检到期 picker>"_s,
            u"<交强险到期 picker>"_s,
            u"购车价格"_s,
            u"购车欠款"_s,
            u"介绍人"_s,
            u"中介手机"_s,
            u"介绍费"_s,
            u"漆面费用1"_s,
            u"漆面费用2"_s,
            u"漆面费用3"_s,
            u"漆面费用4"_s,
            u"内饰费用1"_s,
            u"内饰费用2"_s,
            u"内饰费用3"_s,
            u"内饰费用4"_s,
            u"抛光费用"_s,
            u"过户费用"_s,
            u"上牌费用"_s,
            u"迁出费用"_s,
            u"业务员"_s,
            u"业务提成"_s,
            u"卖出日期"_s,
            u"配件1"_s,
            u"配件费用1"_s,
            u"配件2"_s,
            u"配件费用2"_s,
            u"配件3"_s,
            u"配件费用3"_s,
            u"配件4"_s,
            u"配件费用4"_s,
            u"配件5"_s,
            u"配件费用5"_s,
            u"配件6"_s,
            u"配件费用6"_s,
            u"配件7"_s,
            u"配件费用7"_s,
            u"配件8"_s,
            u"配件费用8"_s,
            u"卖出价格"_s,
            u"客户欠款"_s,
            u"利润"_s,
            u"<卖出日期 picker>"_s,
            u"客户名称1"_s,
            u"客户手机"_s,
            u"客户电话"_s,
            u"客户邮箱"_s,
            u"客户QQ"_s,
            u"客户身份证号"_s,
            u"客户地址"_s,
            u"客户备注"_s,
        };
        // Focus may rest on a child, such as a picker's inner editor, so the walk goes up through
        // the parents. It names a picker, or a widget that form->field maps back from its
        // objectName, and gives <outside> otherwise.
        const auto nameOf = [this](QWidget* w) -> QString {
            for (; w; w = w->parentWidget()) {
                if (w == form->purchaseDatePicker())
                    return u"<购车日期 picker>"_s;
                if (w == form->saleDatePicker())
                    return u"<卖出日期 picker>"_s;
                for (int i = 0; i < 3; ++i)
                    if (w == form->identityPickers()[i])
                        return u"<%1 picker>"_s.arg(
                            QStringList { u"初次登记日期"_s, u"年检到期"_s, u"交强险到期"_s }.at(i));
                if (form->field(w->objectName()) == w)
                    return w->objectName();
            }
            return u"<outside>"_s;
        };
        // The walk starts at the first field of the order.
        line(u"购车日期"_s)->setFocus();
        QStringList seen;
        for (int i = 0; i < expected.size(); ++i) {
            seen << nameOf(QApplication::focusWidget());
            // Enter everywhere but in the multi-line fields, where Down is used.
            QTest::keyClick(QApplication::focusWidget(), i % 3 == 1 ? Qt::Key_Down : Qt::Key_Return);
        }
        // The whole order must match, one name for each key press.
        QCOMPARE(seen, expected);
        // Past the last field it starts over at the first.
        QCOMPARE(nameOf(QApplication::focusWidget()), expected.first());
        // Up goes back through the same order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(nameOf(QApplication::focusWidget()), expected.last());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(nameOf(QApplication::focusWidget()), expected.at(expected.size() - 2));
    }

    // In the remarks, Return and keypad Enter move on rather than adding a line. In a part list,
    // Enter moves on without adding the typed name to the list.
    void enterNeverStartsANewLine()
    {
        form->showCar();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto* remark = qobject_cast<QPlainTextEdit*>(form->field(u"汽车备注"_s));
        remark->setFocus();
        QTest::keyClicks(remark, u"ab"_s);
        QTest::keyClick(remark, Qt::Key_Return);
        QTest::keyClick(remark, Qt::Key_Enter, Qt::KeypadModifier);
        // Both keys leave the text ab and move focus to the purchase date picker, which comes
        // after 汽车备注 in the order.
        QCOMPARE(remark->toPlainText(), u"ab"_s);
        QVERIFY(form->purchaseDatePicker()->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == form->purchaseDatePicker());
        // Enter in a part list moves on, rather than adding the typed name to the list.
        auto* part = form->partCombos()[0];
        part->setFocus();
        typeText(part->lineEdit(), u"轮胎"_s);
        QTest::keyClick(part->lineEdit(), Qt::Key_Return);
        // The list stays empty, but the typed text is kept, focus moves to 配件费用1, and the query
        // gets 轮胎.
        QCOMPARE(part->count(), 0);
        QCOMPARE(part->currentText(), u"轮胎"_s);
        QCOMPARE(QApplication::focusWidget(), line(u"配件费用1"_s));
        QCOMPARE(cars().value(u"配件1"_s).toString(), u"轮胎"_s);
    }

    // Checks the label buddies, the accessible names and the button captions.
    void labelsNameTheirFields()
    {
        const auto labels = form->findChildren<QLabel*>();
        // Returns the buddy of the first label with that exact text, or null.
        const auto buddyOf = [&](const QString& text) -> QWidget* {
            for (auto* l : labels)
                if (l->text() == text && l->buddy())
                    return l->buddy();
            return nullptr;
        };
        QCOMPARE(buddyOf(u"购车价格"_s), form->field(u"购车价格"_s));
        QCOMPARE(buddyOf(u"利润"_s), form->field(u"利润"_s));
        // Some labels differ from their columns: 中介费 names 介绍费, and 汽车类别 names 客户名称.
        QCOMPARE(buddyOf(u"中介费"_s), form->field(u"介绍费"_s));
        QCOMPARE(buddyOf(u"汽车类别"_s), form->field(u"客户名称"_s));
        QCOMPARE(buddyOf(u"智能查找"_s), form->searchEdit());
        // Every bound field that is shown has a label.
        for (const QString& c : { u"车主名称"_s, u"名称"_s, u"汽车备注"_s, u"漆面费用3"_s, u"配件5"_s, u"配件费用5"_s,
                 u"业务员"_s, u"卖出日期"_s, u"客户欠款"_s, u"客户名称1"_s, u"客户备注"_s }) {
            bool found = false;
            for (auto* l : labels)
                found = found || l->buddy() == form->field(c);
            QVERIFY2(found, qPrintable(c));
        }
        // The accessible name comes from the field's display name. For 漆面费用2 that is 漆面费用②, not
        // the column name.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(form->field(u"购车价格"_s));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), u"购车价格"_s);
        a = QAccessible::queryAccessibleInterface(form->field(u"漆面费用2"_s));
        QCOMPARE(a->text(QAccessible::Name), u"漆面费用②"_s);
        QCOMPARE(cars::CarDetailWindow::fieldName(u"配件费用3"_s), u"配件③费用"_s);
        // An & marks the mnemonic letter. 删除D has none.
        const QStringList captions { u"添加车辆和证件照片&A"_s, u"删除D"_s, u"全删&Q"_s, u"查看&V"_s, u"上一辆 &P"_s,
            u"下一辆 &N"_s, u"保存&S"_s, u"关闭&X"_s };
        QStringList shown;
        for (auto* b : { form->addPhotosButton(), form->deletePhotoButton(), form->deleteAllPhotosButton(),
                 form->viewPhotoButton(), form->previousCarButton(), form->nextCarButton(), form->saveButton(),
                 form->closeButton() })
            shown << b->text();
        QCOMPARE(shown, captions);
    }

    // The drop-downs are filled from brand and option-list rows. Duplicates appear once and rows
    // with an unknown zid are left out.
    void optionListsFillTheDropDowns()
    {
        // Brands from cust, parts from "配件" (each name once), salespersons from "业务员".
        QVERIFY(f->app->connection().exec(
            u"insert into cust (FatherId, 客户名称) values (0, '宝马'), (0, '奥迪'), (0, '宝马')"_s));
        // Looks up the zid of a 资料类别 in zllb, which tells the part names from the salesperson
        // names in zlmc.
        const auto zid = [&](const QString& cat) {
            return f->rows(u"select zid from zllb where 资料类别='"_s + cat + u"'"_s).value(0).value(0).toInt();
        };
        const int parts = zid(u"配件"_s), sales = zid(u"业务员"_s);
        QVERIFY(parts != sales);
        // 轮胎 is given twice. 孤儿 has zid 99, which is neither list, and must not appear anywhere.
        QVERIFY(f->app->connection().exec(
            u"insert into zlmc (zid, 名称) values (%1, '轮胎'), (%1, '脚垫'), (%1, '轮胎'), (%2, '张三'), (99, '孤儿')"_s
                .arg(parts)
                .arg(sales)));
        // Salespersons load only through this call, not through showCar.
        form->loadSalespersons();
        form->showCar();
        QCOMPARE(form->salespersonCombo()->count(), 1);
        QCOMPARE(form->salespersonCombo()->itemText(0), u"张三"_s);
        QCOMPARE(form->brandCombo()->count(), 2);
        // Every part combo holds the same two names; index 7 is the eighth, for 配件8.
        QCOMPARE(form->partCombos()[7]->count(), 2);
        QStringList items;
        for (int i = 0; i < form->partCombos()[0]->count(); ++i)
            items << form->partCombos()[0]->itemText(i);
        items.sort();
        QCOMPARE(items, (QStringList { u"脚垫"_s, u"轮胎"_s }));
        // Filling the lists is no change of the car, and the car's texts stay.
        QCOMPARE(form->brandCombo()->currentText(), u"宝马"_s);
        QVERIFY(form->partCombos()[0]->currentText().isEmpty());
        QVERIFY(!cars().isModified());

        // Later entries: parts and brands at the next showing, salespersons at the next start.
        QVERIFY(f->app->connection().exec(
            u"insert into zlmc (zid, 名称) values (%1, '座套'), (%2, '李四')"_s.arg(parts).arg(sales)));
        QVERIFY(f->app->connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '丰田')"_s));
        // The window is still open, so showing it only raises it and reloads nothing.
        form->showCar(); // already open: brought to the front only
        QCOMPARE(form->partCombos()[0]->count(), 2);
        // After closing and showing again, parts and brands reload to 3 each. Salespersons stay at
        // 1 until loadSalespersons runs.
        form->closeButton()->click();
        form->showCar();
        QCOMPARE(form->partCombos()[3]->count(), 3);
        QCOMPARE(form->brandCombo()->count(), 3);
        QCOMPARE(form->salespersonCombo()->count(), 1);
        form->loadSalespersons();
        QCOMPARE(form->salespersonCombo()->count(), 2);
        // A name chosen from a list is stored as text.
        form->salespersonCombo()->setFocus();
        form->salespersonCombo()->setCurrentIndex(form->salespersonCombo()->findText(u"李四"_s));
        emit form->salespersonCombo()->textActivated(u"李四"_s);
        form->saveCar();
        QCOMPARE(f->stored(car1, u"业务员"_s).toString(), u"李四"_s);
    }

    // --- 车辆信息 ---------------------------------------------------------------------

    void identityFieldsStoreAndReadBack()
    {
        // Checks the 车辆信息 fields and how they read back: storing, showing another car and coming
        // back, and the labels.
        const int colours = f->rows(u"select zid from zllb where 资料类别='车身颜色'"_s).value(0).value(0).toInt();
        QVERIFY(colours > 0);
        QVERIFY(f->app->connection().exec(
            u"insert into zlmc (zid, 名称) values (%1, '珍珠白'), (%1, '曜石黑')"_s.arg(colours)));
        form->showCar();
        QCOMPARE(form->colourCombo()->count(), 2);
        // typeText is used because the plate holds characters that keyClicks may not type.
        typeText(line(u"车牌号码"_s), u"苏A·12345"_s);
        QTest::keyClicks(line(u"车架号"_s), u"LSVAM4187C2184847"_s);
        QTest::keyClicks(line(u"发动机号"_s), u"CEA123456"_s);
        form->colourCombo()->setFocus();
        form->colourCombo()->setCurrentIndex(form->colourCombo()->findText(u"曜石黑"_s));
        emit form->colourCombo()->textActivated(u"曜石黑"_s);
        // Whole kilometres only: what is no digit never reaches the field.
        QTest::keyClicks(line(u"表显里程"_s), u"8a6.5,000"_s);
        QCOMPARE(line(u"表显里程"_s)->text(), u"865000"_s);
        QTest::keyClicks(line(u"初次登记日期"_s), u"2019-06-20"_s);
        // Pickers 1 and 2 belong to 年检到期 and 交强险到期, the same order nameOf uses.
        form->identityPickers()[1]->setDate(QDate(2025, 6, 30));
        form->identityPickers()[2]->setDate(QDate(2025, 7, 1));
        QCOMPARE(line(u"交强险到期"_s)->text(), u"2025-07-01"_s);
        form->saveCar();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s); // a valid VIN asks nothing

        // Expected display texts. A stored date is formatted through data::displayText with the
        // Date format, so it compares as yyyy-MM-dd.
        const QHash<QString, QString> expected { { u"车牌号码"_s, u"苏A·12345"_s },
            { u"车架号"_s, u"LSVAM4187C2184847"_s }, { u"发动机号"_s, u"CEA123456"_s }, { u"车身颜色"_s, u"曜石黑"_s },
            { u"表显里程"_s, u"865000"_s }, { u"初次登记日期"_s, u"2019-06-20"_s }, { u"年检到期"_s, u"2025-06-30"_s },
            { u"交强险到期"_s, u"2025-07-01"_s } };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(data::displayText(f->stored(car1, it.key()), data::TextFormat::Date) == it.value(),
                qPrintable(it.key() + u" = "_s + f->stored(car1, it.key()).toString()));
        // The mileage is also read back as a whole number.
        QCOMPARE(f->stored(car1, u"表显里程"_s).toLongLong(), 865000);

        // Another car shows its own (empty) identity; coming back shows the stored one.
        form->nextCar();
        QVERIFY(line(u"车架号"_s)->text().isEmpty());
        QVERIFY(form->colourCombo()->currentText().isEmpty());
        form->previousCar();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString shown
                = it.key() == u"车身颜色"_s ? form->colourCombo()->currentText() : line(it.key())->text();
            QVERIFY2(shown == it.value(), qPrintable(it.key() + u" shows "_s + shown));
        }
        // Labels name the new fields.
        for (const QString& c : expected.keys()) {
            bool found = false;
            for (auto* l : form->findChildren<QLabel*>())
                found = found || (l->buddy() == form->field(c) && l->text() == c);
            QVERIFY2(found, qPrintable(c));
        }
    }

    // Each row gives the typed text, the upper-cased text the field must then show, and part of
    // the note.
    void vinIsUpperCasedAndCheckedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("note"); // part of the red text beside the field; empty: none
        QTest::newRow("valid, lower case") << u"lsvam4187c2184847"_s << u"LSVAM4187C2184847"_s << QString();
        QTest::newRow("blanks dropped") << u"LFV2A 21K8D 4123456"_s << u"LFV2A21K8D4123456"_s << QString();
        // The row name says the check digit is wrong; the note names position 9.
        QTest::newRow("wrong check digit")
            << u"lsvam4187c2184848"_s << u"LSVAM4187C2184848"_s << u"校验位（第 9 位）应为"_s;
        QTest::newRow("16 characters") << u"LSVAM4187C218484"_s << u"LSVAM4187C218484"_s
                                       << u"应为 17 位，现在是 16 位"_s;
        // The note names the position of the O, and the text keeps it upper-cased.
        QTest::newRow("letter O") << u"lsvam4187c2184o47"_s << u"LSVAM4187C2184O47"_s << u"第 15 位是“O”"_s;
    }
    // The field upper-cases and drops blanks as text is typed, and the note beside it is updated
    // at once.
    void vinIsUpperCasedAndCheckedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, note);
        form->showCar();
        QTest::keyClicks(line(u"车架号"_s), typed);
        QCOMPARE(line(u"车架号"_s)->text(), shown);
        QCOMPARE(cars().value(u"车架号"_s).toString(), shown); // the car gets the upper-cased text
        if (note.isEmpty())
            QVERIFY2(form->vinNote()->text().isEmpty(), qPrintable(form->vinNote()->text()));
        else
            QVERIFY2(form->vinNote()->text().contains(note), qPrintable(form->vinNote()->text()));
        // Typing in the middle keeps the cursor where the character went.
        clearText(line(u"车架号"_s));
        QTest::keyClicks(line(u"车架号"_s), u"abc"_s);
        line(u"车架号"_s)->setCursorPosition(1);
        QTest::keyClicks(line(u"车架号"_s), u"x"_s);
        QCOMPARE(line(u"车架号"_s)->text(), u"AXBC"_s);
        QCOMPARE(line(u"车架号"_s)->cursorPosition(), 2);
        // Emptied: nothing to say.
        clearText(line(u"车架号"_s));
        QVERIFY(form->vinNote()->text().isEmpty());
    }

    // A VIN with a problem brings one question on 保存, and only until it is accepted. A VIN stored
    // that way is not asked about again.
    void saveAsksOnceAboutAVinWithAProblem()
    {
        form->showCar();
        const QString bad = u"LSVAM4187C2184848"_s;
        QTest::keyClicks(line(u"车架号"_s), bad);
        // The dialog record is cleared so that only this save is counted.
        f->dlg.clear();
        form->saveCar(); // answered No: nothing stored, back to the field
        QCOMPARE(f->dlg.shown.size(), 1);
        QCOMPARE(f->dlg.lastShown().kind, u"ask"_s);
        QVERIFY2(
            f->dlg.lastText().contains(bad) && f->dlg.lastText().contains(u"校验位"_s), qPrintable(f->dlg.lastText()));
        // Nothing is stored, and the row stays modified with the bad VIN.
        QVERIFY(f->stored(car1, u"车架号"_s).isNull());
        QVERIFY(cars().isModified());

        f->dlg.clear();
        // One Yes is queued for the next question.
        f->dlg.answers.enqueue(true);
        form->saveCar(); // Yes: stored, and no second question
        // Two dialogs are shown in all: the question, then 资料已保存!.
        QCOMPARE(f->dlg.shown.size(), 2);
        QCOMPARE(f->dlg.shown[0].kind, u"ask"_s);
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, u"车架号"_s).toString(), bad);

        // Saving the car again, or after other changes, asks no more about that VIN.
        f->dlg.clear();
        // A change to another field, then saving again, brings only the saved message.
        QTest::keyClicks(line(u"发动机号"_s), u"E1"_s);
        form->saveCar();
        QCOMPARE(f->dlg.shown.size(), 1);
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        // A car shown afresh with a bad VIN already stored asks nothing either.
        form->nextCar();
        form->previousCar();
        QVERIFY(!form->vinNote()->text().isEmpty());
        f->dlg.clear();
        form->saveCar();
        QCOMPARE(f->dlg.shown.size(), 1);
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
    }

    // A VIN another car already has is named in the note, with that car's purchase date and
    // status, but saving goes ahead. Matching ignores case, and a car is never matched against
    // itself.
    void aVinAnotherCarHasIsNamed()
    {
        const QString vin = u"LSVAM4187C2184847"_s;
        // car3 gets the VIN in lower case plus a purchase date, and the list is reloaded.
        QVERIFY(f->app->connection().exec(
            u"update cust_sp set 车架号='lsvam4187c2184847', 购车日期='2023-05-02' where id=%1"_s.arg(car3)));
        QVERIFY(f->listCars());
        form->showCar();
        QVERIFY(form->vinNote()->text().isEmpty());
        QTest::keyClicks(line(u"车架号"_s), vin.toLower());
        // The typed lower-case text matches car3's stored one. The note gives car3's date and its
        // 已卖出 status.
        QCOMPARE(form->vinNote()->text(), u"该车架号已登记：2023-05-02 购入，已卖出"_s);
        QCOMPARE(form->knownVinText(vin), u"该车架号已登记：2023-05-02 购入，已卖出"_s);
        // It is told, not refused.
        form->saveCar();
        QCOMPARE(f->dlg.lastText(), u"资料已保存!"_s);
        QCOMPARE(f->stored(car1, u"车架号"_s).toString(), vin);
        // A VIN with a problem that another car has: the one question names both.
        const QString bad = u"LSVAM4187C2184848"_s;
        // car2 now holds the bad VIN. It has no purchase date, so its note shows only 在售.
        QVERIFY(f->app->connection().exec(u"update cust_sp set 车架号='%1' where id=%2"_s.arg(bad).arg(car2)));
        clearText(line(u"车架号"_s));
        QTest::keyClicks(line(u"车架号"_s), bad);
        QVERIFY(form->vinNote()->text().contains(u"该车架号已登记：在售"_s)); // no purchase date stored
        f->dlg.answers.enqueue(true);
        form->saveCar();
        // The question is the second-to-last dialog, just before the saved message, and it carries
        // the same note.
        QVERIFY(f->dlg.shown.at(f->dlg.shown.size() - 2).text.contains(u"该车架号已登记：在售"_s));
        // A car never names itself: the first car now has the sold car's VIN again.
        clearText(line(u"车架号"_s));
        QTest::keyClicks(line(u"车架号"_s), vin);
        form->saveCar();
        // Shown on car3, the note names car1, which is 在售 with no date, and never car3 itself.
        QVERIFY(cars().locate(u"id"_s, car3));
        QCOMPARE(line(u"车架号"_s)->text(), vin); // a VIN stored in lower case is shown upper-cased
        QVERIFY(!cars().isModified()); // which is no change of the car
        QCOMPARE(form->vinNote()->text(), u"该车架号已登记：在售"_s);
    }
};

// QTEST_MAIN creates the application object and runs each private test slot, with init before it
// and cleanup after it.
QTEST_MAIN(TestCarDetailWindow)
#include "test_cardetailwindow.moc"
