// The one reader of SQL text: tokens on a table of statements (literals, quoted
// names, comments, markers, casts), and the text put back together unchanged.
#include "data/sqllexer.h"

#include <QTest>

using namespace Qt::StringLiterals;
using data::sql::Token;

namespace {

// "kind:text" per token, blanks left out.
QStringList described(const QString& sql)
{
    // The entries are indexed by Token::kind, so their order must follow the values of that enum.
    static const char* const kinds[]
        = { "word", "literal", "quoted", "comment", "blank", "named", "positional", "punct" };
    QStringList out;
    QString whole;
    for (const Token& t : data::sql::tokens(sql)) {
        // Every token, blanks included, is appended back, so a skipped or overlapping span makes
        // whole differ from the input.
        whole += t.text(sql);
        if (t.kind != Token::Blank)
            out << QString::fromLatin1(kinds[t.kind]) + u':' + t.text(sql).toString();
    }
    // An extra "(text changed)" entry makes the test row fail even when the listed tokens look
    // right.
    if (whole != sql)
        out << u"(text changed)"_s;
    return out;
}

} // namespace

class TestSqlLexer : public QObject {
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("tokens");

        // Markers are split off from the punctuation next to them: "=:brand" gives "=" and then
        // the named ":brand", and "?" is positional.
        QTest::newRow("words, markers, punctuation")
            << u"where 客户名称=:brand or id = ?"_s
            << QStringList { u"word:where"_s, u"word:客户名称"_s, u"punct:="_s, u"named::brand"_s, u"word:or"_s,
                   u"word:id"_s, u"punct:="_s, u"positional:?"_s };
        // Doubled quotes stay inside a literal or a quoted name. Any ":x" or "?" inside them is
        // not a marker.
        QTest::newRow("doubled quotes inside literal and name")
            << u"'it''s :x' \"a\"\"b ?\""_s << QStringList { u"literal:'it''s :x'"_s, u"quoted:\"a\"\"b ?\""_s };
        QTest::newRow("brackets") << u"[a :b]"_s << QStringList { u"quoted:[a :b]"_s };
        QTest::newRow("line comment ends at LF")
            << u"a -- :x ?\nb"_s << QStringList { u"word:a"_s, u"comment:-- :x ?"_s, u"word:b"_s };
        QTest::newRow("block comment") << u"a/* :x\n? */b"_s
                                       << QStringList { u"word:a"_s, u"comment:/* :x\n? */"_s, u"word:b"_s };
        QTest::newRow("a minus and a slash are punctuation")
            << u"a-b/c"_s << QStringList { u"word:a"_s, u"punct:-"_s, u"word:b"_s, u"punct:/"_s, u"word:c"_s };
        // "::" is read as one cast token, so the "int" after it is not taken as a named marker.
        QTest::newRow("cast") << u"'1'::int"_s << QStringList { u"literal:'1'"_s, u"punct:::"_s, u"word:int"_s };
        // A colon before a blank or at the end of the text stands alone as punctuation.
        QTest::newRow("lone colon and colon at the end")
            << u"a : b:"_s << QStringList { u"word:a"_s, u"punct::"_s, u"word:b"_s, u"punct::"_s };
        // A name ends at a blank, comma, semicolon, ")", CR, LF or the end; a tab or
        // an equals sign belongs to it.
        const QStringList px { u"named::p"_s, u"word:x"_s };
        QTest::newRow("name ends at a blank") << u":p x"_s << px;
        QTest::newRow("name ends at CR") << u":p\rx"_s << px;
        QTest::newRow("name ends at LF") << u":p\nx"_s << px;
        // Adds one row for each of the three ending characters. The ending character becomes a
        // token of its own.
        for (const char* end : { ",", ";", ")" })
            QTest::addRow("name ends at %s", end) << u":p"_s + QLatin1String(end)
                    + u"x"_s << QStringList { u"named::p"_s, u"punct:"_s + QLatin1String(end), u"word:x"_s };
        // A tab does not end a name, so ":p\tb" is a single named token.
        QTest::newRow("tab belongs to the name") << u":p\tb"_s << QStringList { u"named::p\tb"_s };
        QTest::newRow("name at the end") << u"=:p"_s << QStringList { u"punct:="_s, u"named::p"_s };
        // An unclosed literal or comment takes the rest of the text, so the rebuilt text still
        // equals the input.
        QTest::newRow("unclosed literal runs to the end")
            << u"a 'b :c"_s << QStringList { u"word:a"_s, u"literal:'b :c"_s };
        QTest::newRow("unclosed comment runs to the end")
            << u"a /* :c"_s << QStringList { u"word:a"_s, u"comment:/* :c"_s };
    }
    void tokens()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, tokens);
        QCOMPARE(described(sql), tokens);
    }

    // Depth counts parentheses outside literals and comments.
    void depth()
    {
        // The ")" inside the literal and the "(" in the comment are not counted. The outer
        // parentheses are listed at depth 0, while their contents, including the subquery, are at
        // depth 1.
        const QString sql = u"select (a, ')') from t -- (\nwhere x in (select 1)"_s;
        QStringList top;
        // significant leaves out comments, so the comment's "(" appears nowhere in the list.
        for (const auto& s : data::sql::significant(sql))
            if (s.depth == 0)
                top << s.token.text(sql).toString();
        QCOMPARE(top,
            (QStringList {
                u"select"_s, u"("_s, u")"_s, u"from"_s, u"t"_s, u"where"_s, u"x"_s, u"in"_s, u"("_s, u")"_s }));
    }
};

QTEST_GUILESS_MAIN(TestSqlLexer)
#include "test_sqllexer.moc"
