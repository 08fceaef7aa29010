/*
 * Decides which car fields a sheet may fill and which field a column title suggests. fields()
 * builds its list once: it walks offeredColumns() and keeps each column that the schema's cust_sp
 * defines with a text, date or number-like type, giving it a Field kind. findField searches that
 * list. fieldForTitle normalises a title and tries the field names themselves first, then the
 * table of dealers' usual titles. A table match counts only when its field is in fields().
 */
#include "fieldtable.h"

#include "cars/profit.h"
#include "data/schema.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace sheetimport {

namespace {

// The columns of cust_sp a sheet may fill, in the order of the detail window.
const QStringList& offeredColumns()
{
    // Built on the first call. The further-cost columns go between 中介手机 and 业务员, and
    // removeDuplicates keeps a column listed twice at its first place.
    static const QStringList cols = [] {
        QStringList c { u"客户名称"_s, u"名称"_s, u"车牌号码"_s, u"车架号"_s, u"发动机号"_s, u"车身颜色"_s,
            u"初次登记日期"_s, u"表显里程"_s, u"年检到期"_s, u"交强险到期"_s, u"购车日期"_s, u"购车价格"_s,
            u"购车欠款"_s, u"车主名称"_s, u"车主身份证号"_s, u"车主手机"_s, u"车主电话"_s, u"车主地址"_s, u"汽车备注"_s,
            u"介绍人"_s, u"中介手机"_s };
        c << cars::furtherCostColumns();
        c << u"业务员"_s << u"卖出日期"_s << u"卖出价格"_s << u"客户欠款"_s << u"客户名称1"_s << u"客户身份证号"_s
          << u"客户手机"_s << u"客户电话"_s << u"客户地址"_s << u"客户备注"_s;
        c.removeDuplicates();
        return c;
    }();
    return cols;
}

// Common titles of a dealer's stock book, each to its field (keys as normalised).
const QHash<QString, QString>& titleTable()
{
    // The groups are inverted: each alternative title becomes a key pointing at its field. A title
    // listed under two fields keeps the later one, since insert replaces.
    static const QHash<QString, QString> table = [] {
        const QList<std::pair<QString, QStringList>> groups {
            { u"客户名称"_s, { u"品牌"_s, u"厂牌"_s, u"厂家"_s, u"车辆品牌"_s, u"汽车品牌"_s } },
            { u"名称"_s, { u"车型"_s, u"车名"_s, u"车辆名称"_s, u"汽车名称"_s, u"型号"_s, u"车辆型号"_s } },
            { u"购车日期"_s, { u"收车日期"_s, u"购入日期"_s, u"进车日期"_s, u"入库日期"_s, u"收购日期"_s } },
            { u"购车价格"_s, { u"收车价"_s, u"进价"_s, u"收车价格"_s, u"购入价"_s, u"购入价格"_s, u"收购价"_s } },
            { u"购车欠款"_s, { u"欠车主"_s, u"欠车主款"_s } },
            { u"车主名称"_s, { u"车主"_s, u"原车主"_s, u"车主姓名"_s, u"卖车人"_s } },
            { u"车主身份证号"_s, { u"车主身份证"_s, u"原车主身份证"_s } },
            { u"车主手机"_s, { u"原车主电话"_s, u"原车主手机"_s, u"车主手机号"_s } },
            { u"客户名称1"_s, { u"买家"_s, u"客户"_s, u"买主"_s, u"客户姓名"_s, u"买家姓名"_s, u"新车主"_s } },
            { u"客户手机"_s, { u"买家电话"_s, u"买家手机"_s, u"客户手机号"_s } },
            { u"客户身份证号"_s, { u"买家身份证"_s, u"客户身份证"_s } },
            { u"车牌号码"_s, { u"车牌"_s, u"车牌号"_s, u"号牌"_s, u"号牌号码"_s } },
            { u"车架号"_s, { u"vin"_s, u"vin码"_s, u"车辆识别代号"_s, u"车架号码"_s, u"识别代号"_s } },
            { u"发动机号"_s, { u"发动机号码"_s } },
            { u"车身颜色"_s, { u"颜色"_s, u"车色"_s } },
            { u"初次登记日期"_s, { u"初登日期"_s, u"上牌日期"_s, u"登记日期"_s, u"初次登记"_s } },
            { u"表显里程"_s, { u"里程"_s, u"公里数"_s, u"行驶里程"_s } },
            { u"年检到期"_s, { u"年检"_s, u"年审到期"_s, u"年检日期"_s } },
            { u"交强险到期"_s, { u"交强险"_s, u"保险到期"_s } },
            { u"卖出价格"_s, { u"售价"_s, u"卖价"_s, u"成交价"_s, u"销售价"_s, u"出售价"_s, u"卖出价"_s } },
            { u"卖出日期"_s, { u"售出日期"_s, u"销售日期"_s, u"出售日期"_s, u"成交日期"_s } },
            { u"客户欠款"_s, { u"买家欠款"_s, u"尾款"_s } },
            { u"汽车备注"_s, { u"备注"_s, u"说明"_s, u"车况"_s } },
            { u"介绍人"_s, { u"中介"_s, u"中介人"_s } },
            { u"业务员"_s, { u"销售员"_s, u"经办人"_s } },
            { u"过户费用"_s, { u"过户费"_s } },
            { u"上牌费用"_s, { u"上牌费"_s } },
            { u"迁出费用"_s, { u"迁出费"_s, u"提档费"_s } },
            { u"抛光费用"_s, { u"抛光费"_s, u"美容费"_s } },
        };
        QHash<QString, QString> t;
        for (const auto& [field, titles] : groups)
            for (const QString& title : titles)
                t.insert(title, field);
        return t;
    }();
    return table;
}

// The title as the table holds it: no blanks, ASCII, lower case, a trailing unit
// in brackets and a colon dropped ("收车价（元）" -> "收车价").
QString normalisedTitle(const QString& title)
{
    // NFKC turns full-width forms into ASCII, so "ＶＩＮ" becomes "vin" after toLower, and the
    // full-width "（" and "：" become "(" and ":".
    QString t = title.normalized(QString::NormalizationForm_KC).toLower();
    t.remove(QRegularExpression(u"\\s"_s));
    // Only a bracket at the very end goes. Because this runs before the colons are chopped,
    // "价格(元):" ends as "价格(元)".
    static const QRegularExpression unit(u"[(\\[][^)\\]]*[)\\]]$"_s);
    t.remove(unit);
    while (t.endsWith(u':'))
        t.chop(1);
    return t;
}

} // namespace

