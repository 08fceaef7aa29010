// The papers of a sale written as PDF and read back with poppler's pdftotext: each
// paper's fields, the costs only for the rights that see them, blank lines and the
// notice for what is missing; the data read from a car of the book with its photos.
#include "papers/paperpreview.h"
#include "papers/papers.h"

#include "data/query.h"
#include "shell/rights.h"
#include "support/tempfolder.h"

#include <QBuffer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace papers;

namespace {

// Starts the tool, waits up to a minute and logs a timeout or nonzero exit with the tool's stderr,
// but still returns whatever stdout it wrote. A tool that fails or is absent therefore yields an
// empty or partial string, which the callers' checks then reject.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning() << program << args << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Strips every run of whitespace, line breaks included, so text from pdftotext matches wherever it
// wrapped or spaced. The expected strings must be written without blanks too: a car name with
// spaces is searched for as one run of characters.
QString squeezed(QString s)
{
    s.remove(QRegularExpression(u"\\s+"_s));
    return s;
}

// The seller block every paper prints. Terms stay empty here, so each test that needs them sets
// its own, and the contract otherwise falls back to its default terms.
data::ShopDetails shop()
{
    data::ShopDetails s;
    s.name = u"南京恒通二手车行"_s;
    s.address = u"南京市江宁区天元东路88号"_s;
    s.phone = u"025-52101234"_s;
    s.contact = u"陈立群"_s;
    return s;
}

// A sold car with every field a paper prints.
QVariantMap soldCar()
{
    // Keys are the car table's column names. The figures agree with one another: the price less
    // the debt is the 120,000.00 the receipt prints, and the price less the purchase price and the
    // other total costs (98,000 and 5,000) is the stored profit of 20,500.
    return {
        { u"id"_s, 7 },
        { u"客户名称"_s, u"大众"_s },
        { u"名称"_s, u"帕萨特 2019款 330TSI"_s },
        { u"汽车状态"_s, u"已卖出"_s },
        { u"车牌号码"_s, u"苏A·12345"_s },
        { u"车架号"_s, u"LSVAU033512345678"_s },
        { u"发动机号"_s, u"DKV123456"_s },
        { u"初次登记日期"_s, QDate(2019, 6, 18) },
        { u"表显里程"_s, 68500 },
        { u"车身颜色"_s, u"珍珠白"_s },
        { u"购车日期"_s, QDate(2026, 9, 2) },
        { u"购车价格"_s, 98000.0 },
        { u"车主名称"_s, u"周晓明"_s },
        { u"介绍人"_s, u"孙建"_s },
        { u"介绍费"_s, 800.0 },
        { u"漆面费用1"_s, 1200.0 },
        { u"配件1"_s, u"轮胎"_s },
        { u"配件费用1"_s, 2400.0 },
        { u"业务员"_s, u"王磊"_s },
        { u"业务提成"_s, 600.0 },
        { u"其它总费用"_s, 5000.0 },
        { u"卖出日期"_s, QDate(2026, 12, 10) },
        { u"卖出价格"_s, 123500.0 },
        { u"客户欠款"_s, 3500.0 },
        { u"利润"_s, 20500.0 },
        { u"客户名称1"_s, u"李卫东"_s },
        { u"客户身份证号"_s, u"320102198805061234"_s },
        { u"客户手机"_s, u"13912345678"_s },
        { u"客户地址"_s, u"南京市鼓楼区中山路1号"_s },
        { u"汽车备注"_s, u"原厂漆，无事故"_s },
    };
}

// showCosts defaults to true, so a test must pass false to get a paper without costs.
PaperData paperData(const QVariantMap& car, bool showCosts = true)
{
    PaperData d;
    d.car = car;
    d.shop = shop();
    d.showCosts = showCosts;
    // A fixed day, so printed dates and the day digits in pdfFileName's results never depend on
    // the clock.
    d.today = QDate(2026, 12, 13);
    return d;
}

} // namespace

