#include "reportlookups.h"

#include "data/engine.h"
#include "data/query.h"

using namespace Qt::StringLiterals;

namespace stats {

QString ReportLookups::column(Lookup lookup)
{
    switch (lookup) {
    case Lookup::Brand:
        return u"客户名称"_s;
    case Lookup::CarName:
        return u"名称"_s;
    case Lookup::Broker:
        return u"介绍人"_s;
    case Lookup::Salesperson:
        return u"业务员"_s;
    }
    return {};
}

QStringList ReportLookups::statement(Lookup lookup) const
{
    // The column is one of four fixed names, never a text from the user. Values that
    // differ only in the case of ASCII letters are one, spelt as the first car (by
    // key) has it; in pinyin order.
    const data::Engine& d = dialect();
    const QString c = column(lookup);
    return { u"SELECT %1, min(id) FROM cust_sp"_s.arg(d.firstByKey(c, u"id"_s)),
        u"WHERE %1 IS NOT NULL AND %1 <> ''"_s.arg(c), u"GROUP BY "_s + d.groupKey(c),
        u"ORDER BY "_s + d.orderByText(c) };
}

std::optional<QStringList> ReportLookups::values(Lookup lookup)
{
    data::Query q(&m_connection);
    if (!select(q, statement(lookup)))
        return std::nullopt;
    QStringList out;
    out.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        out << q.value(r, 0).toString();
    return out;
}

} // namespace stats
