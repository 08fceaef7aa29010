/*
 * Cuts SQL text into consecutive tokens that cover it with no gap and no overlap, then keeps only
 * the tokens that matter, each with its parenthesis depth. tokens() scans left to right and picks
 * a kind from the current character and the one after it. Each branch sets `end`, and the next
 * token starts exactly there. significant() runs on top of tokens(). It drops blanks and comments
 * and counts depth as it goes.
 */
#include "sqllexer.h"

namespace data::sql {
namespace {

bool isWordChar(QChar c)
{
    // Combining marks continue a word, so a letter with a separate accent stays one Word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.isMark();
}

bool endsName(QChar c)
{
    // Only these six characters end a :name. Any other character, including a tab, '(' or '=',
    // stays part of the name.
    return c == u' ' || c == u',' || c == u';' || c == u')' || c == u'\r' || c == u'\n';
}

// The end of a quoted run opened at `i` and closed by `close`; a doubled closing
// character stands for one (not for brackets).
qsizetype quotedEnd(QStringView sql, qsizetype i, QChar close, bool doubles)
{
    // For `'a''b'` opened at 0: j=2 sees a doubled quote and jumps to 3, then j=5 closes it and
    // the function returns 6. With no closing character it returns n.
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != close)
            continue;
        if (doubles && j + 1 < n && sql[j + 1] == close) {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

} // namespace

QList<Token> tokens(QStringView sql)
{
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // At the last character `next` is a null QChar, which matches none of the two-character
        // tests.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // Any character no branch claims becomes a one-character Punct.
        Token::Kind kind = Token::Punct;
        qsizetype end = i + 1;
        if (c.isSpace()) {
            kind = Token::Blank;
            while (end < n && sql[end].isSpace())
                ++end;
        } else if (c == u'\'') {
            kind = Token::Literal;
            end = quotedEnd(sql, i, c, true);
        } else if (c == u'"') {
            kind = Token::QuotedName;
            end = quotedEnd(sql, i, c, true);
        } else if (c == u'[') {
            kind = Token::QuotedName;
            end = quotedEnd(sql, i, u']', false);
        } else if (c == u'-' && next == u'-') {
            kind = Token::Comment;
            // The newline itself is not part of the comment; it starts the next Blank token.
            while (end < n && sql[end] != u'\n')
                ++end;
        } else if (c == u'/' && next == u'*') {
            kind = Token::Comment;
            const qsizetype close = sql.indexOf(u"*/", i + 2);
            end = close < 0 ? n : close + 2;
        } else if (c == u'?') {
            kind = Token::Positional;
        } else if (c == u':' && next == u':') {
            // This stays Punct but with length 2, so isPunct(':') never matches it, and the second
            // colon is not read as the start of a parameter.
            end = i + 2; // a cast, or a colon written twice: no parameter
        } else if (c == u':' && i + 1 < n && !endsName(next)) {
            kind = Token::Named;
            while (end < n && !endsName(sql[end]))
                ++end;
        } else if (isWordChar(c)) {
            kind = Token::Word;
            while (end < n && isWordChar(sql[end]))
                ++end;
        }
        // Tokens hold offsets only, so their text is read back from the same `sql`.
        out.append({ kind, i, end - i });
        i = end;
    }
    return out;
}

QList<Significant> significant(QStringView sql)
{
    QList<Significant> out;
    int depth = 0;
    for (const Token& t : tokens(sql)) {
        if (t.kind == Token::Blank || t.kind == Token::Comment)
            continue;
        // The ')' is decremented before it is stored and '(' is incremented after, so both
        // parentheses of a pair share a depth. For "f(a)": f 0, ( 0, a 1, ) 0. An unmatched ')'
        // leaves the depth at 0.
        if (t.isPunct(sql, u')') && depth > 0)
            --depth;
        out.append({ t, depth });
        if (t.isPunct(sql, u'('))
            ++depth;
    }
    return out;
}

} // namespace data::sql
