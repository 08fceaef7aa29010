/*
 * Builds each paper (车辆档案, 二手车买卖合同, 收款收据) as a list of blocks made from one car row and the shop
 * details, and paints it onto a single page. blocksOf picks the builder, and both Sheet, which
 * paints the blocks top to bottom, and missingData, which names the required fields left blank,
 * walk that one list. printPaper paints on any paged device: the preview's printer, a real
 * printer, or writePaperPdf's in-memory PDF writer, which is then saved through a safe file write.
 * readPaperData gathers the row, the shop and up to kMaxPhotos decoded photos that these functions
 * read.
 */
#include "papers.h"

#include "data/capitals.h"
#include "data/filesafety.h"
#include "data/photostore.h"
#include "data/query.h"
#include "data/values.h"
#include "ui/picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace papers {
namespace {

// What a paper is made of, top to bottom. Painting and missingData() read the same
// list, so the notice names exactly the blank lines of the page.
struct Field {
    QString label;
    QString value;
    bool required = false; // named by missingData() when blank
    // Clamped to the block's column count when painted, so a span of 2 in a one-column block takes
    // one column.
    int span = 1; // columns it takes
    // Tells apart fields that share a label, such as the 地址 of the seller and of the buyer, which
    // the page shows alike.
    QString missingName = {}; // how the notice names it, when not by its label
};

// `text` is read by Title, Subtitle, Section and Paragraph; `fields` and `columns` by Fields and
// Signatures; Photos reads the photos of PaperData instead.
struct Block {
    enum Kind { Title, Subtitle, Section, Fields, Paragraph, Photos, Signatures };
    Kind kind;
    QString text;
    QList<Field> fields; // Fields (columns per row: `columns`), Signatures
    int columns = 1;
};

// A column the row lacks gives an empty text, as does a null value.
QString text(const QVariantMap& car, const QString& column)
{
    return car.value(column).toString().trimmed();
}

// Null, blank, non-numeric and infinite or NaN values all give no number, while a stored 0 gives
// 0; callers treat the two differently.
std::optional<double> number(const QVariantMap& car, const QString& column)
{
    const QVariant v = car.value(column);
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Rounded as the capitals line is (data::capitalAmount), so the two agree.
QString amountText(double d)
{
    return u"￥"_s + data::amountText(d);
}

QString amount(const QVariantMap& car, const QString& column)
{
    const auto d = number(car, column);
    return d ? amountText(*d) : QString();
}

// A value that is already a date is used as it is; otherwise a text that starts with yyyy-MM-dd,
// with or without a time after it, keeps its first ten characters. Anything else prints as blank.
QString date(const QVariantMap& car, const QString& column)
{
    const QVariant v = car.value(column);
    if (v.isNull())
        return {};
    QDate d = v.toDate();
    if (!d.isValid())
        d = QDate::fromString(v.toString().left(10), u"yyyy-MM-dd"_s);
    return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : QString();
}

QString mileage(const QVariantMap& car)
{
    const auto km = number(car, u"表显里程"_s);
    // Rounded to whole kilometres: 12345.6 prints as "12346 公里".
    return km ? QString::number(qint64(std::llround(*km))) + u" 公里"_s : QString();
}

// The brand is put in front only when the name does not already start with it: brand A with name
// "A B" gives "A B", with name "B" gives "A B", and with no name gives "A".
QString carName(const QVariantMap& car)
{
    const QString brand = text(car, u"客户名称"_s);
    const QString name = text(car, u"名称"_s);
    if (brand.isEmpty() || name.startsWith(brand))
        return name;
    return name.isEmpty() ? brand : brand + u' ' + name;
}

// Both numbers are joined by a full-width space, one alone is used as it is, and none gives an
// empty text, which the contract then names as missing.
QString shopPhone(const data::ShopDetails& shop)
{
    const QString phone = shop.phone.trimmed(), mobile = shop.mobile.trimmed();
    if (phone.isEmpty() || mobile.isEmpty())
        return phone.isEmpty() ? mobile : phone;
    return phone + u"　"_s + mobile;
}

QString saleDate(const PaperData& d)
{
    return date(d.car, u"卖出日期"_s);
}

QString capitals(std::optional<double> value)
{
    if (!value)
        return {};
    // No number, or one that capitalAmount cannot write out, leaves the capitals line blank.
    return data::capitalAmount(*value).value_or(QString());
}

// The costs of the record: (label, amount column), 配件 named by what was fitted.
QList<Field> costFields(const QVariantMap& car)
{
    // Only amounts that are present and not zero get a line, so the section lists just the costs
    // the car had; the 配件 lines carry the part's name when one was entered.
    QList<Field> out;
    const auto add = [&](const QString& label, const QString& column) {
        const auto d = number(car, column);
        if (d && *d != 0)
            out << Field { label, amountText(*d) };
    };
    add(u"介绍费"_s, u"介绍费"_s);
    for (const QString& kind : { u"漆面费用"_s, u"内饰费用"_s })
        for (int i = 1; i <= 4; ++i)
            add(kind + QString::number(i), kind + QString::number(i));
    for (const QString& c : { u"抛光费用"_s, u"过户费用"_s, u"上牌费用"_s, u"迁出费用"_s })
        add(c, c);
    for (int i = 1; i <= 8; ++i) {
        const QString part = text(car, u"配件"_s + QString::number(i));
        add(part.isEmpty() ? u"配件"_s + QString::number(i) : u"配件："_s + part, u"配件费用"_s + QString::number(i));
    }
    add(u"业务提成"_s, u"业务提成"_s);
    return out;
}

// Prices, costs and profit appear only when showCosts is set; the remarks and photo sections
// appear only when there is something to put in them.
QList<Block> recordBlocks(const PaperData& d)
{
    const QVariantMap& c = d.car;
    QList<Block> b;
    b << Block { Block::Title, paperTitle(Paper::Record), {}, 1 };
    QString sub = d.shop.name.trimmed();
    // The full-width separator is added only when there is a shop name, so the line never begins
    // with blank space.
    sub += (sub.isEmpty() ? QString() : u"　　"_s) + u"打印日期："_s + d.today.toString(u"yyyy-MM-dd"_s);
    b << Block { Block::Subtitle, sub, {}, 1 };

    b << Block { Block::Section, u"车辆信息"_s, {}, 1 };
    b << Block { Block::Fields, {},
        { { u"汽车品牌"_s, text(c, u"客户名称"_s) }, { u"车辆名称"_s, text(c, u"名称"_s), true, 2 },
            { u"车牌号码"_s, text(c, u"车牌号码"_s), true }, { u"车架号"_s, text(c, u"车架号"_s), true, 2 },
            { u"发动机号"_s, text(c, u"发动机号"_s) }, { u"初次登记"_s, date(c, u"初次登记日期"_s) },
            { u"表显里程"_s, mileage(c) }, { u"车身颜色"_s, text(c, u"车身颜色"_s) },
            { u"年检到期"_s, date(c, u"年检到期"_s) }, { u"交强险到期"_s, date(c, u"交强险到期"_s) },
            { u"汽车状态"_s, text(c, u"汽车状态"_s) } },
        3 };

    b << Block { Block::Section, u"购入"_s, {}, 1 };
    QList<Field> buy { { u"购车日期"_s, date(c, u"购车日期"_s) } };
    if (d.showCosts)
        buy << Field { u"购车价格"_s, amount(c, u"购车价格"_s) };
    buy << Field { u"购车欠款"_s, amount(c, u"购车欠款"_s) } << Field { u"原车主"_s, text(c, u"车主名称"_s) }
        << Field { u"车主手机"_s, text(c, u"车主手机"_s) } << Field { u"车主身份证"_s, text(c, u"车主身份证号"_s) }
        << Field { u"介绍人"_s, text(c, u"介绍人"_s) } << Field { u"中介手机"_s, text(c, u"中介手机"_s) };
    b << Block { Block::Fields, {}, buy, 3 };

    if (d.showCosts) {
        b << Block { Block::Section, u"费用"_s, {}, 1 };
        QList<Field> costs = costFields(c);
        costs << Field { u"费用合计"_s, amount(c, u"其它总费用"_s) };
        b << Block { Block::Fields, {}, costs, 3 };
    }

    b << Block { Block::Section, u"卖出"_s, {}, 1 };
    QList<Field> sale { { u"卖出日期"_s, date(c, u"卖出日期"_s) }, { u"卖出价格"_s, amount(c, u"卖出价格"_s) },
        { u"客户欠款"_s, amount(c, u"客户欠款"_s) }, { u"买方"_s, text(c, u"客户名称1"_s) },
        { u"买方手机"_s, text(c, u"客户手机"_s) }, { u"业务员"_s, text(c, u"业务员"_s) } };
    if (d.showCosts)
        sale << Field { u"利润"_s, amount(c, u"利润"_s) };
    b << Block { Block::Fields, {}, sale, 3 };

    QString remarks = text(c, u"汽车备注"_s);
    const QString buyerRemarks = text(c, u"客户备注"_s);
    if (!buyerRemarks.isEmpty())
        remarks += (remarks.isEmpty() ? QString() : u"\n"_s) + u"客户备注："_s + buyerRemarks;
    if (!remarks.isEmpty()) {
        b << Block { Block::Section, u"备注"_s, {}, 1 };
        b << Block { Block::Paragraph, remarks, {}, 1 };
    }
    if (!d.photos.isEmpty()) {
        b << Block { Block::Section, u"照片"_s, {}, 1 };
        b << Block { Block::Photos, {}, {}, 3 };
    }
    return b;
}

QList<Block> contractBlocks(const PaperData& d)
{
    const QVariantMap& c = d.car;
    const auto price = number(c, u"卖出价格"_s);
    // Shop terms made only of blanks count as none, and the built-in terms are printed.
    const QString terms = d.shop.terms.trimmed().isEmpty() ? defaultTerms() : d.shop.terms.trimmed();
    QList<Block> b;
    b << Block { Block::Title, paperTitle(Paper::Contract), {}, 1 };
    b << Block { Block::Section, u"甲方（卖方）"_s, {}, 1 };
    b << Block { Block::Fields, {},
        { { u"名称"_s, d.shop.name.trimmed(), true, 2, u"卖方名称"_s },
            { u"地址"_s, d.shop.address.trimmed(), true, 2, u"卖方地址"_s },
            { u"电话"_s, shopPhone(d.shop), true, 1, u"卖方电话"_s },
            { u"联系人"_s, d.shop.contact.trimmed(), true, 1, u"卖方联系人"_s } },
        2 };
    b << Block { Block::Section, u"乙方（买方）"_s, {}, 1 };
    b << Block { Block::Fields, {},
        { { u"姓名"_s, text(c, u"客户名称1"_s), true, 1, u"买方姓名"_s },
            { u"身份证号"_s, text(c, u"客户身份证号"_s), true, 1, u"买方身份证号"_s },
            { u"手机"_s, text(c, u"客户手机"_s), true, 1, u"买方手机"_s },
            { u"地址"_s, text(c, u"客户地址"_s), true, 2, u"买方地址"_s } },
        2 };
    b << Block { Block::Section, u"车辆"_s, {}, 1 };
    b << Block { Block::Fields, {},
        { { u"品牌型号"_s, carName(c), true, 2 }, { u"车牌号码"_s, text(c, u"车牌号码"_s), true },
            { u"车架号"_s, text(c, u"车架号"_s), true }, { u"发动机号"_s, text(c, u"发动机号"_s), true },
            { u"初次登记日期"_s, date(c, u"初次登记日期"_s), true }, { u"表显里程"_s, mileage(c), true },
            { u"车身颜色"_s, text(c, u"车身颜色"_s), true } },
        2 };
    b << Block { Block::Section, u"成交价格"_s, {}, 1 };
    b << Block { Block::Fields, {},
        { { u"人民币（小写）"_s, price ? amountText(*price) : QString(), true, 2 },
            { u"人民币（大写）"_s, capitals(price), false, 2 } },
        2 };
    b << Block { Block::Section, u"合同条款"_s, {}, 1 };
    b << Block { Block::Paragraph, terms, {}, 1 };
    b << Block { Block::Signatures, {},
        { { u"甲方（盖章）"_s, {} }, { u"乙方（签字）"_s, {} }, { u"日期"_s, saleDate(d), true, 1, u"成交日期"_s },
            { u"日期"_s, saleDate(d) } },
        2 };
    return b;
}

QList<Block> receiptBlocks(const PaperData& d)
{
    const QVariantMap& c = d.car;
    // received is the sale price less the customer's debt, or nothing when there is no price or
    // the debt is larger than the price.
    const auto received = receivedAmount(c);
    const auto debt = number(c, u"客户欠款"_s);
    QString which = carName(c);
    for (const QString& column : { u"车牌号码"_s, u"车架号"_s }) {
        const QString t = text(c, column);
        if (!t.isEmpty())
            which += (which.isEmpty() ? QString() : u"，"_s) + column + u"："_s + t;
    }
    QList<Block> b;
    b << Block { Block::Title, paperTitle(Paper::Receipt), {}, 1 };
    b << Block { Block::Fields, {},
        { { u"交款人"_s, text(c, u"客户名称1"_s), true, 2 }, { u"收款事由"_s, u"购车款"_s, false, 2 },
            { u"车辆"_s, which, true, 2 }, { u"金额（小写）"_s, received ? amountText(*received) : QString(), true, 2 },
            { u"金额（大写）"_s, capitals(received), false, 2 }, { u"卖出价格"_s, amount(c, u"卖出价格"_s) },
            { u"尚欠金额"_s, amountText(debt.value_or(0)) }, { u"收款单位"_s, d.shop.name.trimmed(), true, 2 } },
        2 };
    b << Block { Block::Signatures, {},
        { { u"收款人（签字）"_s, {} }, { u"日期"_s, saleDate(d), true, 1, u"收款日期"_s } }, 2 };
    return b;
}

QList<Block> blocksOf(Paper paper, const PaperData& d)
{
    switch (paper) {
    case Paper::Record:
        return recordBlocks(d);
    case Paper::Contract:
        return contractBlocks(d);
    case Paper::Receipt:
        return receiptBlocks(d);
    }
    return {};
}

QFont paperFont(double points, bool bold = false)
{
    QFont f;
    f.setFamilies({ u"宋体"_s, u"SimSun"_s, u"Noto Serif CJK SC"_s, u"WenQuanYi Zen Hei"_s });
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The size of every field text; fitted() shrinks a long value down to kMinPoints at most before
// cutting it short.
constexpr double kTextPoints = 10.5; // 五号
constexpr double kMinPoints = 7.5;
constexpr double kMarginMm = 18;

// Paints the blocks from the top of the area inside the margins.
class Sheet {
public:
    // m_mm is device pixels per millimetre: at the PDF's 1200 dpi it is 1200 / 25.4, about 47.2.
    // All sizes below are in millimetres times m_mm.
    Sheet(QPainter& painter, const QSizeF& page, const PaperData& data)
        : m_p(painter)
        , m_page(page)
        , m_data(data)
        , m_mm(painter.device()->logicalDpiY() / 25.4)
    {
    }

    void paint(const QList<Block>& blocks)
    {
        // Blocks are painted one after another down a single page with no page break; m_y only
        // ever grows.
        for (const Block& b : blocks) {
            switch (b.kind) {
            case Block::Title:
                line(b.text, paperFont(18, true), Qt::AlignHCenter, 14);
                break;
            case Block::Subtitle:
                line(b.text, paperFont(9), Qt::AlignHCenter, 7);
                break;
            case Block::Section:
                // Space before the heading; the rule below is drawn 1.2 mm above the new m_y, so
                // it sits just under the heading's row.
                m_y += 3.5 * m_mm;
                line(b.text, paperFont(11, true), Qt::AlignLeft, 7);
                m_p.drawLine(QPointF(0, m_y - 1.2 * m_mm), QPointF(m_page.width(), m_y - 1.2 * m_mm));
                break;
            case Block::Fields:
                fields(b.fields, b.columns, 8.5);
                break;
            case Block::Paragraph:
                paragraph(b.text);
                break;
            case Block::Photos:
                photos();
                break;
            case Block::Signatures:
                // Signatures get 10 mm of room above and taller 12 mm rows, leaving space to sign
                // over the lines.
                m_y += 10 * m_mm;
                fields(b.fields, b.columns, 12);
                break;
            }
        }
    }

private:
    // Draws one row of `heightMm` across the whole width and moves m_y below it.
    void line(const QString& text, const QFont& font, Qt::Alignment align, double heightMm)
    {
        m_p.setFont(font);
        m_p.drawText(QRectF(0, m_y, m_page.width(), heightMm * m_mm), align | Qt::AlignVCenter, text);
        m_y += heightMm * m_mm;
    }

    // Label and value in each cell; the value on a line, which stays blank to be
    // filled by hand when there is nothing to print.
    void fields(const QList<Field>& list, int columns, double rowMm)
    {
        const double gap = 6 * m_mm;
        // On A4 with 18 mm side margins the width is 174 mm, so three columns with 6 mm gaps are
        // (174 − 12) / 3 = 54 mm each, and a field of span 2 takes 2 × 54 + 6 = 114 mm.
        const double cellWidth = (m_page.width() - gap * (columns - 1)) / columns;
        const double rowHeight = rowMm * m_mm;
        int column = 0;
        for (const Field& f : list) {
            const int span = qMin(f.span, columns);
            // A field wider than the columns left in the row starts a new row, leaving the rest of
            // the old row empty.
            if (column + span > columns) {
                column = 0;
                m_y += rowHeight;
            }
            const double x = column * (cellWidth + gap);
            const double width = span * cellWidth + (span - 1) * gap;
            m_p.setFont(paperFont(kTextPoints));
            const QString label = f.label + u"："_s;
            const double labelWidth = QFontMetricsF(m_p.font(), m_p.device()).horizontalAdvance(label);
            const QRectF box(x, m_y, width, rowHeight);
            m_p.drawText(box, Qt::AlignLeft | Qt::AlignBottom, label);
            // The value starts 0.5 mm after the label, and its box ends 0.6 mm above the row's
            // bottom so the text sits on the underline drawn at the bottom.
            const QRectF valueBox = box.adjusted(labelWidth + 0.5 * m_mm, 0, 0, -0.6 * m_mm);
            m_p.drawLine(QPointF(valueBox.left(), box.bottom()), QPointF(valueBox.right(), box.bottom()));
            fitted(valueBox, f.value);
            column += span;
            if (column >= columns) {
                column = 0;
                m_y += rowHeight;
            }
        }
        // A row that is only partly filled still moves m_y down by one row height.
        if (column > 0)
            m_y += rowHeight;
    }

    // One line of text in its box: a smaller font for a long one, cut short only
    // when even the smallest does not hold it.
    void fitted(const QRectF& box, const QString& text)
    {
        // An empty value leaves only the underline, to be filled in by hand.
        if (text.isEmpty())
            return;
        QFont font = paperFont(kTextPoints);
        double advance = QFontMetricsF(font, m_p.device()).horizontalAdvance(text);
        if (advance > box.width()) {
            // The size scales with the overflow, never below kMinPoints: a text 120 wide in a 100
            // box gets 10.5 × 100 / 120 = 8.75 points, while one 200 wide would need 5.25 and gets
            // 7.5.
            font.setPointSizeF(qMax(kMinPoints, kTextPoints * box.width() / advance));
            advance = QFontMetricsF(font, m_p.device()).horizontalAdvance(text);
        }
        m_p.setFont(font);
        // The text is measured again at the new size, and it is elided only when even that is too
        // wide, as at the 7.5-point floor.
        const QString shown = advance > box.width()
            ? QFontMetricsF(font, m_p.device()).elidedText(text, Qt::ElideRight, box.width())
            : text;
        m_p.drawText(box, Qt::AlignLeft | Qt::AlignBottom, shown);
    }

    void paragraph(const QString& text)
    {
        m_p.setFont(paperFont(kTextPoints));
        // TextWrapAnywhere lets a line break between any two characters, not only at spaces.
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
        const QRectF area(0, m_y + 1.5 * m_mm, m_page.width(), m_page.height() - m_y);
        const QRectF used = m_p.boundingRect(area, flags, text);
        m_p.drawText(area, flags, text);
        m_y += used.height() + 1.5 * m_mm;
    }

    // Up to six thumbnails, three to a row, in what is left of the page.
    void photos()
    {
        // rows is the number of photos divided by three and rounded up, so four photos take two
        // rows.
        const int count = int(qMin<qsizetype>(m_data.photos.size(), kMaxPhotos));
        const int rows = (count + 2) / 3;
        const double gap = 4 * m_mm;
        const double width = (m_page.width() - 2 * gap) / 3;
        // Each row gets an equal share of the height left under m_y. The height is the smaller of
        // that share and a 4:3 cell, but never under 10 mm, even on a nearly full page.
        const double room = (m_page.height() - m_y - 2 * m_mm - (rows - 1) * gap) / rows;
        const double height = qMax(10 * m_mm, qMin(width * 0.75, room));
        m_y += 2 * m_mm;
        for (int i = 0; i < count; ++i) {
            const QRectF cell((i % 3) * (width + gap), m_y + (i / 3) * (height + gap), width, height);
            const QImage& image = m_data.photos[i];
            if (image.isNull())
                continue;
            QSizeF size = image.size();
            // Scaled to fit inside the cell with its aspect ratio kept, and centred in it.
            size.scale(cell.size(), Qt::KeepAspectRatio);
            const QRectF target(cell.center() - QPointF(size.width() / 2, size.height() / 2), size);
            m_p.drawImage(target, image);
        }
        m_y += rows * height + (rows - 1) * gap;
    }

    QPainter& m_p;
    QSizeF m_page;
    const PaperData& m_data;
    double m_mm;
    double m_y = 0;
};

} // namespace

// Both the preview's printer and the PDF writer are set up here, so printing and export lay out
// the same A4 page: 18 mm at the sides, 15 mm at top and bottom.
void setUpDevice(QPagedPaintDevice& device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(kMarginMm, 15, kMarginMm, 15), QPageLayout::Millimeter);
}

bool showsPhotos(Paper paper)
{
    // readPaperData loads photos only when this is true, so only the record shows them.
    return paper == Paper::Record;
}

QString paperTitle(Paper paper)
{
    switch (paper) {
    case Paper::Record:
        return u"车辆档案"_s;
    case Paper::Contract:
        return u"二手车买卖合同"_s;
    case Paper::Receipt:
        return u"收款收据"_s;
    }
    return {};
}

QString defaultTerms()
{
    return u"一、甲方保证所售车辆来源合法，手续齐全，无抵押、查封等权利限制，并已如实告知车辆状况。\n"
           u"二、乙方已查看并试驾该车，认可车辆现状，同意按本合同价格购买。\n"
           u"三、乙方付清车款后，双方办理车辆交接及过户手续，过户费用由双方协商承担。\n"
           u"四、车辆交接前发生的违章、事故及债务由甲方负责，交接后由乙方负责。\n"
           u"五、本合同一式两份，甲乙双方各执一份，自双方签字（盖章）之日起生效。"_s;
}

std::optional<double> receivedAmount(const QVariantMap& car)
{
    const auto price = number(car, u"卖出价格"_s);
    if (!price)
        return std::nullopt;
    const double received = *price - number(car, u"客户欠款"_s).value_or(0);
    // Rounded to the cent, so that 0.1 + 0.2 style remainders print as written.
    const double cents = std::round(received * 100) / 100;
    if (cents < 0)
        return std::nullopt;
    // A result of exactly zero, which can be −0.0 after the subtraction and rounding, is returned
    // as 0.0 so that no minus sign prints.
    return cents == 0 ? 0.0 : cents;
}

QStringList missingData(Paper paper, const PaperData& data)
{
    // The names follow the order of the page, and a name that is blank in several places is listed
    // once.
    QStringList out;
    for (const Block& b : blocksOf(paper, data))
        for (const Field& f : b.fields)
            if (f.required && f.value.isEmpty()) {
                const QString name = f.missingName.isEmpty() ? f.label : f.missingName;
                if (!out.contains(name))
                    out << name;
            }
    // Without a sale price, a contract or receipt names 卖出价格 instead of its small-figure amount
    // line. Only with a price can a receipt lack a received amount, and then the reason is named.
    if (paper != Paper::Record && !number(data.car, u"卖出价格"_s))
        out.removeAll(u"人民币（小写）"_s), out.removeAll(u"金额（小写）"_s), out << u"卖出价格"_s;
    else if (paper == Paper::Receipt && !receivedAmount(data.car))
        out.removeAll(u"金额（小写）"_s), out << u"收款金额（客户欠款大于卖出价格）"_s;
    return out;
}

bool printPaper(Paper paper, const PaperData& data, QPagedPaintDevice* device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // The page size is taken in device pixels at the device's resolution, the same units Sheet
    // measures in.
    const QSizeF page = device->pageLayout().paintRectPixels(device->logicalDpiX()).size();
    // The line width follows the resolution: one three-hundredth of an inch, so 4 pixels at 1200
    // dpi, but at least one pixel on a low-resolution device.
    painter.setPen(QPen(Qt::black, qMax(1.0, device->logicalDpiX() / 300.0)));
    Sheet(painter, page, data).paint(blocksOf(paper, data));
    // The result of end() is returned, so a device that fails while finishing the page makes the
    // call false.
    return painter.end();
}

QString pdfFileName(Paper paper, const PaperData& data)
{
    QString name = text(data.car, u"名称"_s);
    if (name.isEmpty())
        name = u"未命名"_s;
    // Paper title, car name and today's date, joined by '-'.
    QString base = paperTitle(paper) + u'-' + name + u'-' + data.today.toString(u"yyyyMMdd"_s);
    for (QChar& ch : base)
        if (ch.unicode() < 0x20 || u"/\\:*?\"<>|"_s.contains(ch))
            ch = u'-';
    return base + u".pdf"_s;
}

bool writePaperPdf(Paper paper, const PaperData& data, const QString& path, QString* error)
{
    // `error` may be null. On success it is cleared, so a caller never sees an old message.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo file(path);
    // The folder and a path that is itself a folder are checked first, so that these cases get
    // their own messages.
    if (!QFileInfo(file.absolutePath()).isDir())
        return fail(u"无法保存PDF：文件夹“"_s + file.absolutePath() + u"”不存在。"_s);
    if (file.isDir())
        return fail(u"无法保存PDF：“"_s + file.absoluteFilePath() + u"”是一个文件夹。"_s);

    // One page: made whole in memory, then written through a safe write, so that
    // a failed write leaves no half file behind.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // A high resolution, so text and lines stay sharp at any zoom; Sheet's millimetres scale
        // with it.
        writer.setResolution(1200);
        writer.setTitle(paperTitle(paper));
        writer.setCreator(u"二手车销售"_s);
        setUpDevice(writer);
        // Returning here leaves the scope, which drops the writer and the buffer, and nothing has
        // been written to the target path yet.
        if (!printPaper(paper, data, &writer))
            return fail(u"无法保存PDF：页面没有生成。"_s);
    }
    data::SafeFileWrite out(file.absoluteFilePath());
    // Whichever of the three steps fails, out.error() gives the reason.
    if (!out.open() || !out.write(bytes) || !out.commit())
        return fail(out.error());
    if (error)
        error->clear();
    return true;
}

