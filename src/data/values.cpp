/*
 * Converts dates and numbers between their stored text and their values. Each date parser tries
 * storedForm's fixed layouts first. The byte-view versions fall back to decoding UTF-8 and calling
 * the QString versions, which then try regular expressions. On output, dateTimeText drops a
 * midnight time, numberText keeps at most 15 significant digits, and amountText rounds to cents
 * through decimal text. The sheet parsers first map full-width characters to ASCII, then hand the
 * text to parseNumber or parseDate. displayText and typedValue choose among these by TextFormat.
 */
#include "values.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace data {

QString shortDate(const QDate& d)
{
    return d.toString(u"yyyy-MM-dd"_s);
}

QString dateTimeText(const QDateTime& dt)
{
    // Only exact midnight drops the time; 00:00:01 keeps it.
    if (dt.time() == QTime(0, 0))
        return shortDate(dt.date());
    return dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

namespace {

// The two forms the program stores, "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss", read by
// hand: reports and grids read two dates of every row, and the regular expression
// alone cost as much as running their query. Nothing for any other text. Date and
// time stay apart: a QDateTime in local time asks the time zone (a stat of the zone
// file per value), which the date alone never needs.
struct StoredForm {
    QDate date;
    QTime time;
};

// The accessor parameter lets one reader serve QString and raw UTF-8 bytes without converting
// either.
template <class Text, class Char> std::optional<StoredForm> storedForm(const Text& s, Char at(const Text&, qsizetype))
{
    const qsizetype n = s.size();
    // Checking the length first makes indices 4, 7, 10, 13 and 16 safe to read. "2024-03-05
    // 9:05:00" is 18 long and falls through to the regular expression.
    if (!(n == 10 || (n == 19 && at(s, 10) == ' ' && at(s, 13) == ':' && at(s, 16) == ':')) || at(s, 4) != '-'
        || at(s, 7) != '-')
        return std::nullopt;
    // A non-digit gives -1, which makes the QDate or QTime built from it invalid.
    const auto digits = [&](qsizetype from, int count) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const Char c = at(s, i);
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const int year = digits(0, 4);
    const QDate d(year, digits(5, 2), digits(8, 2));
    const QTime t = n == 10 ? QTime(0, 0) : QTime(digits(11, 2), digits(14, 2), digits(17, 2));
    // QDate accepts negative years, so a year of -1 from a bad digit is refused separately.
    if (year < 0 || !d.isValid() || !t.isValid())
        return std::nullopt;
    return StoredForm { d, t };
}

char16_t charOf(const QString& s, qsizetype i)
{
    return s[i].unicode();
}
char byteOf(const QByteArrayView& s, qsizetype i)
{
    return s[i];
}

} // namespace

std::optional<QDateTime> parseDateTime(QByteArrayView utf8)
{
    if (const auto f = storedForm<QByteArrayView, char>(utf8, byteOf))
        return QDateTime(f->date, f->time);
    return parseDateTime(QString::fromUtf8(utf8));
}

std::optional<QDate> parseDate(QByteArrayView utf8)
{
    if (const auto f = storedForm<QByteArrayView, char>(utf8, byteOf))
        return f->date;
    return parseDate(QString::fromUtf8(utf8));
}

std::optional<QDate> parseDate(const QString& text)
{
    if (const auto f = storedForm<QString, char16_t>(text, charOf))
        return f->date;
    // Other forms go through the full date-time parse and keep only the date.
    const auto dt = parseDateTime(text);
    return dt ? std::optional<QDate>(dt->date()) : std::nullopt;
}

std::optional<QDateTime> parseDateTime(const QString& text)
{
    if (const auto f = storedForm<QString, char16_t>(text, charOf))
        return QDateTime(f->date, f->time);
    // Built once. It accepts - / . 年 or 月 as separators, an optional 日, and a time after blanks or
    // a T with optional seconds. For example "2024年3月5日 9:05" reads as 2024-03-05 09:05:00.
    static const QRegularExpression re(
        uR"(^\s*(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?(?:[\sT]+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"_s);
    // Eight digits with no separators, as in "20240305".
    static const QRegularExpression compact(uR"(^\s*(\d{4})(\d{2})(\d{2})\s*$)"_s);
    auto m = re.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    QTime t(0, 0);
    // Group 4 is empty when no time was given, and the date then keeps midnight.
    if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty()) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        // "2024-3-5 25:00" is refused here.
        if (!t.isValid())
            return std::nullopt;
    }
    return QDateTime(d, t);
}

std::optional<QString> normaliseDate(const QString& text)
{
    const auto dt = parseDateTime(text);
    if (!dt)
        return std::nullopt;
    return dateTimeText(*dt);
}

QString shortDateOf(const QVariant& stored)
{
    if (stored.isNull())
        return {};
    const QString s = stored.toString();
    const auto d = parseDate(s);
    // Text that is no date is shown unchanged.
    return d ? shortDate(*d) : s;
}

qint64 roundedCents(double v)
{
    // Six decimals absorb the binary error: 1.005 becomes "1.005000". That gives 1×100 + 0 = 100
    // cents, and the third decimal '5' rounds it up to 101. Negative values are rounded as
    // positive and then negated.
    const QString fixed = QString::number(std::fabs(v), 'f', 6);
    const qsizetype point = fixed.indexOf(u'.');
    qint64 cents = fixed.left(point).toLongLong() * 100 + fixed.mid(point + 1, 2).toInt();
    if (fixed.at(point + 3) >= u'5')
        ++cents;
    return v < 0 ? -cents : cents;
}

