#pragma once
// Text forms of dates and numbers, as the program shows and stores them.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace data {

// Short date "yyyy-MM-dd"; date and time "yyyy-MM-dd HH:mm:ss", time left out at midnight.
QString shortDate(const QDate& d);
QString dateTimeText(const QDateTime& dt);

// Stored date text (or any date the user typed: 2024-3-5, 2024/3/5, 2024.3.5,
// 20240305, with an optional time hh:mm[:ss]) to the stored form; nothing when it
// is no date.
std::optional<QString> normaliseDate(const QString& text);
std::optional<QDateTime> parseDateTime(const QString& text);
// The same for UTF-8 text as stored (a result's cell read without copying).
std::optional<QDateTime> parseDateTime(QByteArrayView utf8);
// The date alone of the same texts (of any time given too), without asking the
// time zone: what grids and totals read from every row.
std::optional<QDate> parseDate(const QString& text);
std::optional<QDate> parseDate(QByteArrayView utf8);

// The date part of a stored date value, for grids: "2011-07-15 09:30:00" -> "2011-07-15".
QString shortDateOf(const QVariant& stored);

// A number in general format with at most 15 significant digits, no thousands
// separators and no exponent for ordinary amounts: 0.1 + 0.2 -> "0.3".
QString numberText(double v);
QString numberText(const QVariant& v); // empty for Null

// An amount in whole cents, rounded half away from zero on its decimal text, so
// that 1.005 (1.00499999... as a double) is 101 as typed, -1.005 is -101. For
// finite amounts within kMoneyLimit.
qint64 roundedCents(double v);

// An amount as reports show it: thousands separators and two decimals, rounded
// half away from zero ("1,030,475.50", "-15,961,975.50"); no unit.
QString amountText(double v);
QString amountText(const QVariant& v); // empty for Null

// How a column's values read on screen and what they are as values. Amount is a
// number shown as reports show money (amountText).
enum class TextFormat { Plain, Date, DateTime, Number, Amount };

// The one text of a stored value in a grid cell or a bound field: dates without a
// midnight time (or only their date part), numbers in general format, amounts
// with separators and two decimals, anything else as it is (a double in Plain
// still loses its binary tail).
QString displayText(const QVariant& stored, TextFormat format);
// The value itself, typed: a number or an amount as a double, a date as a QDate,
// a date and time as a QDateTime, other values as they are; Null stays Null.
QVariant typedValue(const QVariant& stored, TextFormat format);

// Every amount typed is finite and within ±1 000 000 000 000, so every total and
// profit worked out of them stays a finite number in plain decimal form.
constexpr double kAmountLimit = 1e12;
inline bool isAmountInRange(double v)
{
    return v >= -kAmountLimit && v <= kAmountLimit;
} // false for NaN
// What a number column holds at most: sums of amounts stay below it, and every whole
// number below it is exact in a double. Money in ten-thousandths must fit 64 bits.
constexpr double kStoredNumberLimit = 1e15;
constexpr double kMoneyLimit = 9e14;

// Text typed as an amount: empty -> 0 via `empty`; "12.5", "-3", " 7 " -> number;
// anything else (a lone "-", "1e", "abc") -> nothing. Full-width digits, sign and
// point ("１２．５", "－３") read as their ASCII forms.
std::optional<double> parseNumber(const QString& text);

// An amount as a Chinese spreadsheet holds it: what parseNumber reads, and also
// thousands separators ("12,000"), a yuan sign before or 元 after ("￥12000",
// "12000元"), and 万 for ten thousands ("1.2万" -> 12000), in full-width forms too.
// Nothing for other text ("1,2", "万").
std::optional<double> parseSheetAmount(const QString& text);
// A date as a sheet holds it: what parseDate reads, in full-width digits too, or a
// spreadsheet's date serial number (days since 1899-12-30: 45356 -> 2024-03-05),
// taken only between 10000 and 100000 so that a year alone is no date.
std::optional<QDate> parseSheetDate(const QString& text);
QDate dateFromSerial(double serial);

} // namespace data
