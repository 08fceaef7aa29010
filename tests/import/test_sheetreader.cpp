// Reading a dealer's sheet: the encodings and delimiters of CSV and TXT, .xls
// through libfreexl, and .xlsx/.ods through the spreadsheet program's conversion.
#include "importfixture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList kTitles { u"品牌"_s, u"车型"_s, u"收车日期"_s, u"收车价（元）"_s, u"原车主"_s, u"买家"_s, u"售价"_s,
    u"卖出日期"_s, u"过户费"_s, u"备注"_s, u"车身颜色"_s };

sheetimport::Sheet read(const QString& path, const QString& program = {})
{
    const auto r = sheetimport::readSheet(path, program);
    if (!r.ok)
        qWarning() << r.error;
    return r.sheet;
}

// The rows as the import would store them, values as text.
QList<QStringList> stored(const sheetimport::Sheet& sheet)
{
    const sheetimport::RowConverter conv(sheet.titles, testing::tableFields(sheet.titles));
    QList<QStringList> out;
    for (const auto& row : sheetimport::convertAll(sheet, conv).rows) {
        QStringList cells { QString::number(row.state), row.reasons() };
        for (const QVariant& v : row.values)
            cells << v.toString();
        out << cells;
    }
    return out;
}

} // namespace

class TestSheetReader : public QObject {
    Q_OBJECT

private slots:
    // The same stock book saved three ways reads as the same cars: UTF-8 with a
    // BOM and commas, GBK with tabs, and an .xls whose first date and amount are
    // real date and number cells.
    void everyFormOfTheBookReadsTheSame()
    {
        const auto utf8 = read(testing::importFixture(u"stock-utf8.csv"_s));
        const auto gbk = read(testing::importFixture(u"stock-gbk.txt"_s));
        const auto xls = read(testing::importFixture(u"stock.xls"_s));
        // The heading above the table is passed over; titles are trimmed.
        QCOMPARE(utf8.titles, kTitles);
        QCOMPARE(gbk.titles, kTitles);
        QCOMPARE(xls.titles, kTitles);
        QCOMPARE(utf8.rows.size(), 5);
        QCOMPARE(utf8.lineNumbers, (QVector<int> { 3, 4, 5, 6, 7 }));
        QCOMPARE(utf8.rows, gbk.rows);
        // A quoted field keeps its comma and its line break.
        QCOMPARE(utf8.rows[0][9], u"车况好, 无事故"_s);
        QCOMPARE(utf8.rows[3][9], u"多行\n备注"_s);
        QCOMPARE(utf8.rows[1][3], u"1.2万"_s);
        // The workbook's cells: a date cell as a date, a number cell as a number.
        QCOMPARE(xls.rows.size(), 5);
        QCOMPARE(xls.rows[0][2], u"2024-03-05"_s);
        QCOMPARE(xls.rows[0][3], u"12000"_s);
        QCOMPARE(xls.rows[3], utf8.rows[3]);

        const auto expected = stored(utf8);
        QCOMPARE(stored(gbk), expected);
        QCOMPARE(stored(xls), expected);
        QCOMPARE(expected[0][2 + 3], u"12000"_s); // 收车价 of the first car, read from "12,000"
    }

