// The report as a workbook: the file is unzipped and its first sheet read back into
// cells (A1 -> text or number, with its number format from styles.xml), then
// compared with the layout: title in C1, titles in row 2, a row per car, the totals
// row two rows below the last car; and the sheet's name, column widths, frozen
// rows and autofilter.
#include "data/fileconditions.h"
#include "data/query.h"
#include "stats/reportcontent.h"
#include "stats/workbookexport.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using stats::ReportMode;
using testing::TempProgram;

// Registers ReportMode with the meta-type system so that QTest::addColumn<ReportMode> and QFETCH
// can keep it in the data rows of the mode-driven tests.
Q_DECLARE_METATYPE(stats::ReportMode)

namespace {

// One cell as read back from the sheet. All three fields take part in equality, so a right value
// with the wrong number format still fails a comparison.
struct Cell {
    QString text;
    bool number = false;
    QString format; // the number format's code; empty for General
    // QCOMPARE on single cells needs this, and so does the QMap equality used when whole rows of
    // Cells are compared.
    bool operator==(const Cell& o) const { return text == o.text && number == o.number && format == o.format; }
};
using Cells = QMap<QString, Cell>; // "A1" -> cell

// Lets QCOMPARE print a mismatched Cell. A number cell gets a leading '#' and its format in
// brackets, so an amount of 1000.25 prints as "#1000.25 [#,##0.00]".
char* toString(const Cell& c)
{
    return QTest::toString(u"%1%2 [%3]"_s.arg(c.number ? u"#"_s : u""_s, c.text, c.format));
}

// Format codes as they appear in formatCode attributes of styles.xml, compared literally against
// what cellFormats reads.
const QString kAmount = u"#,##0.00"_s;
const QString kDate = u"yyyy-mm-dd"_s;
const QString kDateTime = u"yyyy-mm-dd hh:mm:ss"_s;
// The totals format: the currency sign sits in quotes, so it is shown literally before the grouped
// two-decimal amount.
const QString kTotal = u"\"￥\"#,##0.00"_s;

// A text cell has no format, which matches readWorkbook clearing the format of every non-number
// cell.
Cell txt(const QString& s)
{
    return { s, false, {} };
}
Cell num(double v, const QString& format = {})
{
    // Renders the value with 'g' and 15 significant digits, the same way readWorkbook renders a
    // stored value, so the texts match. For example 1134.5 gives "1134.5" and 4 gives "4".
    return { QString::number(v, 'g', 15), true, format };
}
Cell amount(double v)
{
    return num(v, kAmount);
}
Cell total(double v)
{
    return num(v, kTotal);
}
// A date cell: days since 1899-12-30, the time of day as the fraction.
Cell date(const QString& text)
{
    // A text longer than 10 characters carries a time part, so it is parsed with the time pattern.
    const QDateTime dt = QDateTime::fromString(text, text.size() > 10 ? u"yyyy-MM-dd HH:mm:ss"_s : u"yyyy-MM-dd"_s);
    // Whole days plus the time as a fraction of a day. For 16:45:00, msecsSinceStartOfDay is
    // 60300000 and 60300000 / 86400000 ≈ 0.6979 is added to the day count.
    const double days = QDate(1899, 12, 30).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return num(days, text.size() > 10 ? kDateTime : kDate);
}

// Runs the unzip tool with -p so that only the named member is written to stdout, waiting up to 60
// s. On a nonzero exit it returns empty bytes, and every reader below then yields nothing.
QByteArray unzipMember(const QString& file, const QString& member)
{
    QProcess p;
    p.start(u"unzip"_s, { u"-p"_s, file, member });
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// The text of an <si> or <is> element: every <t> inside it.
QString richText(QXmlStreamReader& x, QStringView end)
{
    QString out;
    // Keeps reading until the end tag named `end`. Every <t> met on the way, including ones nested
    // in rich-text runs, adds its text. The atEnd check stops the loop on truncated or empty
    // input.
    while (x.readNextStartElement() || !(x.isEndElement() && x.name() == end)) {
        if (x.atEnd())
            break;
        // readElementText consumes everything up to </t>, so the loop resumes after the element.
        if (x.isStartElement() && x.name() == u"t")
            out += x.readElementText();
    }
    return out;
}

// The number format of each cell style (index of cellXfs): custom codes from
// numFmts, 0 (General) as empty.
QStringList cellFormats(const QString& file)
{
    // Maps numFmtId to formatCode, only for the custom formats listed in numFmts. Any id not
    // listed, General (0) or another built-in, comes out empty through value()'s default.
    QMap<int, QString> codes;
    QStringList out;
    QXmlStreamReader x(unzipMember(file, u"xl/styles.xml"_s));
    // Only xf entries inside cellXfs are counted, so the xf entries of cellStyleXfs do not shift
    // the style indices that cells refer to.
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        // The schema puts numFmts before cellXfs, so every code is already known when the xf
        // entries that use it are read.
        if (x.isStartElement() && x.name() == u"numFmt")
            codes.insert(x.attributes().value(u"numFmtId"_s).toInt(), x.attributes().value(u"formatCode"_s).toString());
        else if (x.isStartElement() && x.name() == u"cellXfs")
            inCellXfs = true;
        else if (x.isEndElement() && x.name() == u"cellXfs")
            inCellXfs = false;
        else if (inCellXfs && x.isStartElement() && x.name() == u"xf")
            out << codes.value(x.attributes().value(u"numFmtId"_s).toInt());
    }
    // The list is indexed by style number: position i holds the format of the cell style that a
    // cell's s="i" names.
    return out;
}

// The cells of the first worksheet; strings shared or inline.
Cells readWorkbook(const QString& file)
{
    // Read first, so each cell's s attribute can be turned into a format code while the sheet is
    // parsed.
    const QStringList formats = cellFormats(file);
    QStringList shared;
    {
        // Shared strings in <si> order, the position that t="s" cells refer to. A missing member
        // gives an empty list.
        QXmlStreamReader x(unzipMember(file, u"xl/sharedStrings.xml"_s));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
                shared << richText(x, u"si");
    }
    Cells cells;
    const QByteArray xml = unzipMember(file, u"xl/worksheets/sheet1.xml"_s);
    // A missing sheet only warns. The cells stay empty and the later comparisons fail with this
    // warning explaining why.
    if (xml.isEmpty())
        qWarning() << "no sheet in" << file;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement || x.name() != u"c")
            continue;
        const QString ref = x.attributes().value(u"r"_s).toString();
        // The t attribute decides how <v> is read: "s" is an index into the shared strings, empty
        // or "n" is a number, and any other type keeps the raw text. Inline strings come from <is>
        // instead.
        const QString type = x.attributes().value(u"t"_s).toString();
        Cell c;
        // With no s attribute toInt gives 0, style 0. An index past the list gives an empty
        // format.
        c.format = formats.value(x.attributes().value(u"s"_s).toInt());
        // Reads the cell's children up to its own </c>. atEnd guards against a truncated sheet.
        while (!(x.readNext() == QXmlStreamReader::EndElement && x.name() == u"c") && !x.atEnd()) {
            if (!x.isStartElement())
                continue;
            if (x.name() == u"is") {
                c.text = richText(x, u"is");
            } else if (x.name() == u"v") {
                const QString v = x.readElementText();
                if (type == u"s")
                    c.text = shared.value(v.toInt());
                else if (type.isEmpty() || type == u"n") {
                    // The stored text is normalised through a double, so "1134.50" and "1.1345E3"
                    // both become "1134.5", matching num().
                    c.text = QString::number(v.toDouble(), 'g', 15);
                    c.number = true;
                } else
                    c.text = v;
            }
        }
        // Bold title and label styles therefore do not affect text comparisons; a text cell
        // compares by its text alone.
        if (!c.number)
            c.format.clear(); // text shows as it is
        // Keyed by the r attribute, so later helpers can address cells as "E8".
        cells.insert(ref, c);
    }
    return cells;
}

