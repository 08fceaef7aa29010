/*
 * Checks data::capitalAmount, which turns an amount into its Chinese capital-letter money text or
 * refuses it; each row gives the amount and the exact expected text, a refusal expected as an
 * empty string.
 */
#include "data/capitals.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestCapitals : public QObject {
    Q_OBJECT
private slots:
    void capitalAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text"); // empty: refused
        QTest::newRow("zero") << 0.0 << u"零元整"_s;
        QTest::newRow("half a yuan") << 0.5 << u"伍角整"_s;
        QTest::newRow("cents only") << 0.05 << u"伍分"_s;
        QTest::newRow("one yuan five fen") << 1.05 << u"壹元零伍分"_s;
        QTest::newRow("ten") << 10.0 << u"壹拾元整"_s;
        QTest::newRow("hundred thousand") << 100000.0 << u"壹拾万元整"_s;
        QTest::newRow("hundred thousand and one") << 100001.0 << u"壹拾万零壹元整"_s;
        QTest::newRow("inner zeros") << 1010.05 << u"壹仟零壹拾元零伍分"_s;
        QTest::newRow("ten million") << 10000000.0 << u"壹仟万元整"_s;
        QTest::newRow("all places") << 123456789.12 << u"壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"_s;
        QTest::newRow("contract price") << 123500.0 << u"壹拾贰万叁仟伍佰元整"_s;
        // An all-zero ten-thousands group is dropped and a single zero stands before the remaining
        // units.
        QTest::newRow("empty ten-thousands group") << 100000005.0 << u"壹亿零伍元整"_s;
        QTest::newRow("zero before a group") << 100010000.0 << u"壹亿零壹万元整"_s;
        QTest::newRow("yuan and jiao") << 1.5 << u"壹元伍角整"_s;
        // 1.005 is stored slightly below 1.005 in binary, yet the expected text rounds it up to
        // one fen.
        QTest::newRow("half cent rounds up") << 1.005 << u"壹元零壹分"_s;
        QTest::newRow("negative refused") << -1.0 << QString();
        QTest::newRow("a trillion refused") << 1e12 << QString();
        QTest::newRow("not a number refused") << std::nan("") << QString();
    }
    void capitalAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        // value_or maps a refusal to an empty string so it compares equal to the empty expected
        // text.
        QCOMPARE(data::capitalAmount(amount).value_or(QString()), text);
    }
};

QTEST_APPLESS_MAIN(TestCapitals)
#include "test_capitals.moc"
