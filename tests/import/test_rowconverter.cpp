// From a sheet's titles and cells to cars as they will be stored: the title table,
// the cells that cannot be read and why, and the further costs, profit and status
// worked out as the detail window works them out.
#include "cars/profit.h"
#include "data/schema.h"
#include "data/values.h"
#include "data/vin.h"
#include "importfixture.h"

#include <QTest>

using namespace Qt::StringLiterals;
using sheetimport::CarRow;

namespace {

// The field as the table gives it, or nothing where the car table has no such column.
QString ifPresent(const QString& column)
{
    return data::findTable(u"cust_sp"_s)->column(column) ? column : QString();
}

} // namespace

class TestRowConverter : public QObject {
    Q_OBJECT

private slots:
    void titleTable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::newRow("品牌") << u"品牌"_s << u"客户名称"_s;
        QTest::newRow("厂牌 with blanks") << u" 厂 牌 "_s << u"客户名称"_s;
        QTest::newRow("车型") << u"车型"_s << u"名称"_s;
        QTest::newRow("车名") << u"车名"_s << u"名称"_s;
        QTest::newRow("收车日期") << u"收车日期"_s << u"购车日期"_s;
        QTest::newRow("购入日期 with colon") << u"购入日期："_s << u"购车日期"_s;
        QTest::newRow("收车价 with unit") << u"收车价（元）"_s << u"购车价格"_s;
        QTest::newRow("进价") << u"进价"_s << u"购车价格"_s;
        QTest::newRow("车主") << u"车主"_s << u"车主名称"_s;
        QTest::newRow("原车主") << u"原车主"_s << u"车主名称"_s;
        QTest::newRow("买家") << u"买家"_s << u"客户名称1"_s;
        QTest::newRow("客户") << u"客户"_s << u"客户名称1"_s;
        QTest::newRow("售价") << u"售价"_s << u"卖出价格"_s;
        QTest::newRow("卖价") << u"卖价"_s << u"卖出价格"_s;
        QTest::newRow("备注") << u"备注"_s << u"汽车备注"_s;
        QTest::newRow("过户费") << u"过户费"_s << u"过户费用"_s;
        // A field's own name goes to that field, not to a look-alike of the table.
        QTest::newRow("车主电话") << u"车主电话"_s << u"车主电话"_s;
        QTest::newRow("客户名称") << u"客户名称"_s << u"客户名称"_s;
        // Fields of the car table's later columns are offered only once it has them.
        QTest::newRow("车牌") << u"车牌"_s << ifPresent(u"车牌号码"_s);
        QTest::newRow("车牌号") << u"车牌号"_s << ifPresent(u"车牌号码"_s);
        QTest::newRow("VIN") << u"VIN"_s << ifPresent(u"车架号"_s);
        QTest::newRow("车架号") << u"车架号"_s << ifPresent(u"车架号"_s);
        QTest::newRow("unknown") << u"序号"_s << QString();
        QTest::newRow("worked out, never taken") << u"利润"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void titleTable()
    {
        QFETCH(QString, title);
        QFETCH(QString, field);
        QCOMPARE(sheetimport::fieldForTitle(title), field);
    }

    void offeredFieldsAreColumnsOfTheCarTable()
    {
        const data::TableDef* car = data::findTable(u"cust_sp"_s);
        QVERIFY(!sheetimport::fields().isEmpty());
        for (const auto& f : sheetimport::fields()) {
            QVERIFY2(car->column(f.column), qPrintable(f.column));
            QVERIFY(f.column != u"汽车状态"_s && f.column != u"利润"_s && f.column != u"其它总费用"_s);
        }
    }

    // Costs, profit and status of an imported car are those the detail window would
    // store for the same amounts (cars::computeProfit, sold once a sale price is in).
    void profitAndStatusAsTheDetailWindow_data()
    {
        QTest::addColumn<QString>("bought");
        QTest::addColumn<QString>("sold");
        QTest::addColumn<QString>("saleDate");
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<QString>("polish");
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("costs");
        QTest::addColumn<double>("profit");
        QTest::newRow("on sale") << u"12,000"_s << u""_s << u""_s << u""_s << u""_s << u"在售"_s << 0.0 << -12000.0;
        QTest::newRow("sold with costs") << u"1.2万"_s << u"￥13,500"_s << u"2024/4/1"_s << u"300"_s << u"0.1"_s
                                         << u"已卖出"_s << 300.1 << 1199.9;
        QTest::newRow("sold for nothing")
            << u"500"_s << u"0"_s << u""_s << u""_s << u""_s << u"已卖出"_s << 0.0 << -500.0;
        // The detail window decides by the sale price: a date alone sells nothing.
        QTest::newRow("sale date without price")
            << u"500"_s << u""_s << u"2024/4/1"_s << u""_s << u""_s << u"在售"_s << 0.0 << -500.0;
        QTest::newRow("binary tails as the window adds them") << u"0.3"_s << u"0.6"_s << u""_s << u"0.1"_s << u"0.2"_s
                                                              << u"已卖出"_s << 0.1 + 0.2 << 0.6 - 0.3 - 0.1 - 0.2;
    }
    void profitAndStatusAsTheDetailWindow()
    {
        QFETCH(QString, bought);
        QFETCH(QString, sold);
        QFETCH(QString, saleDate);
        QFETCH(QString, transfer);
        QFETCH(QString, polish);
        QFETCH(QString, status);
        QFETCH(double, costs);
        QFETCH(double, profit);
        const QStringList titles { u"收车价"_s, u"售价"_s, u"卖出日期"_s, u"过户费"_s, u"抛光费"_s };
        const sheetimport::RowConverter conv(titles, testing::tableFields(titles));
        const CarRow row = conv.convert({ bought, sold, saleDate, transfer, polish });
        QCOMPARE(row.state, CarRow::Ready);
        QCOMPARE(row.values[conv.columnOf(u"汽车状态"_s)].toString(), status);
        QCOMPARE(row.values[conv.columnOf(u"其它总费用"_s)].toDouble(), costs);
        QCOMPARE(row.values[conv.columnOf(u"利润"_s)].toDouble(), profit);

        // The window's own rule over the texts its fields would show.
        QHash<QString, QString> texts;
        for (const QString& col : cars::amountColumns()) {
            const int at = conv.columnOf(col);
            if (at >= 0 && !row.values[at].isNull())
                texts.insert(col, data::numberText(row.values[at]));
        }
        const auto window = cars::computeProfit(texts);
        QVERIFY(window.ok());
        QCOMPARE(row.values[conv.columnOf(u"其它总费用"_s)].toDouble(), window.furtherCosts);
        QCOMPARE(row.values[conv.columnOf(u"利润"_s)].toDouble(), window.profit);
    }