// The parts of the first worksheet's XML that say how it reads.
QString sheetXml(const QString& file)
{
    // The raw sheet text, searched with regular expressions for the pane, autoFilter and style
    // attributes.
    return QString::fromUtf8(unzipMember(file, u"xl/worksheets/sheet1.xml"_s));
}

// Column widths by column number (1-based), from <cols>.
QMap<int, double> columnWidths(const QString& file)
{
    QMap<int, double> out;
    QXmlStreamReader x(unzipMember(file, u"xl/worksheets/sheet1.xml"_s));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"col") {
            const auto a = x.attributes();
            // A <col> element spans min to max, and every column in the span gets its width. An
            // overlapping later element overwrites earlier widths.
            for (int c = a.value(u"min"_s).toInt(); c <= a.value(u"max"_s).toInt(); ++c)
                out.insert(c, a.value(u"width"_s).toDouble());
        }
    return out;
}

// The sheet names in workbook.xml order. The layout test expects exactly one, named after the
// mode.
QStringList sheetNames(const QString& file)
{
    QStringList out;
    QXmlStreamReader x(unzipMember(file, u"xl/workbook.xml"_s));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet")
            out << x.attributes().value(u"name"_s).toString();
    return out;
}

// Whether cell styles in use are bold: the font of each cellXfs entry.
QList<bool> boldStyles(const QString& file)
{
    // `fonts` runs parallel to the <font> elements and `out` parallel to the cellXfs xf entries,
    // so out[i] tells whether style i uses a bold font.
    QList<bool> fonts, out;
    QXmlStreamReader x(unzipMember(file, u"xl/styles.xml"_s));
    QStringView section;
    while (!x.atEnd()) {
        // A start tag of fonts, cellXfs or cellStyleXfs sets the section. A <b> inside a font
        // marks the last added font bold. A fontId beyond the list reads as not bold.
        x.readNext();
        if (x.isStartElement() && (x.name() == u"fonts" || x.name() == u"cellXfs" || x.name() == u"cellStyleXfs"))
            section = x.name() == u"fonts" ? u"fonts" : x.name() == u"cellXfs" ? u"cellXfs" : u"other";
        else if (x.isStartElement() && section == u"fonts" && x.name() == u"font")
            fonts << false;
        else if (x.isStartElement() && section == u"fonts" && x.name() == u"b")
            fonts.last() = true;
        else if (x.isStartElement() && section == u"cellXfs" && x.name() == u"xf")
            out << fonts.value(x.attributes().value(u"fontId"_s).toInt());
    }
    return out;
}

