/*
 * Tests the value helpers in data/values: plain number text, money text with grouping, whole-cent
 * rounding, and parsing of typed numbers, sheet amounts, sheet dates and stored dates. Each pair
 * is a Qt data-driven test: the `_data` slot declares columns and named rows, and QTest runs the
 * matching slot once per row, where QFETCH reads the row by column name and type. The column names
 * and types in each pair must agree, or QFETCH fails at run time.
 */
#include "data/values.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestValues : public QObject {
    Q_OBJECT
private slots:
    // numberText gives the shortest text for the value, with no grouping and no trailing zeros, so
    // whole values print without a decimal point.
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("whole") << 218350.0 << u"218350"_s;
        QTest::newRow("negative") << -129375.0 << u"-129375"_s;
        QTest::newRow("half") << 800.5 << u"800.5"_s;
        // In doubles, 0.1 + 0.2 is 0.30000000000000004, yet the text must be "0.3", so numberText
        // does not print every binary digit.
        QTest::newRow("binary tail") << 0.1 + 0.2 << u"0.3"_s;
        QTest::newRow("negative tail") << -(0.1 + 0.2) << u"-0.3"_s;
        QTest::newRow("large with cents") << 2097569300.25 << u"2097569300.25"_s;
        QTest::newRow("no thousands separators") << 1234567.0 << u"1234567"_s;
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(data::numberText(value), text);
    }

    // amountText always gives two decimals and groups the whole part in threes with commas,
    // keeping the minus sign in front of the first group.
    void amountText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << u"0.00"_s;
        QTest::newRow("below a thousand") << 999.5 << u"999.50"_s;
        QTest::newRow("thousands") << 1030475.5 << u"1,030,475.50"_s;
        QTest::newRow("negative total") << -15961975.5 << u"-15,961,975.50"_s;
        QTest::newRow("binary tail") << 0.1 + 0.2 << u"0.30"_s;
        // 1.005 is held as a double slightly below 1.005, so naive binary rounding would give
        // 1.00; the expected 1.01 follows the decimal as written.
        QTest::newRow("half cent up") << 1.005 << u"1.01"_s;
        QTest::newRow("negative half cent") << -2.675 << u"-2.68"_s;
        // -0.004 rounds to zero cents and must print as "0.00", with no minus sign.
        QTest::newRow("rounds to zero") << -0.004 << u"0.00"_s;
        QTest::newRow("billions") << 2097569300.25 << u"2,097,569,300.25"_s;
    }
    void amountText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(data::amountText(value), text);
    }

    // Whole cents, signed, rounded on the decimal text as typed.
    void roundedCents_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("zero") << 0.0 << qint64(0);
        QTest::newRow("half cent up") << 1.005 << qint64(101);
        QTest::newRow("below half") << 1.0049 << qint64(100);
        // 9.995 is 999.5 cents, which rounds up to 1000, turning 9.99 into 10.00.
        QTest::newRow("carries into the yuan") << 9.995 << qint64(1000);
        // Halves go away from zero: -267.5 cents becomes -268, not -267.
        QTest::newRow("negative half cent away from zero") << -2.675 << qint64(-268);
        // The result is larger than a 32-bit integer can hold, which is why the column is qint64.
        QTest::newRow("large") << 2097569300.25 << qint64(209756930025);
    }
    void roundedCents()
    {
        QFETCH(double, value);
        QFETCH(qint64, cents);
        QCOMPARE(data::roundedCents(value), cents);
    }

    // parseNumber accepts an optional sign and decimals, trims blanks, and refuses text that is
    // only a sign, is cut short, or has separators.
    void parseNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << u"500"_s << true << 500.0;
        QTest::newRow("blanks") << u" 7 "_s << true << 7.0;
        QTest::newRow("decimal") << u"0.1"_s << true << 0.1;
        QTest::newRow("negative") << u"-30"_s << true << -30.0;
        QTest::newRow("lone minus") << u"-"_s << false << 0.0;
        QTest::newRow("incomplete exponent") << u"1e"_s << false << 0.0;
        QTest::newRow("letters") << u"abc"_s << false << 0.0;
        QTest::newRow("thousands separator") << u"1,000"_s << false << 0.0;
        QTest::newRow("empty") << u""_s << false << 0.0;
        // Full-width forms, as Chinese input methods type them.
        QTest::newRow("full-width digits") << u"１２３４５"_s << true << 12345.0;
        QTest::newRow("full-width sign and point") << u"－１２．５"_s << true << -12.5;
        QTest::newRow("full-width plus") << u"＋７"_s << true << 7.0;
        // Ideographic spaces (U+3000) are trimmed like ASCII blanks.
        QTest::newRow("full-width with ideographic spaces") << u"\u3000８００\u3000"_s << true << 800.0;
        QTest::newRow("full-width and ASCII mixed") << u"1２.５"_s << true << 12.5;
        QTest::newRow("full-width lone minus") << u"－"_s << false << 0.0;
        QTest::newRow("full-width thousands separator") << u"１，０００"_s << false << 0.0;
        // Digits of other scripts are refused even though they are digits.
        QTest::newRow("other script digits") << u"\u0661\u0662"_s << false << 0.0;
    }
    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = data::parseNumber(text);
        QCOMPARE(v.has_value(), ok);
        // Refused rows carry 0.0 in the value column, but that column is only checked when ok is
        // true.
        if (ok)
            QCOMPARE(*v, value);
    }

    // Amounts as dealers type them in their sheets; everything parseNumber reads too.
    void parseSheetAmount_data()
    {
        // parseSheetAmount accepts comma grouping, yuan signs and units on top of what parseNumber
        // reads.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << u"12000"_s << true << 12000.0;
        QTest::newRow("thousands") << u"12,000"_s << true << 12000.0;
        QTest::newRow("millions with decimals") << u"1,234,567.5"_s << true << 1234567.5;
        // 万 multiplies by ten thousand: 1.2 becomes 12000, and 8.35万元 becomes 83500.
        QTest::newRow("ten thousands") << u"1.2万"_s << true << 12000.0;
        QTest::newRow("ten thousands of yuan") << u"8.35万元"_s << true << 83500.0;
        QTest::newRow("yuan sign") << u"￥12000"_s << true << 12000.0;
        QTest::newRow("half-width yuan sign") << u"¥ 9,500"_s << true << 9500.0;
        QTest::newRow("yuan after") << u"9000元"_s << true << 9000.0;
        QTest::newRow("full-width") << u"１２，０００"_s << true << 12000.0;
        QTest::newRow("negative") << u"-1,500"_s << true << -1500.0;
        // Groups after a comma must be exactly three digits, so "1,2" is not read as a decimal and
        // "12,00" is refused.
        QTest::newRow("comma as decimal") << u"1,2"_s << false << 0.0;
        QTest::newRow("misplaced group") << u"12,00"_s << false << 0.0;
        QTest::newRow("unit alone") << u"万"_s << false << 0.0;
        // Text with no number in it is refused rather than read as zero.
        QTest::newRow("words") << u"面议"_s << false << 0.0;
        QTest::newRow("empty") << u""_s << false << 0.0;
    }
    void parseSheetAmount()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto v = data::parseSheetAmount(text);
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QCOMPARE(*v, value);
    }

    // parseSheetDate reads dates written with slashes, dots, Chinese markers, in compact form or
    // full-width, and also day serial numbers.
    void parseSheetDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid = no date
        QTest::newRow("slashes") << u"2024/3/5"_s << QDate(2024, 3, 5);
        QTest::newRow("dots") << u"2024.3.5"_s << QDate(2024, 3, 5);
        QTest::newRow("Chinese") << u"2024年3月5日"_s << QDate(2024, 3, 5);
        QTest::newRow("compact") << u"20240305"_s << QDate(2024, 3, 5);
        QTest::newRow("full-width") << u"２０２４／３／５"_s << QDate(2024, 3, 5);
        QTest::newRow("serial") << u"45356"_s << QDate(2024, 3, 5);
        // The fraction of a serial is a time of day and is dropped: 45356.75 is still 2024-03-05.
        QTest::newRow("serial with time") << u"45356.75"_s << QDate(2024, 3, 5);
        QTest::newRow("serial of 1900-03-01") << u"61"_s << QDate(); // too small: no date of a car book
        // Four digits are neither a compact date nor an accepted serial, so no date comes out.
        QTest::newRow("year alone") << u"2024"_s << QDate();
        // 2023 is not a leap year, so the day is refused rather than moved to March.
        QTest::newRow("no such day") << u"2023/2/29"_s << QDate();
        QTest::newRow("words") << u"明天"_s << QDate();
    }
    void parseSheetDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // value_or(QDate()) turns "no date" into an invalid QDate, so one column compares both
        // outcomes.
        QCOMPARE(data::parseSheetDate(text).value_or(QDate()), date);
    }

    // normaliseDate writes the stored form yyyy-MM-dd with zero-padded parts, and keeps the time
    // only when it is not midnight.
    void normaliseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty = refused
        QTest::newRow("stored form") << u"2024-03-05"_s << u"2024-03-05"_s;
        QTest::newRow("short parts") << u"2024-3-5"_s << u"2024-03-05"_s;
        QTest::newRow("slashes") << u"2024/3/5"_s << u"2024-03-05"_s;
        QTest::newRow("dots") << u"2024.3.5"_s << u"2024-03-05"_s;
        QTest::newRow("compact") << u"20240305"_s << u"2024-03-05"_s;
        QTest::newRow("Chinese") << u"2024年3月5日"_s << u"2024-03-05"_s;
        QTest::newRow("with time") << u"2011-08-02 16:45:00"_s << u"2011-08-02 16:45:00"_s;
        QTest::newRow("midnight drops time") << u"2011-08-02 00:00"_s << u"2011-08-02"_s;
        QTest::newRow("no such day") << u"2023-02-29"_s << u""_s;
        QTest::newRow("not a date") << u"明天"_s << u""_s;
    }
    void normaliseDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const auto d = data::normaliseDate(text);
        // A refusal becomes an empty string here, matching the empty expected column.
        QCOMPARE(d.value_or(QString()), stored);
    }

    // The date alone, from text and from stored UTF-8 bytes alike, and always the
    // date part of what parseDateTime reads.
    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid = no date
        QTest::newRow("stored form") << u"2024-03-05"_s << QDate(2024, 3, 5);
        QTest::newRow("stored with time") << u"2011-08-02 16:45:07"_s << QDate(2011, 8, 2);
        QTest::newRow("leap day") << u"2024-02-29"_s << QDate(2024, 2, 29);
        QTest::newRow("no such day") << u"2023-02-29"_s << QDate();
        // An impossible time refuses the whole value, not just its time part.
        QTest::newRow("no such time") << u"2024-03-05 24:00:00"_s << QDate();
        QTest::newRow("letters in the digits") << u"2024-0a-05"_s << QDate();
        QTest::newRow("typed form") << u"2024/3/5 9:30"_s << QDate(2024, 3, 5);
        QTest::newRow("Chinese") << u"2024年3月5日"_s << QDate(2024, 3, 5);
        QTest::newRow("compact") << u"20240305"_s << QDate(2024, 3, 5);
        // Ten characters, the length of the stored form, are not enough on their own to make a
        // date.
        QTest::newRow("ten letters, no date") << u"2024年03月0"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }
    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // The UTF-8 bytes are kept in a named local because a QByteArrayView only points at bytes
        // and must not outlive them.
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(data::parseDate(text).value_or(QDate()), date);
        QCOMPARE(data::parseDate(QByteArrayView(utf8)).value_or(QDate()), date);
        const auto dt = data::parseDateTime(text);
        // For every row, parseDateTime must agree with parseDate on the date, including when no
        // date is found.
        QCOMPARE(dt ? dt->date() : QDate(), date);
    }
};

QTEST_GUILESS_MAIN(TestValues)
#include "test_values.moc"
