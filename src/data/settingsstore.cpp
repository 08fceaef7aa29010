/*
 * Reads and writes one settings row of table 销货单位, the first row in the order settingsRow() sets.
 * Each method first selects that row's _rowkey, plus the columns it needs. Readers then take
 * values by position from row 0. Setters update that row by its _rowkey, or insert one when the
 * table is empty. Failures of select() and run() come back as false or nothing, with lastError()
 * telling them apart from an empty table.
 */
#include "settingsstore.h"

#include "engine.h"
#include "query.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

// The settings row is the first in this order (rows of the same short name by key);
// `columns` after its key.
QStringList settingsRow(const Engine& d, const QString& columns)
{
    // Returns the select and its order clause as two pieces for select(). Column 0 is always
    // _rowkey, so asked-for columns start at 1. Example: "是否按客户" gives "select _rowkey, 是否按客户 from
    // 销货单位" then "order by …, _rowkey".
    return { u"select _rowkey"_s + (columns.isEmpty() ? QString() : u", "_s + columns) + u" from 销货单位"_s,
        u"order by "_s + d.orderByText(u"中文简称"_s) + u", _rowkey"_s };
}

const QStringList& shopColumns()
{
    // The order is load-bearing: shopDetails() reads these as columns 1 to 7 and setShopDetails()
    // binds :p0 to :p6 in this order, so a column added here must go in the same place in both.
    static const QStringList columns { u"中文名称"_s, u"公司地址"_s, u"公司电话"_s, u"联系人"_s, u"手机"_s,
        u"公司图标"_s, u"合同条款"_s };
    return columns;
}

} // namespace

std::optional<bool> SettingsStore::onSaleOnly()
{
    Query q(&m_connection);
    // A failed select, an empty table and a Null in the column all give nothing.
    if (!select(q, settingsRow(dialect(), u"是否按客户"_s)) || q.isEmpty() || q.value(0, 1).isNull())
        return std::nullopt;
    return q.value(0, 1).toBool();
}

bool SettingsStore::setOnSaleOnly(bool on)
{
    Query q(&m_connection);
    // Only the key is read: it decides between insert and update.
    if (!select(q, settingsRow(dialect(), {})))
        return false;
    if (q.isEmpty())
        return run({ u"insert into 销货单位 (是否按客户) values (:on)"_s }, { { u"on"_s, on ? 1 : 0 } });
    // With several rows only the first in the settings order changes.
    return run({ u"update 销货单位 set 是否按客户 = :on"_s, u"where _rowkey = :key"_s },
        { { u"on"_s, on ? 1 : 0 }, { u"key"_s, q.value(0, 0) } });
}

std::optional<ShopDetails> SettingsStore::shopDetails()
{
    Query q(&m_connection);
    if (!select(q, settingsRow(dialect(), shopColumns().join(u", "_s))))
        return std::nullopt;
    ShopDetails shop;
    // An empty table is not an error: every field comes back empty.
    if (q.isEmpty())
        return shop;
    const auto text = [&](int column) { return q.value(0, column).toString(); };
    shop.name = text(1);
    shop.address = text(2);
    shop.phone = text(3);
    shop.contact = text(4);
    shop.mobile = text(5);
    shop.logo = q.value(0, 6).toByteArray();
    shop.terms = text(7);
    return shop;
}

bool SettingsStore::setShopDetails(const ShopDetails& shop)
{
    Query q(&m_connection); // the row's key only: the logo is not read to be replaced
    if (!select(q, settingsRow(dialect(), {})))
        return false;
    // An empty logo is passed as a byte-typed null variant, not as an empty array.
    const QVariant logo = shop.logo.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(shop.logo);
    Params params { { u"p0"_s, shop.name }, { u"p1"_s, shop.address }, { u"p2"_s, shop.phone },
        { u"p3"_s, shop.contact }, { u"p4"_s, shop.mobile }, { u"p5"_s, logo }, { u"p6"_s, shop.terms } };
    QStringList names;
    // Placeholder i pairs with shopColumns()[i] and the "p"+i entry of params.
    for (int i = 0; i < shopColumns().size(); ++i)
        names << u":p"_s + QString::number(i);
    if (q.isEmpty())
        return run({ u"insert into 销货单位 ("_s + shopColumns().join(u", "_s) + u") values ("_s + names.join(u", "_s)
                       + u')' },
            params);
    QStringList sets;
    for (int i = 0; i < shopColumns().size(); ++i)
        sets << shopColumns()[i] + u" = "_s + names[i];
    // The key parameter is added only for the update; the insert above has no use for it.
    params << qMakePair(u"key"_s, q.value(0, 0));
    return run({ u"update 销货单位 set "_s + sets.join(u", "_s), u"where _rowkey = :key"_s }, params);
}

} // namespace data
