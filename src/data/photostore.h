#pragma once
// Photos of the cars (table qctp): one row per photo, `id` naming its car.
#include "store.h"

namespace data {

class PhotoStore : public Store {
public:
    using Store::Store;

    // The statement of the photos of one car; its parameter `id` is the car's id, so
    // a dataset over it can be a detail of the car list.
    static QStringList photosOfCar();
    // Deletes every photo of the car.
    bool removeAll(const QVariant& carId);
};

} // namespace data
