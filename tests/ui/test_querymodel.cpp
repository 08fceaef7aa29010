/*
 * Tests how a QueryModel shows an open Query's rows through a fixed list of grid columns. init
 * builds a fresh temporary program with four cars for each test function, so changes never carry
 * over. Each test opens a Query over cust_sp ordered by id and wraps it in a model. The Query
 * stays the only holder of the data: its opens, edits, posts and closes must show in the model,
 * and the model's setData must go back through the Query.
 */
#include "support/tempfolder.h"
#include "ui/querymodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using data::Query;
using data::TextFormat;
using testing::TempProgram;

class TestQueryModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;

    // Each row covers a display case: a double with a binary tail, a negative and a zero money
    // value, a date with a time, a large price with cents, and a last row whose date, price and
    // money are all NULL. Tests address these rows as 0–3 by id order.
    void addCars()
    {
        // 售价 is a money column: 123456700 ten-thousandths are 12345.67.
        QVERIFY(t->exec(u"insert into cust_sp (id, 汽车状态, 名称, 购车日期, 购车价格, 售价) values "
                        "(1, '已卖出', '宝马525Li', '2012-01-03', 0.1 + 0.2, 123456700), "
                        "(2, '在售', '奥迪A4L', '2013-05-18', 152000, -355000), "
                        "(3, '已卖出', '大众迈腾', '2011-07-15 09:30:00', 2097569300.25, 0), "
                        "(4, '在售', '丰田汉兰达', NULL, NULL, NULL)"_s));
    }
    QVector<ui::GridColumn> columns() const
    {
        // One field may feed more than one column under another format: 购车日期 shows as Date and
        // DateTime, and 购车价格 as Number and unformatted. The second string is the header, as the
        // header checks below confirm.
        return { { u"汽车状态"_s, u"汽车状态"_s, 70 }, { u"购车日期"_s, u"购车日期"_s, 100, TextFormat::Date },
            { u"购车日期"_s, u"购车时间"_s, 140, TextFormat::DateTime },
            { u"购车价格"_s, u"购车价格"_s, 90, TextFormat::Number }, { u"售价"_s, u"售价"_s, 90, TextFormat::Number },
            { u"购车价格"_s, u"价格原样"_s, 90 } };
    }
    // These are model column numbers, so they must stay in the same order as the list columns()
    // returns.
    enum Col { Status, Date, DateTime, Price, Money, PricePlain };

