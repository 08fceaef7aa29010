/*
 * Checks data::parseParams, which rewrites statement text so that each :name marker becomes ? and
 * returns the names in the order they appear. parse() runs the function once for each data row and
 * compares both the rewritten statement and the list of names.
 */
#include "data/params.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestParams : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params");

        QTest::newRow("none") << u"select * from cust"_s << u"select * from cust"_s << QStringList();
        // A name that runs to the end of the text ends there, and the Chinese column name before
        // the colon is copied unchanged.
        QTest::newRow("at end") << u"where 客户名称=:brand"_s << u"where 客户名称=?"_s << QStringList { u"brand"_s };
        QTest::newRow("ends at blank") << u"where id=:id "_s << u"where id=? "_s << QStringList { u"id"_s };
        QTest::newRow("ends at comma") << u"values(:a,:b)"_s << u"values(?,?)"_s << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("ends at semicolon") << u"x=:a;"_s << u"x=?;"_s << QStringList { u"a"_s };
        QTest::newRow("ends at parenthesis")
            << u"(汽车状态 like :status) or (购车日期 like :bought)"_s << u"(汽车状态 like ?) or (购车日期 like ?)"_s
            << QStringList { u"status"_s, u"bought"_s };
        QTest::newRow("ends at CR LF") << u"where a=:p\r\norder by a\r\n"_s << u"where a=?\r\norder by a\r\n"_s
                                       << QStringList { u"p"_s };
        QTest::newRow("ends at LF") << u"a=:p\nb"_s << u"a=?\nb"_s << QStringList { u"p"_s };
        // Only blanks, commas, semicolons, parentheses and line breaks end a name. A tab or '=' is
        // taken into the name along with everything after it, so "a=:p\tb" gives the name "p\tb"
        // and the statement "a=?".
        QTest::newRow("tab belongs to the name") << u"a=:p\tb"_s << u"a=?"_s << QStringList { u"p\tb"_s };
        QTest::newRow("equals sign belongs to the name") << u"a=:p=1"_s << u"a=?"_s << QStringList { u"p=1"_s };
        // A cast reaches the engine as written.
        QTest::newRow("double colon") << u"select '12'::x, a::b"_s << u"select '12'::x, a::b"_s << QStringList();
        QTest::newRow("in comments") << u"-- :a\nwhere b=:b /* :c */"_s << u"-- :a\nwhere b=? /* :c */"_s
                                     << QStringList { u"b"_s };
        QTest::newRow("in single quotes")
            << u"where a=':x' and b=:y"_s << u"where a=':x' and b=?"_s << QStringList { u"y"_s };
        QTest::newRow("in double quotes")
            << u"where a=\":x\" and b=:y"_s << u"where a=\":x\" and b=?"_s << QStringList { u"y"_s };
        // The doubled quote keeps the literal open, so :no stays inside it.
        QTest::newRow("doubled quote inside literal")
            << u"a='it''s :no' or b=:yes"_s << u"a='it''s :no' or b=?"_s << QStringList { u"yes"_s };
        QTest::newRow("lone colon") << u"a : b"_s << u"a : b"_s << QStringList();
        QTest::newRow("colon at end") << u"a:"_s << u"a:"_s << QStringList();
        // Repeated names are not merged: each marker gets its own ? and its own entry.
        QTest::newRow("same name twice") << u":a or :a"_s << u"? or ?"_s << QStringList { u"a"_s, u"a"_s };
        QTest::newRow("Chinese text around")
            << u"where (名称 like :name) "_s << u"where (名称 like ?) "_s << QStringList { u"name"_s };
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        const auto p = data::parseParams(text);
        QCOMPARE(p.sql, sql);
        QCOMPARE(p.params, params);
    }
};

QTEST_GUILESS_MAIN(TestParams)
#include "test_params.moc"