// One letter per column, so only columns 1 to 26 can be named; (2, 5) gives "E2".
QString cellName(int row, int col) // both from 1
{
    return QString(QChar(u'A' + col - 1)) + QString::number(row);
}

// One row of cells, from column A to the last given.
QList<Cell> rowOf(const Cells& cells, int row, int columns)
{
    // Absent cells come back as a default Cell (empty text, not a number, no format), which
    // differs from every expected text or number.
    QList<Cell> out;
    for (int c = 1; c <= columns; ++c)
        out << cells.value(cellName(row, c));
    return out;
}

// mid(1) drops the single column letter, matching cellName, so "A10" gives row 10. Keys come in
// QMap order, so "C8" comes before "E8".
QStringList keysOfRow(const Cells& cells, int row)
{
    QStringList out;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.key().mid(1).toInt() == row)
            out << it.key();
    return out;
}

// A fixed day handed to contentOf, so the computed days in stock do not depend on the clock.
const QDate kToday(2026, 12, 13);

} // namespace

// Each test gets a fresh TempProgram from init(). The query behind the latest content() stays a
// member until cleanup.
class TestWorkbookExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    // Kept as a member, so the query that contentOf reads from outlives each content() call.
    std::unique_ptr<data::Query> q;

    // Three sold cars (profits 1000.25, 234.25, -100; 速腾 sold with a time of day)
    // and one unsold car the profit report leaves out.
    void addCars()
    {
        // A QVERIFY inside this void helper returns only from the helper. The calling test goes
        // on, and it then fails on row counts or values.
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 卖出价格, 购车价格, "
                        "其它总费用, 利润, 汽车备注) values "
                        "('已卖出', '大众', '速腾', '2026-03-01', '2026-03-05 16:45:00', 1234.5, 234.25, NULL, "
                        "1000.25, '一手车'), "
                        "('已卖出', '丰田', '卡罗拉', '2026-02-10', '2026-04-01', 10000, 9000, 765.75, 234.25, NULL), "
                        "('已卖出', '本田', '雅阁', '2026-01-01', '2026-05-01', 50000, 49000, 1100, -100, NULL), "
                        "('在售', '吉利', '帝豪', '2026-12-01', NULL, NULL, 30000, NULL, -30000, NULL)"_s));
    }

    // Builds the report as the export sees it. The mode's statement runs through a Query with each
    // parameter bound, then columns are picked by field name in the given order, or in
    // visibleFields order when none is given.
    stats::ReportContent content(ReportMode mode, const QStringList& order = {})
    {
        const auto s = stats::buildStatement(t->app->connection().engine(), mode, {});
        // Each call replaces the previous query.
        q = std::make_unique<data::Query>(&t->app->connection());
        q->setSql(s.lines);
        for (const auto& [name, value] : s.params)
            q->setParam(name, value);
        // A failed open only warns. The test then fails on rowCount or on the cells.
        if (!q->open())
            qWarning() << q->lastError();
        const QStringList fields = order.isEmpty() ? stats::visibleFields(mode) : order;
        QVector<stats::ReportColumn> columns;
        // A field with no entry in reportColumns is dropped, so the column count can be lower than
        // the number of names passed.
        for (const QString& f : fields)
            for (const auto& c : stats::reportColumns())
                if (c.field == f)
                    columns << c;
        return stats::contentOf(mode, *q, columns, kToday, false);
    }

    QString written(const stats::ReportContent& c)
    {
        // Every call writes to the same path, replacing the previous workbook. A write failure
        // only warns and the path is still returned, so readWorkbook then reports no sheet.
        const QString path = t->dir.filePath(u"报表.xlsx"_s);
        QString error;
        if (!stats::writeWorkbook(c, path, &error))
            qWarning() << error;
        return path;
    }