PaperData readPaperData(const data::Query& cars, data::SettingsStore& settings, data::PhotoStore& photos,
    bool showCosts, const QDate& today, bool withPhotos)
{
    PaperData d;
    d.today = today;
    d.showCosts = showCosts;
    // Every column of the current row but the picture column is copied, so the data stays usable
    // after the query moves on.
    for (const QString& column : cars.columns())
        if (column != u"图片"_s)
            d.car.insert(column, cars.value(column));
    // Without saved shop details the shop fields stay empty, and the papers that require them name
    // them as missing.
    d.shop = settings.shopDetails().value_or(data::ShopDetails {});

    const QVariant id = cars.value(u"id"_s);
    // Photos are read only when asked for and only for a car with an id.
    if (!withPhotos || id.isNull())
        return d;
    // The first six photos one at a time: a car may have many large ones.
    const auto keys = photos.keysOfCar(id);
    if (!keys)
        return d; // the record prints without its photos
    // A photo that cannot be read or decoded is skipped and the next one is tried, until
    // kMaxPhotos images are loaded or the keys run out.
    for (qsizetype i = 0; i < keys->size() && d.photos.size() < kMaxPhotos; ++i) {
        const auto bytes = photos.photo(keys->at(i));
        if (!bytes)
            continue;
        // Each photo is decoded to fit 800×600, enough for a thumbnail, so a large original is not
        // kept whole in memory.
        const QImage image = ui::decodeFitted(*bytes, QSize(800, 600));
        if (!image.isNull())
            d.photos << image;
    }
    return d;
}

} // namespace papers
