// Further costs and profit from the texts of the 24 amount fields.
#include "cars/profit.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Texts = QHash<QString, QString>;
// Registers the hash type with Qt's meta-type system so QTest::addColumn and QFETCH can carry it
// as a data column.
Q_DECLARE_METATYPE(Texts)

class TestProfit : public QObject {
    Q_OBJECT
private slots:
    void columns()
    {
        const QStringList costs = cars::furtherCostColumns();
        // The further-cost list has 22 entries while the amount list has 24, and neither debt
        // field is among the amounts.
        QCOMPARE(costs.size(), 22);
        QCOMPARE(costs.first(), u"介绍费"_s);
        QCOMPARE(costs.at(13), u"业务提成"_s);
        QCOMPARE(costs.last(), u"配件费用8"_s);
        QCOMPARE(cars::amountColumns().size(), 24);
        QVERIFY(!cars::amountColumns().contains(u"购车欠款"_s));
        QVERIFY(!cars::amountColumns().contains(u"客户欠款"_s));
    }

    void compute_data()
    {
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QString>("costs");
        QTest::addColumn<QString>("profit");

        // Expected values are the texts computeProfit formats; an empty map gives zero costs and
        // zero profit.
        QTest::newRow("all empty") << Texts {} << u"0"_s << u"0"_s;
        const Texts unsold { { u"购车价格"_s, u"500"_s }, { u"漆面费用1"_s, u"30"_s }, { u"业务提成"_s, u"100"_s } };
        // Profit is sale price minus purchase price minus costs: with no sale price, 0 - 500 - (30
        // + 100) gives -630.
        QTest::newRow("unsold: minus price and costs") << unsold << u"130"_s << u"-630"_s;
        Texts sold = unsold;
        sold.insert(u"卖出价格"_s, u"700"_s);
        QTest::newRow("sold at 700") << sold << u"130"_s << u"70"_s;
        // The binary sum of 0.1 and 0.2 is 0.30000000000000004; formatted to 15 significant digits
        // it reads 0.3.
        QTest::newRow("0.1 + 0.2 keeps 15 digits")
            << Texts { { u"漆面费用2"_s, u"0.1"_s }, { u"配件费用8"_s, u"0.2"_s } } << u"0.3"_s << u"-0.3"_s;
        QTest::newRow("debts are not read")
            << Texts { { u"购车欠款"_s, u"999"_s }, { u"客户欠款"_s, u"abc"_s }, { u"卖出价格"_s, u"10"_s } } << u"0"_s
            << u"10"_s;
        // A field of only blanks reads as empty and surrounding blanks are ignored, so " 5 " reads
        // as 5.
        QTest::newRow("blank counts as empty")
            << Texts { { u"介绍费"_s, u"   "_s }, { u"卖出价格"_s, u" 5 "_s } } << u"0"_s << u"5"_s;
        // Costs are 12.25 + (-2.25) = 10 and profit is 0 - (-20) - 10 = 10, so negative amounts
        // are taken as they stand.
        QTest::newRow("negative and decimals")
            << Texts { { u"购车价格"_s, u"-20"_s }, { u"过户费用"_s, u"12.25"_s }, { u"迁出费用"_s, u"-2.25"_s } }
            << u"10"_s << u"10"_s;
        Texts every;
        for (const QString& c : cars::furtherCostColumns())
            every.insert(c, u"1"_s);
        every.insert(u"购车价格"_s, u"100000"_s);
        every.insert(u"卖出价格"_s, u"123456.78"_s);
        // 22 costs of 1 each give 22; profit is 123456.78 - 100000 - 22 = 23434.78.
        QTest::newRow("each of the 22 counts once") << every << u"22"_s << u"23434.78"_s;
        // 2345678 - 1234567.5 = 1111110.5, and the text carries no group separators.
        QTest::newRow("large amounts, no separators")
            << Texts { { u"购车价格"_s, u"1234567.5"_s }, { u"卖出价格"_s, u"2345678"_s } } << u"0"_s << u"1111110.5"_s;
    }

    void compute()
    {
        QFETCH(Texts, texts);
        QFETCH(QString, costs);
        QFETCH(QString, profit);
        const auto r = cars::computeProfit(texts);
        QVERIFY(r.ok());
        QCOMPARE(r.furtherCostsText, costs);
        QCOMPARE(r.profitText, profit);
    }

    void orderOfOperations()
    {
        // Subtracted one by one from the sale price: (0.3 - 0.1) - 0.2 is not
        // 0.3 - (0.1 + 0.2) in binary, and the stored number must be the first.
        const Texts t { { u"卖出价格"_s, u"0.3"_s }, { u"介绍费"_s, u"0.1"_s }, { u"漆面费用1"_s, u"0.2"_s } };
        const auto r = cars::computeProfit(t);
        double expected = 0.3;
        expected -= 0.0; // purchase price
        expected -= 0.1;
        expected -= 0.2;
        // Exact double comparison: the profit must equal the step-by-step subtraction, not one sum
        // of costs taken off at once.
        QCOMPARE(r.profit, expected);
        // Shows the two orders really differ for these numbers, so the comparison above tells them
        // apart.
        QVERIFY(r.profit != 0.3 - (0.1 + 0.2));
        QCOMPARE(r.furtherCosts, 0.1 + 0.2);
        QCOMPARE(r.furtherCostsText, u"0.3"_s);
    }

    void notANumber_data()
    {
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QStringList>("invalid");
        QTest::newRow("lone minus") << Texts { { u"购车价格"_s, u"-"_s } } << QStringList { u"购车价格"_s };
        QTest::newRow("unfinished exponent") << Texts { { u"上牌费用"_s, u"1e"_s } } << QStringList { u"上牌费用"_s };
        // The hash has no order, yet the invalid names must come in column order, sale price
        // before 配件费用3; the valid 介绍费 is not listed.
        QTest::newRow("two fields, in column order")
            << Texts { { u"配件费用3"_s, u"abc"_s }, { u"卖出价格"_s, u"1,000"_s }, { u"介绍费"_s, u"5"_s } }
            << QStringList { u"卖出价格"_s, u"配件费用3"_s };
    }

    void notANumber()
    {
        QFETCH(Texts, texts);
        QFETCH(QStringList, invalid);
        const auto r = cars::computeProfit(texts);
        QVERIFY(!r.ok());
        QCOMPARE(r.invalid, invalid);
        // On failure neither text is filled, so nothing can be shown as a number.
        QVERIFY(r.profitText.isEmpty());
        QVERIFY(r.furtherCostsText.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestProfit)
#include "test_profit.moc"