private slots:
    void init() { t = std::make_unique<TempProgram>(); }
    void cleanup()
    {
        // The query goes first because it uses the connection owned by the TempProgram.
        q.reset();
        t.reset();
    }

    void emptyResult_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("totals");
        // With no cars, the totals row is row 5, three rows after the title row. Each label sits
        // two columns left of its mode's first total, for example I5 and G5 here, or E5 and C5 for
        // the profit report.
        QTest::newRow("汽车销售明细表") << ReportMode::SalesDetail << u"G5"_s
                                        << QStringList { u"I5"_s, u"J5"_s, u"K5"_s, u"L5"_s };
        QTest::newRow("中介费明细表") << ReportMode::BrokerFees << u"F5"_s << QStringList { u"H5"_s };
        QTest::newRow("业务提成明细表") << ReportMode::Commission << u"E5"_s << QStringList { u"G5"_s };
        QTest::newRow("欠款统计") << ReportMode::Debts << u"E5"_s << QStringList { u"G5"_s, u"H5"_s };
        QTest::newRow("利润统计") << ReportMode::Profit << u"C5"_s << QStringList { u"E5"_s };
    }
    // With the columns as built, the totals land in the fixed columns of each mode.
    void emptyResult()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QString, label);
        QFETCH(QStringList, totals);
        const auto c = content(mode);
        // The fresh database has no cars, so every mode yields zero rows.
        QCOMPARE(c.rowCount, 0);
        const Cells cells = readWorkbook(written(c));

        QCOMPARE(cells.value(u"C1"_s), txt(stats::modeText(mode)));
        // Row 1 holds only the title in C1.
        QCOMPARE(keysOfRow(cells, 1), QStringList { u"C1"_s });
        // Counts the keys, one title cell per column; the texts themselves are not compared here.
        QCOMPARE(keysOfRow(cells, 2).size(), c.columns.size());
        QVERIFY(keysOfRow(cells, 3).isEmpty());
        QVERIFY(keysOfRow(cells, 4).isEmpty());
        Cells expected;
        expected.insert(label, txt(u"合计金额"_s));
        for (const QString& ref : totals)
            expected.insert(ref, total(0));
        // Built from the cells actually present, so any stray cell in row 5 makes the comparison
        // fail.
        Cells row5;
        for (const QString& ref : keysOfRow(cells, 5))
            row5.insert(ref, cells.value(ref));
        QCOMPARE(row5, expected);
    }

    void profitThreeCars()
    {
        addCars();
        // The profit report holds the three sold cars in rows 3 to 5, and the unsold car is left
        // out. The days column is a plain number with no format.
        const auto c = content(ReportMode::Profit);
        const QString path = written(c);
        const Cells cells = readWorkbook(path);
        QCOMPARE(cells.value(u"C1"_s), txt(u"利润统计"_s));
        QCOMPARE(rowOf(cells, 2, 6),
            (QList<Cell> { txt(u"购车日期"_s), txt(u"卖出日期"_s), txt(u"汽车品牌"_s), txt(u"汽车名称"_s),
                txt(u"利润"_s), txt(u"库存天数"_s) }));
        QCOMPARE(rowOf(cells, 3, 6),
            (QList<Cell> { date(u"2026-03-01"_s), date(u"2026-03-05 16:45:00"_s), txt(u"大众"_s), txt(u"速腾"_s),
                amount(1000.25), num(4) }));
        QCOMPARE(rowOf(cells, 4, 6),
            (QList<Cell> { date(u"2026-02-10"_s), date(u"2026-04-01"_s), txt(u"丰田"_s), txt(u"卡罗拉"_s),
                amount(234.25), num(50) }));
        QCOMPARE(rowOf(cells, 5, 6),
            (QList<Cell> { date(u"2026-01-01"_s), date(u"2026-05-01"_s), txt(u"本田"_s), txt(u"雅阁"_s), amount(-100),
                num(120) }));
        QVERIFY(keysOfRow(cells, 6).isEmpty());
        QVERIFY(keysOfRow(cells, 7).isEmpty());
        // The totals row is 8, three rows after the last car in row 5. It holds only the label and
        // the profit total, 1000.25 + 234.25 − 100 = 1134.5.
        QCOMPARE(keysOfRow(cells, 8), (QStringList { u"C8"_s, u"E8"_s }));
        QCOMPARE(cells.value(u"C8"_s), txt(u"合计金额"_s));
        QCOMPARE(cells.value(u"E8"_s), total(1134.5));

        // Numbers are number cells in the file itself, not text that looks like one.
        const QString sheet = QString::fromUtf8(unzipMember(path, u"xl/worksheets/sheet1.xml"_s));
        // Takes the opening tag of E3, the first car's profit. A t= attribute there would mark it
        // as a string or another non-number type.
        const QRegularExpression e5(u"<c r=\"E3\"[^>]*>"_s);
        const auto m = e5.match(sheet);
        QVERIFY(m.hasMatch());
        QVERIFY2(!m.captured().contains(u"t="_s), qPrintable(m.captured()));
    }

    void salesDetailTotals_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("totals"); // cells of 卖出价格, 购车价格, 其它费用总计, 利润 totals
        QTest::addColumn<QString>("price"); // cell of the first car's 卖出价格

        QStringList asBuilt = stats::visibleFields(ReportMode::SalesDetail);
        // Four cars fill rows 3 to 6, so in every row the totals land in row 9.
        QTest::newRow("as built") << asBuilt
                                  << QStringList { u"购车日期"_s, u"卖出日期"_s, u"汽车品牌"_s, u"汽车名称"_s,
                                         u"旧车主"_s, u"新车主"_s, u"中介人"_s, u"业务员"_s, u"卖出价格"_s,
                                         u"购车价格"_s, u"其它费用总计"_s, u"利润"_s, u"汽车备注"_s, u"库存天数"_s }
                                  << u"G9"_s << QStringList { u"I9"_s, u"J9"_s, u"K9"_s, u"L9"_s } << u"I3"_s;
        // Reversed, the four money columns become F to C. The leftmost total is C9, so the label
        // goes two columns left to A9.
        QStringList reversed(asBuilt.rbegin(), asBuilt.rend());
        QTest::newRow("reversed") << reversed
                                  << QStringList { u"库存天数"_s, u"汽车备注"_s, u"利润"_s, u"其它费用总计"_s,
                                         u"购车价格"_s, u"卖出价格"_s, u"业务员"_s, u"中介人"_s, u"新车主"_s,
                                         u"旧车主"_s, u"汽车名称"_s, u"汽车品牌"_s, u"卖出日期"_s, u"购车日期"_s }
                                  << u"A9"_s << QStringList { u"F9"_s, u"E9"_s, u"D9"_s, u"C9"_s } << u"F3"_s;
        // Fields are given by their database names, and the titles come back as the report's own
        // titles.
        QStringList scattered { u"利润"_s, u"名称"_s, u"卖出价格"_s, u"购车日期"_s, u"卖出日期"_s, u"客户名称"_s,
            u"车主名称"_s, u"客户名称1"_s, u"介绍人"_s, u"业务员"_s, u"汽车备注"_s, kDaysInStockField(),
            u"其它总费用"_s, u"购车价格"_s };
        // A total in the first column leaves no room to its left: the label sits above it.
        QTest::newRow("total first") << scattered
                                     << QStringList { u"利润"_s, u"汽车名称"_s, u"卖出价格"_s, u"购车日期"_s,
                                            u"卖出日期"_s, u"汽车品牌"_s, u"旧车主"_s, u"新车主"_s, u"中介人"_s,
                                            u"业务员"_s, u"汽车备注"_s, u"库存天数"_s, u"其它费用总计"_s,
                                            u"购车价格"_s }
                                     << u"A8"_s << QStringList { u"C9"_s, u"N9"_s, u"M9"_s, u"A9"_s } << u"C3"_s;
        // Swapping the first two puts the profit total in B9. Only one column is left of it, and
        // the expected label takes A9 in the totals row.
        scattered.move(0, 1);
        QTest::newRow("total second") << scattered
                                      << QStringList { u"汽车名称"_s, u"利润"_s, u"卖出价格"_s, u"购车日期"_s,
                                             u"卖出日期"_s, u"汽车品牌"_s, u"旧车主"_s, u"新车主"_s, u"中介人"_s,
                                             u"业务员"_s, u"汽车备注"_s, u"库存天数"_s, u"其它费用总计"_s,
                                             u"购车价格"_s }
                                      << u"A9"_s << QStringList { u"C9"_s, u"N9"_s, u"M9"_s, u"B9"_s } << u"C3"_s;
    }
    // Titles and values follow the columns the user moved; each total stays under its
    // own column, the label two columns to the left of the first total.
    void salesDetailTotals()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, titles);
        QFETCH(QString, label);
        QFETCH(QStringList, totals);
        QFETCH(QString, price);
        addCars();
        const auto c = content(ReportMode::SalesDetail, order);
        // The sales detail keeps the unsold car, so four rows.
        QCOMPARE(c.rowCount, 4);
        const Cells cells = readWorkbook(written(c));

        QCOMPARE(cells.value(u"C1"_s), txt(u"汽车销售明细表"_s));
        QStringList row2;
        for (const Cell& cell : rowOf(cells, 2, 14))
            row2 << cell.text;
        QCOMPARE(row2, titles);
        // Sorted by purchase date: 雅阁, 卡罗拉, 速腾, 帝豪.
        for (int r = 0; r < 4; ++r) {
            // Every cell is checked against the content's own value for that row and field, so the
            // check follows any column order.
            for (int k = 0; k < 14; ++k) {
                const QString ref = cellName(r + 3, k + 1);
                const QVariant v = c.value(r, c.columns[k].field);
                // A missing value must leave no cell at all, not an empty one.
                if (!v.isValid()) {
                    QVERIFY2(!cells.contains(ref), qPrintable(ref));
                    continue;
                }
                const bool days = c.columns[k].field == kDaysInStockField();
                // Doubles are amounts except days in stock, which is a plain number. Dates and
                // date-times become serial numbers with their date format. Everything else must be
                // text equal to c.text.
                if (v.typeId() == QMetaType::Double)
                    QCOMPARE(cells.value(ref), days ? num(v.toDouble()) : amount(v.toDouble()));
                else if (v.typeId() == QMetaType::QDate)
                    QCOMPARE(cells.value(ref), date(v.toDate().toString(u"yyyy-MM-dd"_s)));
                else if (v.typeId() == QMetaType::QDateTime)
                    QCOMPARE(cells.value(ref), date(v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)));
                else
                    QCOMPARE(cells.value(ref), txt(c.text(r, c.columns[k].field)));
            }
        }
        QCOMPARE(cells.value(price.left(1) + u"5"_s), amount(1234.5)); // 速腾, third by purchase date
        // Builds the first car's price cell from the price column's letter, "I3" in the as-built
        // order. That car is 雅阁, at 50000.
        QCOMPARE(cells.value(u"A3"_s.replace(u'A', price.at(0))), amount(50000));

        // Row 7 must stay empty, except when the label sits in A8.
        QVERIFY(keysOfRow(cells, 7).isEmpty() || label == u"A8"_s);
        // The sums: prices 1234.5 + 10000 + 50000 = 61234.5, the unsold car having none. Purchase
        // 234.25 + 9000 + 49000 + 30000 = 88234.25. Fees 765.75 + 1100 = 1865.75. Profit 1000.25 +
        // 234.25 − 100 − 30000 = −28865.5.
        const QList<double> expectedTotals { 61234.5, 88234.25, 1865.75, -28865.5 };
        Cells expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(totals[i], total(expectedTotals[i]));
        expected.insert(label, txt(u"合计金额"_s));
        Cells got;
        // Rows 8 and 9 together, so a label in A8 and any stray cell in either row take part in
        // the comparison.
        for (const QString& ref : keysOfRow(cells, 8) + keysOfRow(cells, 9))
            got.insert(ref, cells.value(ref));
        QCOMPARE(got, expected);
    }

    // How the sheet reads in a spreadsheet program, in each mode: named after the
    // mode, the titles bold and frozen with row 1, an autofilter over row 2 down to
    // the last car, every column given a width that fits its widest content (a
    // long remark capped).
    void sheetLayout_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<QString>("filter");
        // The filter runs from A2 to the last column and the last data row: 14 columns (N) and
        // four cars end at N6. The debts row, A2:H2, covers the title row alone.
        QTest::newRow("汽车销售明细表") << ReportMode::SalesDetail << u"A2:N6"_s;
        QTest::newRow("中介费明细表") << ReportMode::BrokerFees << u"A2:H5"_s;
        QTest::newRow("业务提成明细表") << ReportMode::Commission << u"A2:G5"_s;
        QTest::newRow("欠款统计") << ReportMode::Debts << u"A2:H2"_s;
        QTest::newRow("利润统计") << ReportMode::Profit << u"A2:F5"_s;
    }
    void sheetLayout()
    {
        QFETCH(ReportMode, mode);
        QFETCH(QString, filter);
        addCars();
        // A 200-character remark, far past the width cap, for the remark column's check below.
        QVERIFY(t->exec(u"update cust_sp set 汽车备注 = '%1' where 名称 = '速腾'"_s.arg(QString(200, u'长'))));
        const auto c = content(mode);
        const QString path = written(c);

        QCOMPARE(sheetNames(path), QStringList { stats::modeText(mode) });
        const QString xml = sheetXml(path);
        // ySplit of 2 with A3 as the top left cell keeps rows 1 and 2 in view while scrolling.
        QVERIFY2(xml.contains(QRegularExpression(u"<pane ySplit=\"2\" topLeftCell=\"A3\"[^>]* state=\"frozen\""_s)),
            qPrintable(xml.left(800)));
        QVERIFY2(xml.contains(u"<autoFilter ref=\"%1\"/>"_s.arg(filter)), qPrintable(xml.left(800)));

        // Row 2 and C1 bold, the cars' cells not.
        const QList<bool> bold = boldStyles(path);
        const auto styleOf = [&](const QString& ref) {
            // Reads the s attribute right after the cell's r. A cell without s gives 0, style 0,
            // and an absent cell gives −1, which bold.value() reads as not bold.
            const auto m = QRegularExpression(u"<c r=\"%1\"(?: s=\"(\\d+)\")?"_s.arg(ref)).match(xml);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        QVERIFY(bold.value(styleOf(u"C1"_s)));
        for (int k = 1; k <= c.columns.size(); ++k)
            QVERIFY2(bold.value(styleOf(cellName(2, k))), qPrintable(cellName(2, k)));
        // Only checked when a car row exists.
        if (c.rowCount > 0)
            QVERIFY(!bold.value(styleOf(u"A3"_s)));

        // Every column has a width, at least its title's and each cell's.
        const QMap<int, double> widths = columnWidths(path);
        const Cells cells = readWorkbook(path);
        for (int k = 1; k <= c.columns.size(); ++k) {
            QVERIFY2(widths.contains(k), qPrintable(QString::number(k)));
            const double w = widths.value(k);
            QVERIFY2(w < 51, qPrintable(QString::number(w))); // the cap, 50, and the library's 0.71 of padding
            const QString title = cells.value(cellName(2, k)).text;
            // At least two width units per title character.
            QVERIFY2(w >= 2 * title.size(), qPrintable(title));
            const QString field = c.columns[k - 1].field;
            if (field == u"购车日期"_s)
                QVERIFY(w >= 10);
            // 19 is the length of a date with a time of day. In the debts report only a plain
            // date's width of 10 is required.
            if (field == u"卖出日期"_s)
                QVERIFY(w >= (mode == ReportMode::Debts ? 10 : 19)); // 速腾's time of day
            if (field == u"汽车备注"_s)
                QVERIFY(w > 50);
            // Nine characters, the widest sale price as shown with grouping.
            if (field == u"卖出价格"_s)
                QVERIFY(w >= QString(u"50,000.00"_s).size());
        }
    }

    void totalText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // The currency sign, then two decimals with no grouping.
        QTest::newRow("1234.5") << 1234.5 << u"￥1234.50"_s;
        QTest::newRow("zero") << 0.0 << u"￥0.00"_s;
        // Negative zero, and an amount that rounds to zero, show no minus sign.
        QTest::newRow("minus zero") << -0.0 << u"￥0.00"_s;
        QTest::newRow("rounds to zero") << -0.004 << u"￥0.00"_s;
        QTest::newRow("negative") << -91000.0 << u"￥-91000.00"_s;
        QTest::newRow("no grouping") << 1234567.891 << u"￥1234567.89"_s;
        QTest::newRow("limit") << 1e12 << u"￥1000000000000.00"_s;
        // 0.1 + 0.2 is slightly above 0.3 in binary, yet shows as 0.30.
        QTest::newRow("binary tail") << 0.1 + 0.2 << u"￥0.30"_s;
    }
    void totalText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(stats::totalText(amount), text);
    }

    // No spreadsheet program: the workbook is kept and the message says where.
    void exportKeptWithoutSpreadsheet()
    {
        addCars();
        const auto c = content(ReportMode::Profit);
        const QDateTime now(QDate(2026, 12, 13), QTime(9, 30, 5));
        QStringList offered;
        QString message;
        // The callback stands in for opening the file in a spreadsheet program. Returning false
        // means none could be started, so the workbook is kept and the outcome is Kept.
        const auto r = stats::exportReport(
            c, t->app->programFolder(), now,
            [&](const QString& f) {
                offered << f;
                return false;
            },
            &message);
        // The file is named after the mode's title, then `now` as yyyyMMdd-hhmmss, inside the 导出
        // folder of the program folder.
        const QString expected = QDir(t->app->programFolder()).filePath(u"导出/利润统计-20261213-093005.xlsx"_s);
        QCOMPARE(r.outcome, stats::ExportResult::Kept);
        QCOMPARE(r.file, expected);
        QCOMPARE(offered, QStringList { expected });
        QCOMPARE(r.caption, u"信息"_s);
        QCOMPARE(message, u"没有安装Excel!\n请先安装!\n报表已保存在："_s + expected);
        // The kept file is a complete workbook, with the profit total in E8.
        QCOMPARE(readWorkbook(expected).value(u"E8"_s), total(1134.5));
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(expected).constData(), &st), 0);
        // Only the permission bits are compared: read and write for the owner alone.
        QCOMPARE(st.st_mode & 07777, mode_t(0600)); // the shop's data: its owner's alone
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(expected).path()).constData(), &st), 0);
        // The folder the export created is open to its owner alone.
        QCOMPARE(st.st_mode & 07777, mode_t(0700)); // 导出, made by the export

        // A second export within the same second gets its own file, and opens.
        const auto again = stats::exportReport(
            c, t->app->programFolder(), now, [](const QString&) { return true; }, &message);
        // The same `now` would give the same name, so the second export must choose another one;
        // the callback returns true, so this one opens.
        QCOMPARE(again.outcome, stats::ExportResult::Opened);
        QVERIFY(again.file != expected);
        QVERIFY(QFileInfo::exists(again.file));
        QVERIFY(QFileInfo::exists(expected));
        QVERIFY(message.isEmpty());
        // Hidden files are counted too, so no leftover temporary file may remain beside the two
        // workbooks.
        QCOMPARE(QDir(QFileInfo(expected).path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A folder that is a file, or one that cannot be written: a reason, no file left.
    void writeFailure()
    {
        // No cars were added, so an empty profit report is enough to reach the writer.
        const auto c = content(ReportMode::Profit);
        QFile blocker(t->dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        // A path whose folder is a regular file must fail with a reason.
        QVERIFY(!stats::writeWorkbook(c, blocker.fileName() + u"/报表.xlsx"_s, &error));
        QVERIFY2(error.contains(u"不是文件夹"_s), qPrintable(error));

        // The export folder itself taken by a file.
        QFile taken(QDir(t->app->programFolder()).filePath(u"导出"_s));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        QString message;
        bool asked = false;
        // The callback sets `asked` and returns true. It must never run, because the folder cannot
        // be made.
        const auto r = stats::exportReport(
            c, t->app->programFolder(), QDateTime::currentDateTime(), [&](const QString&) { return asked = true; },
            &message);
        QCOMPARE(r.outcome, stats::ExportResult::Failed);
        QVERIFY(!asked);
        QVERIFY2(message.contains(u"同名的文件已存在"_s), qPrintable(message));
        // Neither a workbook nor a .part file may be left in the program folder.
        QCOMPARE(QDir(t->app->programFolder()).entryList({ u"*.xlsx"_s, u"*.part"_s }, QDir::Files | QDir::Hidden),
            QStringList());
    }

    // A disk with a few KiB left: told, nothing left behind, the earlier workbook kept.
    void aFullDiskIsToldAndKeepsTheEarlierWorkbook()
    {
        // Needs a small mounted file system. Without one the test is skipped rather than failed.
        testing::FullDisk disk;
        if (!disk.ok())
            QSKIP("a small file system cannot be mounted here (needs root)");
        // Each row's text is a number followed by 8000 characters of remark.
        const QString remark = QString(u"车况良好"_s).repeated(2000);
        stats::ReportContent c;
        c.title = u"汽车销售明细表"_s;
        c.columns = { { u"汽车备注"_s, u"汽车备注"_s, 100, 0, false } };
        c.rowCount = 40;
        // Every row its own text, so that the zip cannot squeeze it into the space left.
        c.text = [&](int row, const QString&) -> QString { return QString::number(row * 7919) + remark; };
        c.value = [&](int row, const QString&) {
            // Each row's characters start at a different offset, so no two rows share their text.
            QString s;
            for (int i = 0; i < 2000; ++i)
                s += QChar(0x4e00 + (row * 131 + i * 17) % 5000);
            return QVariant(s);
        };
        const QString path = disk.path() + u"/报表.xlsx"_s;
        {
            // A workbook already at the path, 7 bytes long. It must survive the failed write
            // unchanged.
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QVERIFY(disk.fill(8192));

        QString error;
        QVERIFY(!stats::writeWorkbook(c, path, &error));
        QVERIFY2(error.contains(u"磁盘空间不足"_s) && error.contains(path), qPrintable(error));
        // Only the earlier file may remain, with no partial workbook beside it.
        QCOMPARE(disk.entries(), QStringList { u"报表.xlsx"_s });
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
    }

    void readOnlyFolder()
    {
        const auto c = content(ReportMode::Profit);
        QString error;
        // Root can write regardless of the permissions, so the test is skipped there.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString locked = t->dir.filePath(u"locked"_s);
        QVERIFY(QDir().mkpath(locked));
        // Read and search only, so no file can be created inside.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        error.clear();
        const bool ok = stats::writeWorkbook(c, locked + u"/报表.xlsx"_s, &error);
        // Restored before any check, so a failed QVERIFY still leaves a folder the temporary
        // cleanup can remove.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        QVERIFY2(error.contains(u"没有访问权限"_s), qPrintable(error));
        // Nothing may be created inside, hidden files included.
        QVERIFY(QDir(locked).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    // Excel holds at most 32 767 bytes in a cell: a longer text is cut on a character
    // boundary instead of failing the whole export. (The database keeps remarks
    // short; the content here is built by hand.)
    void longText()
    {
        const QString remark = QString(u"车况良好"_s).repeated(4000); // 48 000 bytes
        stats::ReportContent c;
        c.title = u"汽车销售明细表"_s;
        c.columns = { { u"汽车备注"_s, u"汽车备注"_s, 100, 0, false } };
        c.rowCount = 1;
        c.text = [&](int, const QString&) { return remark; };
        c.value = [&](int, const QString&) { return QVariant(remark); };
        QString error;
        const QString path = t->dir.filePath(u"长.xlsx"_s);
        QVERIFY2(stats::writeWorkbook(c, path, &error), qPrintable(error));
        const QString got = readWorkbook(path).value(u"A3"_s).text;
        // 32767 is not a multiple of three, so the cut falls at 10922 whole characters, 10922 × 3
        // = 32766 bytes.
        QCOMPARE(got.toUtf8().size(), 32766); // whole three-byte characters
        // The cut keeps the start of the text.
        QVERIFY(remark.startsWith(got));
    }

    // The first spreadsheet program on PATH gets "-n <file>"; none on PATH: false.
    void opener()
    {
        const QString bin = t->dir.filePath(u"bin"_s);
        QVERIFY(QDir().mkpath(bin));
        const QString log = t->dir.filePath(u"args.txt"_s);
        QFile script(bin + u"/soffice"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The fake program writes each argument on its own line into the log.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(log) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QByteArray oldPath = qgetenv("PATH");
        const QString file = t->dir.filePath(u"报表 1.xlsx"_s);
        // PATH names a folder that does not exist, so no program can be found and the call must
        // return false.
        qputenv("PATH", QFile::encodeName(t->dir.filePath(u"empty"_s)));
        const bool none = stats::openInSpreadsheetProgram(file);
        qputenv("PATH", QFile::encodeName(bin));
        const bool started = stats::openInSpreadsheetProgram(file);
        // PATH is restored before any check, so a failure does not leave it changed.
        qputenv("PATH", oldPath);
        QVERIFY(!none);
        QVERIFY(started);
        // The program is started without waiting, so the log is polled until it has content.
        QTRY_VERIFY(QFileInfo(log).size() > 0);
        QFile args(log);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The space in the file name must not split it: "-n", then the whole path.
        QCOMPARE(QString::fromUtf8(args.readAll()), u"-n\n"_s + file + u"\n"_s);
    }

private:
    // Gives stats::kDaysInStock as a QString for the field lists and comparisons above.
    static QString kDaysInStockField() { return stats::kDaysInStock; }
};

// Runs the tests under a QCoreApplication without a GUI; QTRY_VERIFY depends on its event loop.
QTEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbookexport.moc"