    void decodingAndDelimiters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        const QList<QStringList> plain { { u"品牌"_s, u"车型"_s }, { u"丰田"_s, u"凯美瑞"_s } };
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + u"品牌,车型\n丰田,凯美瑞\n"_s.toUtf8() << plain;
        QTest::newRow("UTF-8, CRLF, no last line break") << u"品牌,车型\r\n丰田,凯美瑞"_s.toUtf8() << plain;
        // "品牌,车型" and "丰田,凯美瑞" in GBK.
        QTest::newRow("GBK") << QByteArray(
            "\xC6\xB7\xC5\xC6,\xB3\xB5\xD0\xCD\n\xB7\xE1\xCC\xEF,\xBF\xAD\xC3\xC0\xC8\xF0\n")
                             << plain;
        {
            const QString text = u"\uFEFF品牌\t车型\r\n丰田\t凯美瑞\r\n"_s;
            QTest::newRow("UTF-16 Unicode text")
                << QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) << plain;
        }
        QTest::newRow("tabs") << u"品牌\t车型\n丰田\t凯美瑞\n"_s.toUtf8() << plain;
        QTest::newRow("semicolons") << u"品牌;车型\n丰田;凯美瑞\n"_s.toUtf8() << plain;
        QTest::newRow("old Mac line ends") << u"品牌,车型\r丰田,凯美瑞\r"_s.toUtf8() << plain;
        // Commas inside amounts do not make commas the delimiter of a semicolon file.
        QTest::newRow("semicolons with commas in quotes")
            << u"品牌;收车价;售价\n丰田;\"12,000\";\"13,000\"\n大众;\"8,000\";\"9,500\"\n"_s.toUtf8()
            << QList<QStringList> { { u"品牌"_s, u"收车价"_s, u"售价"_s }, { u"丰田"_s, u"12,000"_s, u"13,000"_s },
                   { u"大众"_s, u"8,000"_s, u"9,500"_s } };
        QTest::newRow("doubled quotes") << u"品牌,车型\n丰田,\"\"\"雷凌\"\" 双擎\"\n"_s.toUtf8()
                                        << QList<QStringList> { { u"品牌"_s, u"车型"_s },
                                               { u"丰田"_s, u"\"雷凌\" 双擎"_s } };
        QTest::newRow("short and long rows")
            << u"品牌,车型\n丰田\n大众,朗逸,白\n"_s.toUtf8()
            << QList<QStringList> { { u"品牌"_s, u"车型"_s, QString() }, { u"丰田"_s, QString(), QString() },
                   { u"大众"_s, u"朗逸"_s, u"白"_s } };
    }
    void decodingAndDelimiters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"车.csv"_s);
        testing::writeBytes(path, bytes);
        const auto r = sheetimport::readSheet(path, {});
        QVERIFY2(r.ok, qPrintable(r.error));
        QList<QStringList> got { r.sheet.titles };
        for (const QStringList& row : r.sheet.rows)
            got << row;
        QCOMPARE(got, rows);
    }

    // Without a spreadsheet program an .xlsx is refused with how to save it as CSV;
    // with one, the program gets its arguments one by one (a file name holding shell
    // characters stays one argument) and its CSV is read.
    void workbooksGoThroughTheSpreadsheetProgram()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(u"库存 $(touch x);'1'.xlsx"_s);
        testing::writeBytes(book, "PK not really a workbook");

        const auto none = sheetimport::readSheet(book, {});
        QVERIFY(!none.ok);
        QVERIFY(none.error.contains(u"另存为"_s));
        QVERIFY(none.error.contains(u"CSV"_s));

        const QString log = dir.filePath(u"args.txt"_s);
        const QString fake = dir.filePath(u"fake-office"_s);
        testing::writeBytes(fake,
            u"#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
            "prev=''; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
            "name=$(basename \"$last\"); cp '%2' \"$out/${name%.*}.csv\"\n"_s
                .arg(log, testing::importFixture(u"stock-utf8.csv"_s))
                .toUtf8());
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const auto converted = sheetimport::readSheet(book, fake);
        QVERIFY2(converted.ok, qPrintable(converted.error));
        QCOMPARE(converted.sheet.titles, kTitles);
        QCOMPARE(converted.sheet.rows, read(testing::importFixture(u"stock-utf8.csv"_s)).rows);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(args.contains(u"--headless"_s));
        QCOMPARE(args.last(), QFileInfo(book).absoluteFilePath());
        QVERIFY(!QFileInfo::exists(dir.filePath(u"x"_s))); // nothing ran the name as a command
        // The conversion went into a folder of its own, not beside the workbook.
        const int outAt = static_cast<int>(args.indexOf(u"--outdir"_s));
        QVERIFY(outAt > 0);
        QVERIFY(!args[outAt + 1].startsWith(dir.path()));
    }

    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // null: no such file
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << u"无.csv"_s << QByteArray() << u"不存在"_s;
        QTest::newRow("other kind") << u"车.pdf"_s << QByteArray("%PDF") << u"只能导入"_s;
        QTest::newRow("broken xls") << u"车.xls"_s << QByteArray("not a workbook") << u".xls"_s;
    }
    void unreadableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!bytes.isNull())
            testing::writeBytes(path, bytes);
        const auto r = sheetimport::readSheet(path, {});
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(says), qPrintable(r.error));
    }
};

QTEST_GUILESS_MAIN(TestSheetReader)
#include "test_sheetreader.moc"
