#include "params.h"

namespace data {

ParsedStatement parseParams(const QString& text)
{
    ParsedStatement out;
    out.sql.reserve(text.size());
    const auto ends
        = [](QChar c) { return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n'; };
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            out.sql += c;
            if (c == quote)
                quote = QChar(); // a doubled quote closes and reopens: same result
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out.sql += c;
            continue;
        }
        if (c != u':') {
            out.sql += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u':') {
            out.sql += u':';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && !ends(text.at(j)))
            ++j;
        if (j == i + 1) { // a colon with no name is plain text
            out.sql += c;
            continue;
        }
        out.params << text.mid(i + 1, j - i - 1);
        out.sql += u'?';
        i = j - 1;
    }
    return out;
}

} // namespace data
