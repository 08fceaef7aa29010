#include "settingsstore.h"

#include "engine.h"
#include "query.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

// The settings row is the first in this order (rows of the same short name by key).
QStringList settingsRow(const Engine& d)
{
    return { u"select _rowkey, 是否按客户 from 销货单位 order by "_s + d.orderByText(u"中文简称"_s) + u", _rowkey"_s };
}

} // namespace

std::optional<bool> SettingsStore::onSaleOnly()
{
    Query q(&m_connection);
    if (!select(q, settingsRow(dialect())) || q.isEmpty() || q.value(0, 1).isNull())
        return std::nullopt;
    return q.value(0, 1).toBool();
}

bool SettingsStore::setOnSaleOnly(bool on)
{
    Query q(&m_connection);
    if (!select(q, settingsRow(dialect())))
        return false;
    if (q.isEmpty())
        return run({ u"insert into 销货单位 (是否按客户) values (:on)"_s }, { { u"on"_s, on ? 1 : 0 } });
    return run({ u"update 销货单位 set 是否按客户 = :on"_s, u"where _rowkey = :key"_s },
        { { u"on"_s, on ? 1 : 0 }, { u"key"_s, q.value(0, 0) } });
}

} // namespace data