const QVector<Field>& fields()
{
    static const QVector<Field> list = [] {
        QVector<Field> f;
        // Without a cust_sp definition the list stays empty and no field is offered.
        const data::TableDef* car = data::findTable(u"cust_sp"_s);
        for (const QString& name : offeredColumns()) {
            const data::ColumnDef* c = car ? car->column(name) : nullptr;
            if (!c)
                continue;
            // Money and Whole count as Amount with no size limit. Any other column type is left
            // out.
            switch (c->type) {
            case data::ColType::Text:
                f.push_back({ c->name, Field::Text, c->size });
                break;
            case data::ColType::DateTime:
                f.push_back({ c->name, Field::Date, 0 });
                break;
            case data::ColType::Number:
            case data::ColType::Money:
            case data::ColType::Whole:
                f.push_back({ c->name, Field::Amount, 0 });
                break;
            default:
                break;
            }
        }
        return f;
    }();
    return list;
}

const Field* findField(const QString& column)
{
    // The pointer is into the static list, so it stays valid for the whole run.
    for (const Field& f : fields())
        if (f.column == column)
            return &f;
    return nullptr;
}

QString fieldForTitle(const QString& title)
{
    const QString t = normalisedTitle(title);
    if (t.isEmpty())
        return {};
    // A title equal to a field's own name, after normalising, wins over the table.
    for (const Field& f : fields()) // a title that is a field's own name
        if (normalisedTitle(f.column) == t)
            return f.column;
    const QString field = titleTable().value(t);
    // An unknown title gives an empty field; findField("") is null, so the result is empty.
    return findField(field) ? field : QString();
}

} // namespace sheetimport
