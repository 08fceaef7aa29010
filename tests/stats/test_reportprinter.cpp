// The printed report, written as PDF and read back with poppler's pdftotext and
// pdfinfo: header, titles, rows, totals, page splits across rows and across columns.
#include "stats/reportprinter.h"

#include "data/fileconditions.h"
#include "data/query.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QImage>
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
        QVERIFY2(text.contains(QRegularExpression(u"合计.*2800\\.5.*平均 26 天"_s)), qPrintable(text));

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
        QVERIFY2(text.contains(QRegularExpression(u"合计\\s+0\\s+0\\s*\\n"_s)), qPrintable(text));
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
        QVERIFY(all.contains(u"15000"_s)); // 150 × 100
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

    // Columns reaching beyond the page width continue on following pages: every
    // column title and cell somewhere, each page with its header, nothing cut.
    void wideColumns_data()
    {
        QTest::addColumn<QVector<int>>("widths");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("pages");
        // A4 inside 1 cm margins: 190 mm = 718 screen pixels wide, 277 mm = 1047.
        QTest::newRow("纵向 一页") << QVector<int> { 300, 300, 100 } << false << 1;
        QTest::newRow("纵向 两页") << QVector<int> { 300, 300, 200 } << false << 2;
        QTest::newRow("横向 一页") << QVector<int> { 300, 300, 200 } << true << 1;
        QTest::newRow("十二列 三页") << QVector<int>(12, 150) << false << 3;
        QTest::newRow("比纸宽的列") << QVector<int> { 100, 2000, 100 } << false << 3;
    }
    void wideColumns()
    {
        QFETCH(QVector<int>, widths);
        QFETCH(bool, landscape);
        QFETCH(int, pages);
        HandContent hand(widths, 5, landscape);
        const QString path = pdfPath(u"宽.pdf"_s);
        QString error;
        QVERIFY2(writePdf(hand.content, path, &error), qPrintable(error));
        QCOMPARE(pdfPages(path), pages);

        QString all;
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdfText(path, p);
            QVERIFY2(squeezed(text).contains(pageLine(p, pages)), qPrintable(text));
            all += text;
        }
        for (int c = 0; c < widths.size(); ++c) {
            QCOMPARE(all.count(hand.names[c] + u"栏"_s), 1);
            for (int r = 1; r <= 5; ++r)
                QCOMPARE(all.count(QRegularExpression(hand.names[c] + u'号' + QString::number(r) + u"(?!\\d)"_s)), 1);
        }
    }

    // Rows and columns both split: the pages of one run of rows come together, the
    // first columns then their continuation, and both hold the same rows.
    void rowsAndColumnsSplit()
    {
        HandContent hand({ 300, 300, 300 }, 200, false);
        const QString path = pdfPath(u"双向.pdf"_s);
        QString error;
        QVERIFY2(writePdf(hand.content, path, &error), qPrintable(error));
        const int pages = pdfPages(path);
        QVERIFY2(pages >= 4 && pages % 2 == 0, qPrintable(QString::number(pages)));

        const auto rowsOn = [](const QString& text, const QString& column) {
            QList<int> rows;
            auto it = QRegularExpression(column + u"号(\\d+)"_s).globalMatch(text);
            while (it.hasNext())
                rows << it.next().captured(1).toInt();
            return rows;
        };
        int next = 1;
        for (int p = 1; p <= pages; p += 2) {
            const QString left = pdfText(path, p);
            const QString right = pdfText(path, p + 1);
            QVERIFY(left.contains(u"甲栏"_s) && left.contains(u"乙栏"_s) && !left.contains(u"丙栏"_s));
            QVERIFY(right.contains(u"丙栏"_s) && !right.contains(u"甲栏"_s));
            const QList<int> rows = rowsOn(left, u"甲"_s);
            QVERIFY(!rows.isEmpty());
            QCOMPARE(rows.first(), next); // no row lost or repeated at a page break
            QCOMPARE(rows.last(), next + int(rows.size()) - 1);
            QCOMPARE(rowsOn(right, u"丙"_s), rows);
            next += int(rows.size());
        }
        QCOMPARE(next, 201);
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
