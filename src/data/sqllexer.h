#pragma once
// The one reader of SQL text in the program: it cuts a statement into tokens so
// that parameters, the statement's own clauses and the server's numbered markers
// are found outside literals, quoted names and comments. Every token keeps its
// place in the text, so text put back together from the tokens is the same text.
#include <QList>
#include <QString>
#include <QStringView>

namespace data::sql {

struct Token {
    enum Kind {
        Word, // a name or keyword, a number: letters (any script), digits, _ and $
        Literal, // '…', a doubled quote standing for one
        QuotedName, // "…" ("" for one) or […]
        Comment, // -- to the end of the line, or /* … */
        Blank, // white space
        Named, // :name — the name ends at a blank, comma, semicolon, ")", CR, LF or the end
        Positional, // ?
        Punct, // anything else, one character; "::" (a cast) is one token
    };
    Kind kind;
    qsizetype start;
    qsizetype length;

    QStringView text(QStringView sql) const { return sql.mid(start, length); }
    // The parameter's name without its colon (Named only).
    QStringView name(QStringView sql) const { return sql.mid(start + 1, length - 1); }
    // Whether it is the word `word` (ASCII letters without case).
    bool is(QStringView sql, QStringView word) const
    {
        return kind == Word && text(sql).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(QStringView sql, QChar c) const { return kind == Punct && length == 1 && sql[start] == c; }
};

// Every token of `sql`, in order. An unclosed literal, quoted name or comment runs
// to the end of the text.
QList<Token> tokens(QStringView sql);

// The tokens that are neither blanks nor comments, each with its parenthesis depth
// (0 for the statement itself).
struct Significant {
    Token token;
    int depth;
};
QList<Significant> significant(QStringView sql);

} // namespace data::sql