QString amountText(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    const qint64 cents = qAbs(roundedCents(v));
    // Checking after rounding keeps -0.001 from showing as "-0.00".
    if (cents == 0)
        return u"0.00"_s;
    QString digits = QString::number(cents / 100);
    // For 103047550 cents, the digits "1030475" get a comma at 4, then at 1, giving "1,030,475".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return (v < 0 ? u"-"_s : QString()) + digits + u'.' + QString::number(cents % 100).rightJustified(2, u'0');
}

QString amountText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that is no number is shown as its own text.
    return ok ? amountText(d) : v.toString();
}

QString numberText(double v)
{
    if (!std::isfinite(v))
        return QString::number(v);
    if (v == 0)
        return u"0"_s;
    // 15 significant digits removes the binary tail (0.30000000000000004 -> 0.3);
    // fixed notation below 1e15 keeps amounts free of exponents.
    const double a = std::fabs(v);
    // Outside this range 'g' may give an exponent.
    if (a >= 1e15 || a < 1e-6)
        return QString::number(v, 'g', 15);
    // For 123.4: floor(log10) is 2, so there are 3 integer digits and 12 decimals.
    const int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 0;
    int decimals = std::max(0, 15 - intDigits);
    if (a < 1) // leading zeros after the point do not count as significant
        decimals = 15 - static_cast<int>(std::floor(std::log10(a))) - 1;
    // 0.30000000000000004 at 15 decimals is "0.300000000000000", and trimming the zeros gives
    // "0.3".
    QString s = QString::number(v, 'f', std::min(decimals, 20));
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // A negative value that rounds to zero would otherwise show a sign.
    if (s == u"-0"_s)
        s = u"0"_s;
    return s;
}

QString numberText(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? numberText(d) : v.toString();
}

QString displayText(const QVariant& v, TextFormat format)
{
    switch (format) {
    case TextFormat::Date:
        return shortDateOf(v);
    case TextFormat::DateTime: {
        if (v.isNull() || !v.isValid())
            return {};
        const auto dt = parseDateTime(v.toString());
        return dt ? dateTimeText(*dt) : v.toString();
    }
    case TextFormat::Number:
        return numberText(v);
    case TextFormat::Amount:
        return amountText(v);
    case TextFormat::Plain:
        break;
    }
    // A Plain double still loses its binary tail.
    if (v.typeId() == QMetaType::Double)
        return numberText(v);
    return v.toString();
}

QVariant typedValue(const QVariant& v, TextFormat format)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (format) {
    case TextFormat::Number:
    case TextFormat::Amount: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Text that is no number is kept as it was.
        return ok ? QVariant(d) : v;
    }
    case TextFormat::Date: {
        const auto d = parseDate(v.toString());
        return d ? QVariant(*d) : v;
    }
    case TextFormat::DateTime: {
        const auto dt = parseDateTime(v.toString());
        return dt ? QVariant(*dt) : v;
    }
    case TextFormat::Plain:
        break;
    }
    return v;
}

namespace {

// Chinese input methods type digits, sign and point in their full-width forms
// (１２．５, －３): read as the ASCII ones. Any other character stays as it is.
QString asciiDigits(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        // Full-width digits lie in order, so the offset maps '３' to '3'.
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'－')
            c = u'-';
        else if (u == u'＋')
            c = u'+';
        else if (u == u'．')
            c = u'.';
    }
    return t;
}

// Full-width forms of the sheet's separators and signs as well as the digits.
QString asciiSheetText(const QString& text)
{
    QString t = asciiDigits(text);
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u == u'，')
            c = u',';
        else if (u == u'／')
            c = u'/';
        else if (u == u'\u3000')
            c = u' ';
    }
    return t.trimmed();
}

} // namespace

std::optional<double> parseSheetAmount(const QString& text)
{
    QString t = asciiSheetText(text);
    if (t.startsWith(u'￥') || t.startsWith(u'¥'))
        t = t.mid(1).trimmed();
    if (t.endsWith(u'元'))
        t = t.chopped(1).trimmed();
    double scale = 1;
    // 元 is removed first, so "1.2万元" reads as 12000.
    if (t.endsWith(u'万')) {
        scale = 10000;
        t = t.chopped(1).trimmed();
    }
    if (t.contains(u',')) {
        // Only whole groups of three: "1,2" may be a decimal comma and is refused.
        static const QRegularExpression grouped(uR"(^[+-]?\d{1,3}(,\d{3})+(\.\d*)?$)"_s);
        if (!grouped.match(t).hasMatch())
            return std::nullopt;
        t.remove(u',');
    }
    const auto n = parseNumber(t);
    if (!n)
        return std::nullopt;
    // 1.2万 is 12000 exactly, not 12000.000000000002.
    const double v = scale == 1 ? *n : std::round(*n * scale * 1e4) / 1e4;
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

QDate dateFromSerial(double serial)
{
    // floor drops any time fraction: 45356.75 gives the same date as 45356.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(serial)));
}

std::optional<QDate> parseSheetDate(const QString& text)
{
    const QString t = asciiSheetText(text);
    if (const auto d = parseDate(t))
        return d;
    // "2024" has too few digits. "01234" matches the pattern but is 1234, below the range.
    static const QRegularExpression serial(uR"(^\d{5}(\.\d+)?$)"_s);
    if (serial.match(t).hasMatch()) {
        const double v = t.toDouble();
        if (v >= 10000 && v < 100000)
            return dateFromSerial(v);
    }
    return std::nullopt;
}

std::optional<double> parseNumber(const QString& text)
{
    const QString t = asciiDigits(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // It accepts "12.", ".5" and "1e5", and refuses "-", "1e" and "abc".
    static const QRegularExpression re(uR"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"_s);
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale always reads '.' as the point, whatever the system locale.
    const double d = QLocale::c().toDouble(t, &ok);
    // An exponent too large for a double, as in "1e400", passes the pattern but is refused here.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace data