    void unreadableCellsRefuseTheRow_data()
    {
        QTest::addColumn<QStringList>("cells"); // 品牌, 车型, 收车日期, 收车价, 售价
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("sound") << QStringList { u"丰田"_s, u"雷凌"_s, u"2024/3/5"_s, u"8万"_s, u""_s }
                               << int(CarRow::Ready) << QStringList();
        QTest::newRow("bad date and amount")
            << QStringList { u"丰田"_s, u"雷凌"_s, u"明天"_s, u"abc"_s, u""_s } << int(CarRow::Refused)
            << QStringList { u"收车日期：“明天”不是有效的日期"_s, u"收车价：“abc”不是有效的金额"_s };
        QTest::newRow("amount out of range")
            << QStringList { u"丰田"_s, u"雷凌"_s, u""_s, u""_s, u"2,000,000,000,000"_s } << int(CarRow::Refused)
            << QStringList { u"售价：“2,000,000,000,000”超出范围：数字必须在 ±1000000000000 之内"_s };
        QTest::newRow("name too long") << QStringList { u"丰田"_s, QString(101, u'车'), u""_s, u""_s, u""_s }
                                       << int(CarRow::Refused) << QStringList { u"车型：太长，最多100个字"_s };
        QTest::newRow("blank") << QStringList { u" "_s, u""_s, u""_s, u"\t"_s, u""_s } << int(CarRow::Empty)
                               << QStringList();
    }
    void unreadableCellsRefuseTheRow()
    {
        QFETCH(QStringList, cells);
        QFETCH(int, state);
        QFETCH(QStringList, reasons);
        const QStringList titles { u"品牌"_s, u"车型"_s, u"收车日期"_s, u"收车价"_s, u"售价"_s };
        const sheetimport::RowConverter conv(titles, testing::tableFields(titles));
        const CarRow row = conv.convert(cells);
        QCOMPARE(int(row.state), state);
        QStringList got;
        for (const auto& p : row.problems)
            got << p.reason;
        QCOMPARE(got, reasons);
    }

    // A VIN is stored in its normal form; one that fails the check refuses the row
    // with the check's own reason.
    void vinCheckedAsTheDetailWindowChecksIt()
    {
        const QStringList titles { u"品牌"_s, u"VIN"_s };
        const sheetimport::RowConverter conv(titles, testing::tableFields(titles));
        const CarRow sound = conv.convert({ u"大众"_s, u" lsvam4187 c2184847"_s });
        QCOMPARE(sound.state, CarRow::Ready);
        QCOMPARE(sound.values[conv.columnOf(u"车架号"_s)].toString(), u"LSVAM4187C2184847"_s);

        const CarRow wrong = conv.convert({ u"大众"_s, u"LSVAM4188C2184847"_s });
        QCOMPARE(wrong.state, CarRow::Refused);
        QCOMPARE(wrong.problems.size(), 1);
        QCOMPARE(wrong.problems.first().reason, u"VIN："_s + data::vinProblem(u"LSVAM4188C2184847"_s));
        QVERIFY(!data::vinProblem(u"LSVAM4188C2184847"_s).isEmpty());
    }

    // A row with content only in columns that are not imported is an empty row.
    void onlyImportedColumnsCount()
    {
        const QStringList titles { u"品牌"_s, u"序号"_s };
        const sheetimport::RowConverter conv(titles, { u"客户名称"_s, QString() });
        QCOMPARE(conv.convert({ u""_s, u"17"_s }).state, CarRow::Empty);
        QCOMPARE(conv.convert({ u"丰田"_s, u""_s }).state, CarRow::Ready);
    }
};

QTEST_GUILESS_MAIN(TestRowConverter)
#include "test_rowconverter.moc"
