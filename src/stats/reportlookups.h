#pragma once
// What the lookups of the statistics window's filter band offer: the distinct
// values of one column of cust_sp, read fresh each time a list is opened, so a
// brand or salesperson added since the program started is there.
#include "data/store.h"

#include <optional>

namespace stats {

enum class Lookup { Brand, CarName, Broker, Salesperson };

class ReportLookups : public data::Store {
public:
    using Store::Store;

    // The column a lookup reads: 客户名称, 名称, 介绍人 or 业务员.
    static QString column(Lookup lookup);
    // Its statement: the distinct values (the first column), blanks left out, in
    // pinyin order.
    QStringList statement(Lookup lookup) const;
    // The values; nothing, with lastError(), when the engine fails.
    std::optional<QStringList> values(Lookup lookup);
};

} // namespace stats
