// The printed report, written as PDF and read back with poppler's pdftotext and
// pdfinfo: header, titles, rows, totals, page splits across rows and across columns.
#include "stats/reportprinter.h"

#include "data/fileconditions.h"
#include "data/query.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace stats;
using testing::TempProgram;

namespace {

const QDate kToday(2026, 12, 13);

mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << program << args << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF (or of one page), laid out as on paper.
QString pdfText(const QString& path, int page = 0, bool layout = true)
{
    QStringList args;
    if (layout)
        args << u"-layout"_s;
    if (page > 0)
        args << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    args << path << u"-"_s;
    return run(u"pdftotext"_s, args);
}

QString squeezed(QString s)
{
    s.remove(QRegularExpression(u"\\s+"_s));
    return s;
}

int pdfPages(const QString& path)
{
    const auto m = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(run(u"pdfinfo"_s, { path }));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pdfPageSize(const QString& path)
{
    const auto m = QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+)"_s).match(run(u"pdfinfo"_s, { path }));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QString pageLine(int page, int pages)
{
    return u"日期：2026-12-13第"_s + QString::number(page) + u"页共"_s + QString::number(pages) + u"页"_s;
}

// A report built by hand: columns of the given widths titled 甲栏, 乙栏, …; cell
// (r, c) holds the column's character and the row number, or `longText` in column 0.
struct HandContent {
    QStringList names;
    ReportContent content;
    QString longText;

    HandContent(const QVector<int>& widths, int rows, bool landscape)
    {
        const QString stems = u"甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉"_s;
        for (int c = 0; c < widths.size(); ++c) {
            names << QString(stems[c]);
            content.columns.append({ u"f"_s + QString::number(c), names[c] + u"栏"_s, widths[c], 0, false });
        }
        content.title = u"汽车销售明细表"_s;
        content.rowCount = rows;
        content.text = [this](int row, const QString& field) -> QString {
            const int c = QStringView(field).mid(1).toInt();
            if (c == 0 && !longText.isEmpty())
                return longText;
            return names[c] + u'号' + QString::number(row + 1);
        };
        content.value = [this](int row, const QString& field) { return QVariant(content.text(row, field)); };
        content.landscape = landscape;
        content.today = kToday;
    }
};

} // namespace

class TestReportPrinter : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgram> t;
    std::unique_ptr<data::Query> q;

    // `count` sold cars named 车0001…, each with a profit of 100 and a distinct old owner.
    void addCars(int count)
    {
        QStringList values;
        for (int i = 1; i <= count; ++i)
            values << u"('已卖出', '大众', '车%1', '2026-01-01', '2026-02-01', '旧主%1', '新主%1', '老刘', "
                      "'周晓明', 1000, 800, 100, 100, '备注%1', 10, 20, 30, 40)"_s.arg(i, 4, 10, QChar(u'0'));
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 车主名称, 客户名称1, "
                        "介绍人, 业务员, 卖出价格, 购车价格, 其它总费用, 利润, 汽车备注, 介绍费, 业务提成, 购车欠款, "
                        "客户欠款) values "_s
            + values.join(u", "_s)));
    }

    ReportContent contentFor(ReportMode mode, bool landscape)
    {
        q = std::make_unique<data::Query>(&t->app->connection());
        const auto s = buildStatement(t->app->connection().engine(), mode, {});
        q->setSql(s.lines);
        for (const auto& [name, value] : s.params)
            q->setParam(name, value);
        if (!q->open())
            qWarning() << q->lastError();
        const QStringList shown = visibleFields(mode);
        QVector<ReportColumn> columns;
        for (const auto& c : reportColumns())
            if (shown.contains(c.field))
                columns << c;
        return contentOf(mode, *q, columns, kToday, landscape);
    }

    QString pdfPath(const QString& name) const { return t->dir.path() + u'/' + name; }

