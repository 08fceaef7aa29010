#include "vin.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

constexpr int kLength = 17;
constexpr int kCheckPosition = 8; // the 9th character
constexpr int kWeights[kLength] = { 8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2 };

// The value a character counts for in the check sum; -1 for one a VIN never holds.
int valueOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // A-H 1-8, J-N 1-5, P 7, R 9, S-Z 2-9; I, O and Q are not used.
    static const int letters[26] = { 1, 2, 3, 4, 5, 6, 7, 8, -1, 1, 2, 3, 4, 5, -1, 7, -1, 9, 2, 3, 4, 5, 6, 7, 8, 9 };
    if (u >= u'A' && u <= u'Z')
        return letters[u - u'A'];
    return -1;
}

} // namespace

QString normalisedVin(const QString& vin)
{
    QString out;
    out.reserve(vin.size());
    for (const QChar c : vin)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

QString vinProblem(const QString& text)
{
    const QString vin = normalisedVin(text);
    if (vin.isEmpty())
        return {};
    for (qsizetype i = 0; i < vin.size(); ++i) {
        const QChar c = vin[i];
        if (c == u'I' || c == u'O' || c == u'Q')
            return u"车架号中不能有字母 I、O、Q（第 %1 位是“%2”）"_s.arg(i + 1).arg(c);
        if (valueOf(c) < 0)
            return u"车架号只能由数字和字母组成（第 %1 位是“%2”）"_s.arg(i + 1).arg(c);
    }
    if (vin.size() != kLength)
        return u"车架号应为 17 位，现在是 %1 位"_s.arg(vin.size());
    int sum = 0;
    for (int i = 0; i < kLength; ++i)
        sum += valueOf(vin[i]) * kWeights[i];
    const int rest = sum % 11;
    const QChar expected = rest == 10 ? u'X' : QChar(u'0' + rest);
    if (vin[kCheckPosition] != expected)
        return u"校验位（第 9 位）应为“%1”，现在是“%2”，车架号可能有误"_s.arg(expected).arg(vin[kCheckPosition]);
    return {};
}

} // namespace data
