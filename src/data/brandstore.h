#pragma once
// The brands of table cust, nested by FatherId (0 = top level), and the cars filed
// under a brand's name (cust_sp.客户名称).
#include "store.h"

#include <QVector>
#include <optional>

namespace data {

struct BrandRow {
    qint64 key = 0;
    QVariant parent; // FatherId; Null for a row that names none
    QString name;
};

class BrandStore : public Store {
public:
    using Store::Store;

    // Every brand, in the order the table holds them.
    std::optional<QVector<BrandRow>> all();
    // Adds a brand under `parentId`; its key.
    std::optional<qint64> add(qint64 parentId, const QString& name);
    // Renames the brand and the cars filed under its old name, together or not at all.
    bool rename(qint64 key, const QString& oldName, const QString& newName);
    std::optional<bool> hasChildren(qint64 key);
    std::optional<bool> hasCars(const QString& name);
    bool remove(qint64 key);
    // Makes `key` a child of `newParent` (its own children come along).
    bool move(qint64 key, qint64 newParent);
    // The first brand, in table order, whose name is like "%" + trimmed text + "%"
    // (typed % and _ are wildcards, as in every search box); empty when none is.
    std::optional<QString> firstContaining(const QString& text);
    // The distinct brand names (the detail window's brand list).
    std::optional<QStringList> names();
};

} // namespace data
