#pragma once
// The option lists: categories (table zllb, "业务员", "配件", …) and the entries of
// each (table zlmc, joined by zid).
#include "store.h"

#include <optional>

namespace data {

class OptionListStore : public Store {
public:
    using Store::Store;

    static QStringList categoriesStatement();
    // Entries of one category; its parameter `zid` comes from a categories dataset
    // as master.
    static QStringList entriesStatement();
    // The distinct entry names of a category, by the category's name.
    std::optional<QStringList> names(const QString& category);
};

} // namespace data
