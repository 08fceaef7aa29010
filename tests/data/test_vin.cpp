// The VIN check on real-format numbers: the check digit, the length, the letters
// never used, and the form a typed VIN is kept in.
#include "data/vin.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs each slot once per row of its matching _data function, and QFETCH reads the columns
// by the names given to addColumn.
class TestVin : public QObject {
    Q_OBJECT

private slots:
    void vinProblem_data()
    {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<QString>("problem"); // a part of the reason; empty: valid

        // Valid: check digits 0-9 and X, Chinese and foreign makers.
        QTest::newRow("Chinese, check digit 7") << u"LSVAM4187C2184847"_s << QString();
        QTest::newRow("Chinese, check digit 8") << u"LFV2A21K8D4123456"_s << QString();
        QTest::newRow("Chinese, check digit 1") << u"LVSHCAMB1CE123456"_s << QString();
        QTest::newRow("check digit X") << u"1M8GDM9AXKP042788"_s << QString();
        QTest::newRow("check digit 8 after a 0") << u"LGBH52E08DY123456"_s << QString();
        QTest::newRow("all ones") << u"11111111111111111"_s << QString();
        QTest::newRow("lower case is read upper case") << u"lsvam4187c2184847"_s << QString();
        QTest::newRow("blanks are dropped") << u" LSVAM 4187 C2184847 "_s << QString();
        // A null VIN must give no problem, so a car with no VIN typed is accepted.
        QTest::newRow("no VIN at all") << QString() << QString();

        // Wrong check digit: the expected and the found one named.
        QTest::newRow("X where 8 is due") << u"LGBH52E0XDY123456"_s << u"应为“8”，现在是“X”"_s;
        // Here a character other than the check digit is changed, or two are swapped, so the check
        // digit at position 9 no longer matches and is the one reported.
        QTest::newRow("one digit changed elsewhere") << u"LSVAM4187C2184848"_s << u"校验位（第 9 位）应为"_s;
        QTest::newRow("two characters swapped") << u"LSVAM4187C2148847"_s << u"校验位（第 9 位）应为"_s;
        // A letter in the check position is reported as the character found there, not as a
        // character not allowed.
        QTest::newRow("check digit a letter") << u"LSVAM418AC2184847"_s << u"现在是“A”"_s;

        // Length.
        QTest::newRow("16 characters") << u"LSVAM4187C218484"_s << u"应为 17 位，现在是 16 位"_s;
        QTest::newRow("18 characters") << u"LSVAM4187C21848470"_s << u"应为 17 位，现在是 18 位"_s;

        // Letters never used, wherever they are, and other characters.
        QTest::newRow("I") << u"LSVAM4187C2I84847"_s << u"第 12 位是“I”"_s;
        QTest::newRow("O for zero") << u"LSVAM4187C2184O47"_s << u"不能有字母 I、O、Q"_s;
        QTest::newRow("Q first") << u"QSVAM4187C2184847"_s << u"第 1 位是“Q”"_s;
        // The typed o is upper-cased before the check, so the message names O.
        QTest::newRow("lower case o") << u"lsvam4187c2184o47"_s << u"第 15 位是“O”"_s;
        // The I/O/Q reason must still appear when the length is also wrong.
        QTest::newRow("I in a VIN too short") << u"LSVAM4187I"_s << u"不能有字母 I、O、Q"_s;
        QTest::newRow("a dash") << u"LSVAM4187-2184847"_s << u"只能由数字和字母组成（第 10 位是“-”）"_s;
        QTest::newRow("a Chinese character") << u"苏VAM4187C2184847"_s << u"第 1 位是“苏”"_s;
    }
    void vinProblem()
    {
        QFETCH(QString, vin);
        QFETCH(QString, problem);
        const QString found = data::vinProblem(vin);
        // An empty expectation needs an empty result; otherwise the message only has to contain
        // the expected part, and on failure the whole message is printed.
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
    }

    void normalisedVin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("lower case") << u"lsvam4187c2184847"_s << u"LSVAM4187C2184847"_s;
        QTest::newRow("blanks and a tab") << u" lsv am4187\tC2184847 "_s << u"LSVAM4187C2184847"_s;
        // U+3000, the ideographic space, counts as a blank to drop, like the space and the tab.
        QTest::newRow("an ideographic blank") << u"LSVAM4187\u3000C2184847"_s << u"LSVAM4187C2184847"_s;
        // Only blanks are removed and letters upper-cased; a character that is not allowed is left
        // for vinProblem to report.
        QTest::newRow("other characters stay") << u"ab-1"_s << u"AB-1"_s;
    }
    void normalisedVin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(data::normalisedVin(typed), kept);
    }
};

QTEST_GUILESS_MAIN(TestVin)
#include "test_vin.moc"