private slots:
    void init()
    {
        t = std::make_unique<TempProgram>();
        addCars();
    }
    void cleanup() { t.reset(); }

    void gridModelFollowsTheDataset()
    {
        Query q(&t->app->connection());
        ui::QueryModel model(&q, columns());
        // The tester watches every later signal and structure change of the model and fails the
        // test through QtTest on any inconsistency.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(Status, Qt::Horizontal).toString(), u"汽车状态"_s);
        QCOMPARE(model.headerData(DateTime, Qt::Horizontal).toString(), u"购车时间"_s);

        // Only changes from here on are counted, so the opening reset does not add to the count.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(q.append());
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(q.setValue(u"汽车状态"_s, u"在售"_s));
        // One cell change emits exactly one dataChanged, and it names the appended row, 4.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 4);
        QCOMPARE(model.index(4, Status).data().toString(), u"在售"_s);
        QVERIFY(q.post());
        QCOMPARE(model.rowCount(), 5);
        QVERIFY(q.remove());
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(q.append()); // left empty: dropped again on moving
        // Counts run 4 after remove, 5 with the blank appended row, and back to 4 once moveTo(1)
        // leaves it.
        QVERIFY(q.moveTo(1));
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(q.reopen());
        QCOMPARE(model.rowCount(), 4);
        q.close();
        // Closing the dataset empties the model rather than keeping the last rows.
        QCOMPARE(model.rowCount(), 0);
    }

    // What a grid cell shows and what the cell is as a value, for each kind of column.
    void displayAndValue_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << 0 << int(Status) << u"已卖出"_s << QVariant(u"已卖出"_s);
        QTest::newRow("short date") << 0 << int(Date) << u"2012-01-03"_s << QVariant(QDate(2012, 1, 3));
        QTest::newRow("date part of a date and time")
            << 2 << int(Date) << u"2011-07-15"_s << QVariant(QDate(2011, 7, 15));
        QTest::newRow("date and time") << 2 << int(DateTime) << u"2011-07-15 09:30:00"_s
                                       << QVariant(QDateTime(QDate(2011, 7, 15), QTime(9, 30)));
        // The value keeps the 00:00 time even though the text drops it.
        QTest::newRow("midnight shows the date only")
            << 0 << int(DateTime) << u"2012-01-03"_s << QVariant(QDateTime(QDate(2012, 1, 3), QTime(0, 0)));
        // As a double 0.1 + 0.2 is not exactly 0.3, yet the cell shows 0.3 while the value keeps
        // the exact double.
        QTest::newRow("number without binary tail") << 0 << int(Price) << u"0.3"_s << QVariant(0.1 + 0.2);
        QTest::newRow("whole number") << 1 << int(Price) << u"152000"_s << QVariant(152000.0);
        QTest::newRow("large number with cents") << 2 << int(Price) << u"2097569300.25"_s << QVariant(2097569300.25);
        QTest::newRow("plain column holding a double") << 0 << int(PricePlain) << u"0.3"_s << QVariant(0.1 + 0.2);
        QTest::newRow("money") << 0 << int(Money) << u"12345.67"_s << QVariant(12345.67);
        // Stored -355000 ten-thousandths are -35.5, shown without trailing zeros in a Number
        // column.
        QTest::newRow("negative money") << 1 << int(Money) << u"-35.5"_s << QVariant(-35.5);
        QTest::newRow("zero money") << 2 << int(Money) << u"0"_s << QVariant(0.0);
        QTest::newRow("null text") << 3 << int(Status) << u"在售"_s << QVariant(u"在售"_s);
        // NULL cells in typed columns show an empty text and give an invalid value.
        QTest::newRow("null date") << 3 << int(Date) << QString() << QVariant();
        QTest::newRow("null date and time") << 3 << int(DateTime) << QString() << QVariant();
        QTest::newRow("null number") << 3 << int(Price) << QString() << QVariant();
        QTest::newRow("null money") << 3 << int(Money) << QString() << QVariant();
    }
    void displayAndValue()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        Query q(&t->app->connection());
        ui::QueryModel model(&q, columns());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        const QModelIndex i = model.index(row, column);
        // Screen readers get the same text the cell shows.
        QCOMPARE(i.data(Qt::DisplayRole).toString(), text);
        QCOMPARE(i.data(Qt::AccessibleTextRole).toString(), text);
        const QVariant v = i.data(ui::ValueRole);
        // A NULL cell ends the check here, since an invalid value has no type to compare.
        QCOMPARE(v.isValid(), value.isValid());
        if (!value.isValid())
            return;
        QCOMPARE(v.typeId(), value.typeId());
        // Doubles are compared with == so that a difference in the last bits fails; the message
        // prints 17 significant digits to expose it.
        if (value.typeId() == QMetaType::Double)
            QVERIFY2(v.toDouble() == value.toDouble(), qPrintable(QString::number(v.toDouble(), 'g', 17)));
        else
            QCOMPARE(v, value);
        // The model's direct value accessor must agree with ValueRole.
        QCOMPARE(model.value(row, column), v);
    }

    void numbersAlignRight()
    {
        Query q(&t->app->connection());
        ui::QueryModel model(&q, columns());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        // Number columns stand right, plain text columns stay left.
        QCOMPARE(model.index(0, Price).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.index(0, Status).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }

    // An amount column shows money as reports do, is a number as a value and
    // stands right; text it cannot read as a number shows as it is.
    void amountsShowWithSeparators()
    {
        // A text in a column shown as Amount checks the fallback for values that are not numbers.
        QVERIFY(t->exec(u"update cust_sp set 车主名称 = 'abc' where id = 1"_s));
        Query q(&t->app->connection());
        ui::QueryModel model(&q,
            { { u"购车价格"_s, u"购车价格"_s, 90, TextFormat::Amount },
                { u"售价"_s, u"售价"_s, 90, TextFormat::Amount },
                { u"车主名称"_s, u"车主名称"_s, 90, TextFormat::Amount } });
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        const auto text = [&](int row, int column) { return model.index(row, column).data().toString(); };
        // Amounts always show two decimals and thousands separators: 0.1 + 0.2 gives 0.30, and
        // 123456700 stored ten-thousandths give 12,345.67.
        QCOMPARE(text(0, 0), u"0.30"_s);
        QCOMPARE(text(2, 0), u"2,097,569,300.25"_s);
        QCOMPARE(text(0, 1), u"12,345.67"_s);
        QCOMPARE(text(1, 1), u"-35.50"_s);
        // A NULL amount shows nothing rather than 0.00.
        QCOMPARE(text(3, 0), QString());
        QCOMPARE(text(0, 2), u"abc"_s);
        QCOMPARE(model.index(2, 0).data(Qt::AccessibleTextRole).toString(), u"2,097,569,300.25"_s);
        const QVariant v = model.index(2, 0).data(ui::ValueRole);
        QCOMPARE(v.typeId(), QMetaType::Double);
        QCOMPARE(v.toDouble(), 2097569300.25);
        QVERIFY(!model.index(3, 0).data(ui::ValueRole).isValid());
        QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    }

    // A pending value shows in its cell before it is stored, then as stored.
    void pendingValuesShowUntilStored()
    {
        Query q(&t->app->connection());
        ui::QueryModel model(&q, columns());
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        QVERIFY(q.setValue(u"售价"_s, u"8.5"_s));
        // Before post the cell shows the pending text exactly as set.
        QCOMPARE(model.index(0, Money).data().toString(), u"8.5"_s);
        QVERIFY(q.post());
        // After post the money column holds the stored form, shown again as 8.5 and read back as
        // the double 8.5.
        QCOMPARE(model.index(0, Money).data().toString(), u"8.5"_s);
        QCOMPARE(model.index(0, Money).data(ui::ValueRole), QVariant(8.5));
    }

    void editableModelEditsThroughTheDataset()
    {
        Query q(&t->app->connection());
        ui::QueryModel model(&q, columns());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        q.setSql({ u"select * from cust_sp order by id"_s });
        QVERIFY(q.open());
        // Until setEditable(true) the model refuses edits and does not offer the editable flag.
        QVERIFY(!model.setData(model.index(2, Status), u"在售"_s)); // read-only unless asked
        QVERIFY(!(model.flags(model.index(2, Status)) & Qt::ItemIsEditable));
        model.setEditable(true);
        QVERIFY(model.flags(model.index(2, Status)) & Qt::ItemIsEditable);
        // Editing a cell moves the dataset to that row and puts it in Edit; the change reaches the
        // database only on post.
        QVERIFY(model.setData(model.index(2, Status), u"在售"_s));
        QCOMPARE(q.currentRow(), 2);
        QCOMPARE(q.state(), Query::Edit);
        QCOMPARE(model.index(2, Status).data().toString(), u"在售"_s);
        QVERIFY(q.post());
        // Row 2 is the car with id 3, read back through the sqlite3 tool to prove the write left
        // the process.
        QCOMPARE(testing::sqlite3Tool(t->dbPath(), u"select 汽车状态 from cust_sp where id=3"_s), u"在售"_s);
    }
};

QTEST_MAIN(TestQueryModel)
#include "test_querymodel.moc"