// m_dir lives as long as the test object, so every PDF written by any slot lands in one temporary
// folder.
class TestPapers : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The paper as PDF; its text without blanks (pdftotext breaks lines where it likes).
    QString pdfText(Paper paper, const PaperData& d, const QString& name)
    {
        // Each call gets its own file name, so a slot that writes two papers keeps both files.
        const QString path = m_dir.filePath(name + u".pdf"_s);
        QString error;
        // On a failed write the empty result makes every later contains() check fail, with the
        // writer's error already logged.
        if (!writePaperPdf(paper, d, path, &error)) {
            qWarning() << error;
            return {};
        }
        // pdfinfo reports the page count and paper size. The pattern needs the digit 1 followed
        // directly by a newline, so 10 or 11 pages do not pass.
        const QString info = run(u"pdfinfo"_s, { path });
        if (!info.contains(QRegularExpression(u"Pages:\\s+1\\n"_s)) || !info.contains(u"(A4)"_s)) {
            qWarning() << "not one A4 page:" << info;
            return {};
        }
        // The page as a picture, to look at.
        run(u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"80"_s, u"-singlefile"_s, path, u"/tmp/paper_"_s + name });
        // With "-" as the output file, pdftotext writes to stdout, which run returns.
        return squeezed(run(u"pdftotext"_s, { path, u"-"_s }));
    }

