#include "capitals.h"

#include "values.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace data {

std::optional<QString> capitalAmount(double amount)
{
    if (!std::isfinite(amount) || amount < 0 || amount >= 1e12)
        return std::nullopt;
    const qint64 cents = roundedCents(amount);
    if (cents >= qint64(1e14))
        return std::nullopt;

    static const QString digits = u"零壹贰叁肆伍陆柒捌玖"_s;
    static const QString places[] = { QString(), u"拾"_s, u"佰"_s, u"仟"_s };
    static const QString groups[] = { QString(), u"万"_s, u"亿"_s };

    const qint64 yuan = cents / 100;
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    QString text;
    // Whole yuan, most significant digit first. A run of zeros reads as one 零,
    // written only before a later digit; a group of four with any digit takes
    // its 万 or 亿, an empty one takes nothing.
    const QString number = QString::number(yuan);
    bool zero = false;
    bool groupHasDigit = false;
    for (qsizetype i = 0; yuan > 0 && i < number.size(); ++i) {
        const qsizetype position = number.size() - 1 - i;
        const int d = number.at(i).digitValue();
        if (d == 0) {
            zero = true;
        } else {
            if (zero)
                text += u'零';
            zero = false;
            groupHasDigit = true;
            text += digits.at(d) + places[position % 4];
        }
        if (position % 4 == 0) {
            if (groupHasDigit)
                text += groups[position / 4];
            groupHasDigit = false;
        }
    }
    if (yuan > 0)
        text += u'元';
    if (jiao == 0 && fen == 0)
        return (yuan == 0 ? u"零元"_s : text) + u'整';
    if (jiao > 0)
        text += digits.at(jiao) + u'角';
    else if (yuan > 0)
        text += u'零';
    if (fen > 0)
        text += digits.at(fen) + u'分';
    else
        text += u'整';
    return text;
}

} // namespace data