private slots:
    void init() { t = std::make_unique<TempProgram>(); }
    void cleanup()
    {
        q.reset();
        t.reset();
    }

    // The profit report: its own title, the header, only its columns, the totals.
    void profitReport()
    {
        addCars(3);
        QVERIFY(t->exec(u"insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 车主名称, 利润) values "
                        "('已卖出', '丰田', '卡罗拉', '2026-03-01', '2026-03-11', '张敏', 2500.5)"_s));
        const ReportContent content = contentFor(ReportMode::Profit, false);
        const QString path = pdfPath(u"利润.pdf"_s);
        QString error;
        QVERIFY2(writePdf(content, path, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(pdfPages(path), 1);

        const QString text = pdfText(path);
        const QString flat = squeezed(text);
        QVERIFY2(text.contains(u"利润统计"_s), qPrintable(text));
        QVERIFY(!text.contains(u"汽车销售明细表"_s));
        QVERIFY2(flat.contains(pageLine(1, 1)), qPrintable(text));
        for (const QString& title :
            { u"购车日期"_s, u"卖出日期"_s, u"汽车品牌"_s, u"汽车名称"_s, u"利润"_s, u"库存天数"_s })
            QVERIFY2(text.contains(title), qPrintable(title));
        // Hidden columns: neither their titles nor their values.
        for (const QString& hidden : { u"旧车主"_s, u"卖出价格"_s, u"业务员"_s, u"张敏"_s, u"旧主0001"_s, u"周晓明"_s })
            QVERIFY2(!text.contains(hidden), qPrintable(hidden));
        QVERIFY(text.contains(u"卡罗拉"_s));
        QVERIFY(text.contains(u"2026-03-11"_s));
        // Totals row: the label, the profit 3 × 100 + 2500.5, the average days in stock
        // ((31 × 3 + 10) / 4 = 25.75).
        QVERIFY2(text.contains(QRegularExpression(u"合计.*2,800\\.50.*平均 26 天"_s)), qPrintable(text));

        // One page as an image: a real picture, not a blank sheet.
        const QString prefix = pdfPath(u"page"_s);
        run(u"pdftoppm"_s,
            { u"-png"_s, u"-r"_s, u"60"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-singlefile"_s, path, prefix });
        const QImage image(prefix + u".png"_s);
        QVERIFY(!image.isNull());
        QVERIFY(image.height() > image.width());
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        QVERIFY(dark > 200);
        QFile::remove(u"/tmp/report_page.png"_s);
        QFile::copy(prefix + u".png"_s, u"/tmp/report_page.png"_s);
    }

    // No car: one page all the same, with the header, the titles and zero totals.
    void emptyReport()
    {
        const QString path = pdfPath(u"空.pdf"_s);
        QString error;
        QVERIFY2(writePdf(contentFor(ReportMode::Debts, false), path, &error), qPrintable(error));
        QCOMPARE(pdfPages(path), 1);
        const QString text = pdfText(path);
        QVERIFY(squeezed(text).contains(pageLine(1, 1)));
        QVERIFY(text.contains(u"欠款统计"_s));
        QVERIFY(text.contains(u"新车主欠款"_s));
        QVERIFY2(text.contains(QRegularExpression(u"合计\\s+0\\.00\\s+0\\.00\\s*\\n"_s)), qPrintable(text));
    }

    // Many rows: several pages, each with the header and the column titles; every car
    // once; the totals only after the last row.
    void manyRows()
    {
        addCars(150);
        const ReportContent content = contentFor(ReportMode::Profit, false);
        const QString path = pdfPath(u"多页.pdf"_s);
        QString error;
        QVERIFY2(writePdf(content, path, &error), qPrintable(error));
        const int pages = pdfPages(path);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));

        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdfText(path, p);
            QVERIFY2(text.contains(u"利润统计"_s), qPrintable(QString::number(p)));
            QVERIFY2(squeezed(text).contains(pageLine(p, pages)), qPrintable(text));
            for (const QString& title : { u"购车日期"_s, u"汽车名称"_s, u"利润"_s, u"库存天数"_s })
                QVERIFY2(text.contains(title), qPrintable(title + QString::number(p)));
            QCOMPARE(text.contains(u"合计"_s), p == pages);
            all += text;
        }
        for (int i = 1; i <= 150; ++i)
            QCOMPARE(all.count(u"车%1"_s.arg(i, 4, 10, QChar(u'0'))), 1);
        QVERIFY(all.contains(u"15,000.00"_s)); // 150 × 100
    }

    void orientation_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("利润 纵向") << ReportMode::Profit << false;
        QTest::newRow("利润 横向") << ReportMode::Profit << true;
        // The box also decides in a mode whose panel cannot change it.
        QTest::newRow("欠款 横向") << ReportMode::Debts << true;
    }
    void orientation()
    {
        QFETCH(ReportMode, mode);
        QFETCH(bool, landscape);
        addCars(2);
        const QString path = pdfPath(u"方向.pdf"_s);
        QString error;
        QVERIFY2(writePdf(contentFor(mode, landscape), path, &error), qPrintable(error));
        const QSizeF size = pdfPageSize(path);
        QVERIFY(!size.isEmpty());
        QCOMPARE(size.width() > size.height(), landscape);
        // A4: 595 × 842 points.
        QCOMPARE(qRound(qMin(size.width(), size.height())), 595);
        QCOMPARE(qRound(qMax(size.width(), size.height())), 842);
        QVERIFY(pdfText(path).contains(modeText(mode)));
    }

    // Every column on the page: screen widths while they fit; wider, scaled down
    // with the font to the page width; below 8 pt the font stays at 8 and the
    // widest text columns give up room, number columns keeping theirs.
    void columnsFitThePageWidth_data()
    {
        QTest::addColumn<QVector<int>>("widths"); // screen pixels; negative: a number column
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("points"); // the cell font
        QTest::addColumn<QVector<double>>("expected"); // column widths in points; empty: not checked
        // A4 inside 1 cm margins: 190 mm = 538.6 pt wide, 277 mm = 785.2 pt; a screen
        // pixel is 0.75 pt.
        QTest::newRow("纵向 放得下") << QVector<int> { 300, 300, 100 } << false << 9.0
                                     << QVector<double> { 225, 225, 75 };
        QTest::newRow("横向 放得下") << QVector<int> { 300, 300, 200 } << true << 9.0
                                     << QVector<double> { 225, 225, 150 };
        // 600 pt into 538.6: everything × 0.8976, the font 8.08 pt.
        QTest::newRow("纵向 缩小") << QVector<int> { 300, 300, 200 } << false << 9.0 * 538.58 / 600
                                   << QVector<double> { 201.97, 201.97, 134.65 };
        // Twelve columns of 150: at 8 pt still 1200 pt; all alike, so all give alike.
        QTest::newRow("十二列") << QVector<int>(12, 150) << false << 8.0 << QVector<double>(12, 538.58 / 12);
        // Only the widest text column gives: the others keep their 8 pt widths.
        QTest::newRow("比纸宽的列") << QVector<int> { 100, 2000, 100 } << false << 8.0
                                    << QVector<double> { 66.67, 405.25, 66.67 };
        // The number columns keep their room; the text columns share the rest.
        QTest::newRow("数字列不让") << QVector<int> { 200, 200, 200, 200, -100, -100 } << false << 8.0
                                    << QVector<double> { 101.4, 101.4, 101.4, 101.4, 66.67, 66.67 };
        QTest::newRow("横向 十四列") << QVector<int> { 90, 90, 70, 102, 78, 68, 65, 63, -70, -70, -66, -78, 100, -70 }
                                     << true << 9.0 * 785.2 / 810.0 << QVector<double>();
    }
    void columnsFitThePageWidth()
    {
        QFETCH(QVector<int>, widths);
        QFETCH(bool, landscape);
        QFETCH(double, points);
        QFETCH(QVector<double>, expected);
        QVector<int> screen;
        for (int w : widths)
            screen << qAbs(w);
        HandContent hand(screen, 5, landscape);
        for (int c = 0; c < widths.size(); ++c)
            hand.content.columns[c].number = widths[c] < 0;

        // The layout itself, on the PDF writer's page.
        const QString path = pdfPath(u"宽.pdf"_s);
        {
            QPdfWriter writer(path);
            writer.setResolution(1200);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
            writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            ReportPrinter printer(hand.content);
            QCOMPARE(printer.print(&writer), 1);
            QVERIFY2(qAbs(printer.cellPoints() - points) < 0.01, qPrintable(QString::number(printer.cellPoints())));
            QVERIFY(printer.cellPoints() >= ReportPrinter::kMinPoints);
            const QVector<double> got = printer.columnPoints();
            double sum = 0;
            for (double w : got)
                sum += w;
            const double page = writer.pageLayout().paintRect(QPageLayout::Point).width();
            QVERIFY2(sum <= page + 0.01, qPrintable(u"%1 of %2"_s.arg(sum).arg(page)));
            for (int c = 0; c < expected.size(); ++c)
                QVERIFY2(qAbs(got[c] - expected[c]) < 0.5, qPrintable(u"column %1: %2 pt"_s.arg(c).arg(got[c])));
        }
        // And on paper: one page with every title and every cell.
        QString error;
        QVERIFY2(writePdf(hand.content, path, &error), qPrintable(error));
        QCOMPARE(pdfPages(path), 1);
        const QString flat = squeezed(pdfText(path, 1, false));
        for (int c = 0; c < widths.size(); ++c) {
            QVERIFY2(flat.contains(hand.names[c] + u"栏"_s), qPrintable(flat));
            for (int r = 1; r <= 5; ++r)
                QVERIFY2(flat.contains(hand.names[c] + u'号' + QString::number(r)), qPrintable(hand.names[c]));
        }
    }

    // Each mode at both orientations, with long names and remarks: a row never
    // splits, so the first and the last column of every car are on one page; every
    // page has the titles, the shop's name and the filters.
    void everyRowWholeOnItsPage_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<bool>("landscape");
        for (ReportMode mode : allModes())
            for (bool landscape : { false, true })
                QTest::newRow(qPrintable(modeText(mode) + (landscape ? u" 横向"_s : u" 纵向"_s))) << mode << landscape;
    }
    void everyRowWholeOnItsPage()
    {
        QFETCH(ReportMode, mode);
        QFETCH(bool, landscape);
        // Car i: bought 2020-01-01 + i days, sold 2026-01-01 + 3i days (2192 + 2i days in
        // stock, none the average); amounts unique by i.
        QStringList values;
        const int cars = 70;
        for (int i = 1; i <= cars; ++i) {
            const QString bought = QDate(2020, 1, 1).addDays(i).toString(u"yyyy-MM-dd"_s);
            const QString sold = QDate(2026, 1, 1).addDays(3 * i).toString(u"yyyy-MM-dd"_s);
            values << u"('已卖出', '上汽通用五菱', '宝马320Li 2012款 豪华设计套装 第%1辆', '%2', '%3', '旧车主张%1', "
                      "'新车主李%1', '介绍人%1', '业务员%1', %4, %5, %6, %7, '%8', %9, %10, %11, %12)"_s.arg(
                          QString::number(i), bought, sold, QString::number(150000 + i), QString::number(120000 + i),
                          QString::number(3000 + i), QString::number(27000 - 2 * i),
                          QString(u"手续齐全，车况良好，第%1辆。"_s).arg(i).repeated(i % 3 + 1),
                          QString::number(1000 + i), QString::number(2000 + i), QString::number(4000 + i),
                          QString::number(5000 + i));
        }
        QVERIFY(t->exec(
            u"insert into cust_sp (汽车状态, 客户名称, 名称, 购车日期, 卖出日期, 车主名称, 客户名称1, 介绍人, "
            "业务员, 卖出价格, 购车价格, 其它总费用, 利润, 汽车备注, 介绍费, 业务提成, 购车欠款, 客户欠款) values "_s
            + values.join(u", "_s)));
        ReportContent content = contentFor(mode, landscape);
        content.shopName = u"老王二手车行"_s;
        content.filters = u"购车日期 2020-01-01 至 2020-12-31 · 业务员 老刘"_s;
        QCOMPARE(content.rowCount, cars);
        const QString path = pdfPath(u"整行.pdf"_s);
        QString error;
        QVERIFY2(writePdf(content, path, &error), qPrintable(error));
        const int pages = pdfPages(path);
        QVERIFY(pages >= 1);

        const QString first = content.columns.first().field;
        const QString last = content.columns.last().field;
        QVector<int> firstOn(cars, 0), lastOn(cars, 0);
        // A value as a whole word of the page: not a piece of a longer figure or date.
        const auto on = [](const QString& page, const QString& value) {
            return page.contains(
                QRegularExpression(u"(?<![\\d,.\\-])"_s + QRegularExpression::escape(value) + u"(?![\\d,.\\-])"_s));
        };
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdfText(path, p);
            const QString flat = squeezed(text);
            QVERIFY2(flat.contains(pageLine(p, pages)), qPrintable(text));
            QVERIFY(flat.contains(modeText(mode)));
            QVERIFY(flat.contains(u"老王二手车行"_s));
            QVERIFY2(flat.contains(u"购车日期2020-01-01至2020-12-31·业务员老刘"_s), qPrintable(text));
            // The column titles again, perhaps wrapped in a narrow column.
            const QString plain = pdfText(path, p, false);
            for (const auto& c : content.columns) {
                QStringList chars;
                for (const QChar ch : c.title)
                    chars << QRegularExpression::escape(QString(ch));
                QVERIFY2(plain.contains(QRegularExpression(chars.join(u"[\\s\\S]{0,200}"_s))),
                    qPrintable(c.title + u" p"_s + QString::number(p)));
            }
            for (int r = 0; r < cars; ++r) {
                if (on(text, content.text(r, first)))
                    firstOn[r] = firstOn[r] ? -1 : p; // -1: seen twice
                if (on(text, content.text(r, last)))
                    lastOn[r] = lastOn[r] ? -1 : p;
            }
        }
        for (int r = 0; r < cars; ++r) {
            QVERIFY2(firstOn[r] > 0 && firstOn[r] == lastOn[r],
                qPrintable(u"row %1 (%2 … %3): pages %4 and %5"_s.arg(r)
                               .arg(content.text(r, first), content.text(r, last))
                               .arg(firstOn[r])
                               .arg(lastOn[r])));
        }
    }

    // Long text wraps inside its column and is printed in full, the row growing.
    void longTextWraps()
    {
        HandContent hand({ 120, 80 }, 3, false);
        for (int i = 0; i < 12; ++i)
            hand.longText += u"一辆手续齐全的二手车"_s + QString::number(i);
        const QString path = pdfPath(u"长.pdf"_s);
        QString error;
        QVERIFY2(writePdf(hand.content, path, &error), qPrintable(error));
        QCOMPARE(pdfPages(path), 1);
        const QString text = pdfText(path, 1, false);
        QVERIFY(!text.contains(hand.longText)); // on several lines
        // The neighbour cell, centred beside the long one, lands amid its lines.
        QString flat = squeezed(text);
        for (int r = 1; r <= 3; ++r)
            QCOMPARE(flat.count(u"乙号"_s + QString::number(r)), 1);
        flat.remove(QRegularExpression(u"乙号\\d"_s));
        QVERIFY2(flat.count(hand.longText) == 3, qPrintable(flat));
    }

    void writeFailure_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("文件夹不存在") << u"没有的文件夹/报表.pdf"_s;
        QTest::newRow("路径是文件夹") << u"已有文件夹"_s;
    }
    void writeFailure()
    {
        QFETCH(QString, relative);
        QVERIFY(QDir(t->dir.path()).mkdir(u"已有文件夹"_s));
        addCars(1);
        const QString path = pdfPath(relative);
        QString error;
        QVERIFY(!writePdf(contentFor(ReportMode::Profit, false), path, &error));
        QVERIFY2(error.startsWith(u"无法保存报表"_s), qPrintable(error));
        QVERIFY2(error.contains(QFileInfo(path).fileName()) || error.contains(QFileInfo(path).absolutePath()),
            qPrintable(error));
        QVERIFY(!QFileInfo(path).isFile());
    }

    // A disk with a few KiB left: the cut PDF is told, not reported as saved, and
    // neither it nor a temporary file stays; the earlier report is unchanged.
    void aFullDiskIsToldAndKeepsTheEarlierReport()
    {
        testing::FullDisk disk;
        if (!disk.ok())
            QSKIP("a small file system cannot be mounted here (needs root)");
        addCars(20);
        const QString path = disk.path() + u"/报表.pdf"_s;
        QString error;
        QVERIFY2(writePdf(contentFor(ReportMode::Profit, false), path, &error), qPrintable(error));
        const QByteArray earlier = fileBytes(path);
        QVERIFY(earlier.size() > 8192);
        QVERIFY(disk.fill(8192));

        QVERIFY(!writePdf(contentFor(ReportMode::SalesDetail, true), path, &error));
        QCOMPARE(error, u"无法保存报表：不能写入文件“%1”（磁盘空间不足）。"_s.arg(path));
        QCOMPARE(disk.entries(), QStringList { u"报表.pdf"_s });
        QCOMPARE(fileBytes(path), earlier);
    }

    // A new report is its owner's alone; one written over keeps the mode it had.
    void theReportIsPrivate()
    {
        const mode_t mask = ::umask(0);
        addCars(1);
        const QString path = pdfPath(u"报表.pdf"_s);
        QString error;
        const bool written = writePdf(contentFor(ReportMode::Profit, false), path, &error);
        const mode_t made = modeOf(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const bool rewritten = writePdf(contentFor(ReportMode::Profit, false), path, &error);
        ::umask(mask);
        QVERIFY(written && rewritten);
        QCOMPARE(made, mode_t(0600));
        QCOMPARE(modeOf(path), mode_t(0640));
        QCOMPARE(
            QDir(t->dir.path()).entryList({ u"*.pdf*"_s }, QDir::Files | QDir::Hidden), QStringList { u"报表.pdf"_s });
    }
};

QTEST_MAIN(TestReportPrinter)
#include "test_reportprinter.moc"