private slots:
    // The expected strings are written blank-free: the brand is joined to the car name, the
    // mileage carries its unit, and the price appears both with thousands separators and two
    // decimals and as capitals.
    void contractHoldsItsFields()
    {
        PaperData d = paperData(soldCar());
        // Two lines of terms; each must appear on the page as written.
        d.shop.terms = u"一、本车按现状交付。\n二、过户费用由乙方承担。"_s;
        const QString text = pdfText(Paper::Contract, d, u"contract"_s);
        for (const QString& want :
            { u"二手车买卖合同"_s, u"南京恒通二手车行"_s, u"南京市江宁区天元东路88号"_s, u"025-52101234"_s, u"陈立群"_s,
                u"李卫东"_s, u"320102198805061234"_s, u"13912345678"_s, u"南京市鼓楼区中山路1号"_s,
                u"大众帕萨特2019款330TSI"_s, u"苏A·12345"_s, u"LSVAU033512345678"_s, u"DKV123456"_s, u"2019-06-18"_s,
                u"68500公里"_s, u"珍珠白"_s, u"￥123,500.00"_s, u"壹拾贰万叁仟伍佰元整"_s, u"2026-12-10"_s,
                u"一、本车按现状交付。"_s, u"二、过户费用由乙方承担。"_s, u"甲方（盖章）"_s, u"乙方（签字）"_s })
            QVERIFY2(text.contains(want), qPrintable(want + u" in "_s + text));
        // A full sold car lacks nothing for the contract. The list is joined into the failure
        // message so a failure shows what was reported.
        QVERIFY2(papers::missingData(Paper::Contract, d).isEmpty(),
            qPrintable(papers::missingData(Paper::Contract, d).join(u',')));

        // Without the shop's own terms, the default ones.
        d.shop.terms = u"  \n"_s;
        // Terms of spaces and a newline count as none, so the contract prints the default terms.
        const QString plain = pdfText(Paper::Contract, d, u"contract_default"_s);
        // Only the first line of the default terms is checked, squeezed the same way as the page
        // text.
        QVERIFY(plain.contains(squeezed(defaultTerms().section(u'\n', 0, 0))));
        // The shop's earlier terms must not appear alongside the defaults.
        QVERIFY(!plain.contains(u"本车按现状交付"_s));
    }

    void receiptHoldsItsFields()
    {
        // The receipt shows the received amount in figures and capitals, the debt, and the full
        // price.
        const PaperData d = paperData(soldCar());
        const QString text = pdfText(Paper::Receipt, d, u"receipt"_s);
        // 123 500 − 3 500 received; 3 500 still owed.
        for (const QString& want :
            { u"收款收据"_s, u"李卫东"_s, u"￥120,000.00"_s, u"壹拾贰万元整"_s, u"￥3,500.00"_s, u"￥123,500.00"_s,
                u"帕萨特2019款330TSI"_s, u"苏A·12345"_s, u"南京恒通二手车行"_s, u"2026-12-10"_s, u"收款人（签字）"_s })
            QVERIFY2(text.contains(want), qPrintable(want + u" in "_s + text));
        // A sold car with a buyer, a price and a sale day lacks nothing for the receipt.
        QVERIFY(papers::missingData(Paper::Receipt, d).isEmpty());
    }

    // 1.005 is stored a hair below the half cent: the figure rounds as the capitals
    // line does. A debt that rounds to nothing prints without a sign.
    void amountsAgreeWithCapitals()
    {
        PaperData d = paperData(soldCar());
        d.car[u"卖出价格"_s] = 1.005;
        d.car[u"客户欠款"_s] = -0.001;
        const QString contract = pdfText(Paper::Contract, d, u"contract_half_cent"_s);
        // The figure and the capitals must both come out as one yuan one fen. They therefore share
        // one rounding, which carries the stored value up to the cent.
        QVERIFY2(contract.contains(u"￥1.01"_s) && contract.contains(u"壹元零壹分"_s), qPrintable(contract));
        const QString receipt = pdfText(Paper::Receipt, d, u"receipt_half_cent"_s);
        // The receipt prints the debt of −0.001, which rounds to zero cents and must print with no
        // minus sign.
        QVERIFY2(receipt.contains(u"￥0.00"_s) && !receipt.contains(u"-0.00"_s), qPrintable(receipt));
    }

    // The received amount is the price less the debt. A missing debt counts as none, a debt equal
    // to the price gives zero, and a debt above the price or a missing price gives no amount at
    // all.
    void receivedAmount_data()
    {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("debt");
        QTest::addColumn<QVariant>("received"); // null: nothing to print
        QTest::newRow("no debt") << QVariant(88000.0) << QVariant() << QVariant(88000.0);
        QTest::newRow("part owed") << QVariant(123500.0) << QVariant(3500.0) << QVariant(120000.0);
        // 1010.35 − 0.3 is not exact in binary floating point. QCOMPARE on doubles compares
        // fuzzily, so 1010.05 still matches.
        QTest::newRow("cents") << QVariant(1010.35) << QVariant(0.3) << QVariant(1010.05);
        QTest::newRow("all owed") << QVariant(50000.0) << QVariant(50000.0) << QVariant(0.0);
        QTest::newRow("owes more than the price") << QVariant(50000.0) << QVariant(60000.0) << QVariant();
        QTest::newRow("no price") << QVariant() << QVariant(100.0) << QVariant();
        // A price held as text is read as a number, and a debt of empty text counts as no debt.
        QTest::newRow("price as text") << QVariant(u"2500.5"_s) << QVariant(u""_s) << QVariant(2500.5);
    }
    void receivedAmount()
    {
        QFETCH(QVariant, price);
        QFETCH(QVariant, debt);
        QFETCH(QVariant, received);
        // Only the two columns the calculation reads are given. A null QVariant here is a key that
        // is present with no value.
        const auto got = papers::receivedAmount({ { u"卖出价格"_s, price }, { u"客户欠款"_s, debt } });
        // An expected null means no amount. Otherwise the value must match.
        QCOMPARE(got.has_value(), !received.isNull());
        if (got)
            QCOMPARE(*got, received.toDouble());
    }

    // The purchase price, the costs, the commission and the profit are for 管理 and 财务.
    void recordCostsFollowTheRight_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("sees");
        QTest::newRow("管理") << u"管理"_s << true;
        QTest::newRow("财务") << u"财务"_s << true;
        QTest::newRow("操作") << u"操作"_s << false;
        // The right is matched exactly, not trimmed, so a trailing blank loses the costs.
        QTest::newRow("管理 with a blank") << u"管理 "_s << false;
        // A null right, as for no user, sees no costs.
        QTest::newRow("none") << QString() << false;
    }
    void recordCostsFollowTheRight()
    {
        QFETCH(QString, right);
        QFETCH(bool, sees);
        // The right check is confirmed first, and the same result then sets showCosts, just as
        // readPaperData receives it.
        QCOMPARE(shell::allowed(right, shell::Guarded::Reports), sees);
        PaperData d = paperData(soldCar(), shell::allowed(right, shell::Guarded::Reports));
        // Two plain coloured photos give the record something to lay out. Their pixels are never
        // read back from the PDF.
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(QColor(40, 90, 160));
        d.photos = { photo, photo };
        // Separate file names for the two cases keep both pictures to compare.
        const QString text = pdfText(Paper::Record, d, u"record_"_s + (sees ? u"costs"_s : u"nocosts"_s));
        // Shown to everyone.
        for (const QString& want : { u"车辆档案"_s, u"大众"_s, u"帕萨特2019款330TSI"_s, u"苏A·12345"_s,
                 u"LSVAU033512345678"_s, u"2026-09-02"_s, u"周晓明"_s, u"孙建"_s, u"2026-12-10"_s, u"￥123,500.00"_s,
                 u"￥3,500.00"_s, u"李卫东"_s, u"王磊"_s, u"原厂漆，无事故"_s })
            QVERIFY2(text.contains(want), qPrintable(want + u" in "_s + text));
        // Only for those who see costs.
        for (const QString& secret :
            { u"购车价格"_s, u"98,000.00"_s, u"漆面费用1"_s, u"1,200.00"_s, u"配件：轮胎"_s, u"2,400.00"_s, u"介绍费"_s,
                u"800.00"_s, u"业务提成"_s, u"600.00"_s, u"利润"_s, u"20,500.00"_s, u"5,000.00"_s })
            QVERIFY2(text.contains(secret) == sees, qPrintable(secret + u" in "_s + text));
        // Empty costs are left out.
        QVERIFY(!text.contains(u"内饰费用"_s));
    }

    // A paper without its data still prints, blank lines in place, and says what is missing.
    void missingData_data()
    {
        QTest::addColumn<int>("paper");
        // The columns are removed from the map entirely, not set to null.
        QTest::addColumn<QStringList>("drop"); // columns taken from the sold car
        QTest::addColumn<QVariantMap>("set"); // columns set to other values
        QTest::addColumn<QStringList>("missing");
        // missingData names the paper's own labels, not the column names, so the buyer's name
        // column is reported as the buyer-name label.
        QTest::newRow("contract without buyer or price")
            << int(Paper::Contract) << QStringList { u"客户名称1"_s, u"客户身份证号"_s, u"卖出价格"_s }
            << QVariantMap {} << QStringList { u"买方姓名"_s, u"买方身份证号"_s, u"卖出价格"_s };
        // With the sale day dropped, the contract reports its deal-day label.
        QTest::newRow("contract of an unsold car") << int(Paper::Contract)
                                                   << QStringList { u"卖出日期"_s, u"卖出价格"_s, u"客户名称1"_s,
                                                          u"客户身份证号"_s, u"客户手机"_s, u"客户地址"_s, u"车架号"_s }
                                                   << QVariantMap {}
                                                   << QStringList { u"买方姓名"_s, u"买方身份证号"_s, u"买方手机"_s,
                                                          u"买方地址"_s, u"车架号"_s, u"成交日期"_s, u"卖出价格"_s };
        QTest::newRow("receipt without price")
            << int(Paper::Receipt) << QStringList { u"卖出价格"_s } << QVariantMap {} << QStringList { u"卖出价格"_s };
        // A receipt without a sale day or a buyer reports the payer and the receipt-day labels.
        QTest::newRow("receipt of a car not yet sold")
            << int(Paper::Receipt) << QStringList { u"卖出日期"_s, u"客户名称1"_s } << QVariantMap {}
            << QStringList { u"交款人"_s, u"收款日期"_s };
        // No column is dropped. The debt is simply set above the price, which gives no received
        // amount and is reported with its reason.
        QTest::newRow("receipt owing more than the price")
            << int(Paper::Receipt) << QStringList {} << QVariantMap { { u"客户欠款"_s, 200000.0 } }
            << QStringList { u"收款金额（客户欠款大于卖出价格）"_s };
        QTest::newRow("record without identity")
            << int(Paper::Record) << QStringList { u"车牌号码"_s, u"车架号"_s, u"名称"_s } << QVariantMap {}
            << QStringList { u"车辆名称"_s, u"车牌号码"_s, u"车架号"_s };
    }
    void missingData()
    {
        QFETCH(int, paper);
        QFETCH(QStringList, drop);
        QFETCH(QVariantMap, set);
        QFETCH(QStringList, missing);
        QVariantMap car = soldCar();
        for (const QString& c : drop)
            car.remove(c);
        // QMap::insert of a whole map overwrites the keys it shares with the car.
        car.insert(set);
        const PaperData d = paperData(car);
        const QStringList got = papers::missingData(Paper(paper), d);
        // Compared as sets, so neither the order nor repeats in the reported list matter.
        QCOMPARE(QSet<QString>(got.cbegin(), got.cend()), QSet<QString>(missing.cbegin(), missing.cend()));

        // Still printed, with the labels of the blank lines; no capitals without an amount.
        const QString text = pdfText(Paper(paper), d, u"missing"_s);
        // The title is printed even when data is missing.
        QVERIFY(text.contains(paperTitle(Paper(paper))));
        // With no amount to write, the capitals line, whose ending is checked here, is left out.
        if (missing.contains(u"卖出价格"_s) || missing.contains(u"收款金额（客户欠款大于卖出价格）"_s))
            QVERIFY(!text.contains(u"元整"_s));
        // The buyer's name is gone but its blank line keeps its label. The receipt's label for
        // that line is the payer, the contract's is the name.
        if (drop.contains(u"客户名称1"_s))
            QVERIFY(!text.contains(u"李卫东"_s)
                && text.contains(Paper(paper) == Paper::Receipt ? u"交款人："_s : u"姓名："_s));

        // The preview says it.
        PaperPreview preview(Paper(paper), d, m_dir.path());
        // The preview shows its notice and names every missing label in it.
        QVERIFY(!preview.missingLabel()->isHidden());
        for (const QString& m : missing)
            QVERIFY2(preview.missingLabel()->text().contains(m), qPrintable(preview.missingLabel()->text()));
    }

    void completePaperShowsNoNotice()
    {
        // For a complete car the notice label stays hidden.
        PaperPreview preview(Paper::Contract, paperData(soldCar()), m_dir.path());
        QVERIFY(preview.missingLabel()->isHidden());
        QCOMPARE(preview.printButton()->text(), u"打印"_s);
        QCOMPARE(preview.pdfButton()->text(), u"导出PDF"_s);
    }

    void pdfFileName_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // The file name is the paper's title, the car name with its blanks kept, and the day's
        // digits, joined by hyphens.
        QTest::newRow("record") << int(Paper::Record) << u"帕萨特 2019款"_s << u"车辆档案-帕萨特 2019款-20261213.pdf"_s;
        // Each of / : * " and ? becomes a hyphen. The three trailing characters give three
        // hyphens, then one more joins the day.
        QTest::newRow("separators") << int(Paper::Contract) << u"宝马 3/5系 A:B*\"?"_s
                                    << u"二手车买卖合同-宝马 3-5系 A-B----20261213.pdf"_s;
        // A name of blanks only counts as none and is written as 未命名.
        QTest::newRow("no name") << int(Paper::Receipt) << u" "_s << u"收款收据-未命名-20261213.pdf"_s;
    }
    void pdfFileName()
    {
        QFETCH(int, paper);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QVariantMap car = soldCar();
        car[u"名称"_s] = name;
        QCOMPARE(papers::pdfFileName(Paper(paper), paperData(car)), file);
    }

    void pdfIntoMissingFolderFails()
    {
        QString error;
        // The parent folder does not exist, so the write must fail.
        QVERIFY(!writePaperPdf(Paper::Receipt, paperData(soldCar()), m_dir.filePath(u"无/收据.pdf"_s), &error));
        // The error must say that the folder does not exist.
        QVERIFY2(error.contains(u"不存在"_s), qPrintable(error));
        // A failed write must leave no file behind.
        QVERIFY(!QFile::exists(m_dir.filePath(u"无/收据.pdf"_s)));
    }

    // From the book: the current car with its changes not yet stored, the shop's
    // details and terms, the first six of its photos.
    void readsTheCarOfTheBook()
    {
        // A program with its own temporary database, so the rows added here start from empty
        // tables.
        testing::TempProgram program;
        data::AppData& app = *program.app;
        // One car with a price and a purchase price, inserted straight into the table.
        QVERIFY(program.exec(u"insert into cust_sp (名称, 车牌号码, 卖出价格, 购车价格) values "
                             u"('卡罗拉', '苏B·88888', 66000, 50000)"_s));
        data::ShopDetails details = shop();
        details.terms = u"本店条款"_s;
        // The terms are stored as settings, so readPaperData has to read them from the settings
        // rather than from this map.
        QVERIFY(app.settings().setShopDetails(details));
        data::Query cars(&app.connection());
        cars.setSql({ u"select * from cust_sp"_s });
        QVERIFY(cars.open());
        QVERIFY(cars.first());
        // The photo table is linked by the car's id.
        const QVariant id = cars.value(u"id"_s);
        // Eight photos, two more than are read. Each red channel is 20·i, so only the first has
        // red 0, and this tells the first photo apart.
        for (int i = 0; i < 8; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(20 * i, 100, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // The photos are stored as PNG bytes in the picture column.
            image.save(&buffer, "PNG");
            data::Query add(&app.connection());
            add.setSql({ u"insert into qctp (id, 图片) values (:id, :pic)"_s });
            add.setParam(u"id"_s, id);
            add.setParam(u"pic"_s, bytes);
            QVERIFY2(add.execute(), qPrintable(app.connection().lastError()));
        }
        // Changed in the dataset but never posted, so the table still holds 66000. The paper must
        // take the edited value.
        cars.setValue(u"卖出价格"_s, 65000); // typed, not yet stored

        // One right that sees costs and one that does not. A new PhotoStore each time starts its
        // read count at zero.
        for (const auto& [right, sees] : { std::pair { u"财务"_s, true }, std::pair { u"操作"_s, false } }) {
            data::PhotoStore photos(app.connection());
            const PaperData d = readPaperData(
                cars, app.settings(), photos, shell::allowed(right, shell::Guarded::Reports), QDate(2026, 12, 13));
            // The store counts its reads: only kMaxPhotos photos are fetched, not all eight.
            QCOMPARE(photos.photoReads(), kMaxPhotos); // the first six, not all eight
            QCOMPARE(d.showCosts, sees);
            QCOMPARE(d.car.value(u"名称"_s).toString(), u"卡罗拉"_s);
            QCOMPARE(d.car.value(u"卖出价格"_s).toDouble(), 65000.0);
            QCOMPARE(d.shop.terms, u"本店条款"_s);
            QCOMPARE(d.photos.size(), kMaxPhotos);
            // The first photo is the one inserted first, red 0, so the insert order is kept.
            QCOMPARE(d.photos.first().pixelColor(0, 0), QColor(0, 100, 200));
            // The picture bytes are not copied into the car map.
            QVERIFY(!d.car.contains(u"图片"_s));
        }

        // Only the record prints photos; the other papers read none.
        QVERIFY(showsPhotos(Paper::Record));
        QVERIFY(!showsPhotos(Paper::Contract));
        QVERIFY(!showsPhotos(Paper::Receipt));
        data::PhotoStore photos(app.connection());
        // With the last argument false, no photos are read at all, while the car, edit included,
        // is still read.
        const PaperData plain = readPaperData(cars, app.settings(), photos, true, QDate(2026, 12, 13), false);
        QVERIFY(plain.photos.isEmpty());
        QCOMPARE(photos.photoReads(), 0);
        QCOMPARE(plain.car.value(u"卖出价格"_s).toDouble(), 65000.0);
    }
};

// QTEST_MAIN gives a full application object, which the preview's widgets need.
QTEST_MAIN(TestPapers)
#include "test_papers.moc"
