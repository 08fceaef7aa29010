#pragma once
// The settings row (table 销货单位): here, whether the car list shows only the cars
// on sale (是否按客户).
#include "store.h"

#include <optional>

namespace data {

class SettingsStore : public Store {
public:
    using Store::Store;

    // The stored on-sale setting; nothing when no row holds one (lastError() says
    // whether that was an error).
    std::optional<bool> onSaleOnly();
    // Stores it into the settings row; a table without one gets its row.
    bool setOnSaleOnly(bool on);
};

} // namespace data
