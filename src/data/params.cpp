/*
 * Turns each named marker the lexer finds into "?" for positional binding and records its name in
 * order; every other token is copied unchanged.
 */
#include "params.h"

#include "sqllexer.h"

namespace data {

ParsedStatement parseParams(const QString& text)
{
    ParsedStatement out;
    out.sql.reserve(text.size());
    for (const sql::Token& t : sql::tokens(text)) {
        if (t.kind == sql::Token::Named) {
            out.params << t.name(text).toString();
            out.sql += u'?';
        } else {
            out.sql += t.text(text);
        }
    }
    return out;
}

} // namespace data
