#include "reportlookups.h"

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

QStringList ReportLookups::statement(Lookup lookup)
{
    // The column is one of four fixed names, never a text from the user. Text
    // columns sort by pinyin through the connection's collation.
    const QString c = column(lookup);
    return { u"SELECT DISTINCT %1 FROM cust_sp"_s.arg(c), u"WHERE %1 IS NOT NULL AND %1 <> ''"_s.arg(c),
        u"ORDER BY %1"_s.arg(c) };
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
