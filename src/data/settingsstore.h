#pragma once
// The settings row (table 销货单位): whether the car list shows only the cars on
// sale (是否按客户), and the shop's own details that printouts carry.
#include "store.h"

#include <QByteArray>
#include <optional>

namespace data {

// The shop as its printouts name it. Empty texts are kept empty, not null.
struct ShopDetails {
    QString name; // 中文名称
    QString address; // 公司地址
    QString phone; // 公司电话
    QString contact; // 联系人
    QString mobile; // 手机
    QByteArray logo; // 公司图标: the picture file's bytes, unchanged
    QString terms; // 合同条款: the terms a sale's contract prints

    bool operator==(const ShopDetails&) const = default;
};

class SettingsStore : public Store {
public:
    using Store::Store;

    // The stored on-sale setting; nothing when no row holds one (lastError() says
    // whether that was an error).
    std::optional<bool> onSaleOnly();
    // Stores it into the settings row; a table without one gets its row.
    bool setOnSaleOnly(bool on);

    // The shop's details of the settings row; all empty when there is no row
    // (lastError() says whether that was an error).
    std::optional<ShopDetails> shopDetails();
    // Stores them into the settings row (a table without one gets its row); the
    // other columns of the row are left as they are.
    bool setShopDetails(const ShopDetails& shop);
};

} // namespace data
