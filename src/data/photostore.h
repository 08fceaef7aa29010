#pragma once
// Photos of the cars (table qctp): one row per photo, `id` naming its car.
#include "store.h"

#include <optional>

namespace data {

class PhotoStore : public Store {
public:
    using Store::Store;

    // The statement of the photos of one car in the order they were added; its
    // parameter `id` is the car's id, so a dataset over it can be a detail of the car
    // list.
    static QStringList photosOfCar();
    // How many photos the car has; nothing (with lastError()) when it cannot be read.
    std::optional<int> countOfCar(const QVariant& carId);
    // The keys (tpid) of the car's photos, without their pictures, ascending; nothing
    // (with lastError()) when they cannot be read.
    std::optional<QList<qint64>> keysOfCar(const QVariant& carId);
    // Deletes every photo of the car.
    bool removeAll(const QVariant& carId);
    // Deletes the current car of `cars` (a dataset over cust_sp) and its photos in
    // one transaction: when either fails, neither is deleted. A new car that was
    // never stored is only discarded.
    bool removeCarWithPhotos(Query& cars);
};

} // namespace data
