#pragma once
// Photos of the cars (table qctp): one row per photo, `id` naming its car, with a
// small picture of it (缩略图) for the strip. The photo's own bytes are read only
// where the whole photo is wanted (the viewer, a copy); the strip reads the small
// pictures. Photos stored before the small pictures were kept have none until the
// program makes them (cars::ThumbnailMaker).
#include "store.h"

#include <QByteArray>

#include <optional>

namespace data {

class PhotoStore : public Store {
public:
    using Store::Store;

    static inline const QString kThumbnail = QStringLiteral("缩略图");

    // The statement of the photos of one car in the order they were added: key, car
    // and small picture, never the photo's bytes. Its parameter `id` is the car's id,
    // so a dataset over it can be a detail of the car list.
    static QStringList photosOfCar();
    // Stores a photo of the car with its small picture (none: made later); the new
    // photo's key, or nothing with lastError().
    std::optional<qint64> add(const QVariant& carId, const QByteArray& photo, const QByteArray& thumbnail);
    // The bytes of one photo as they were added; nothing with lastError() when it
    // cannot be read or is gone.
    std::optional<QByteArray> photo(qint64 key);
    // How many photos' bytes photo() has read through this store.
    int photoReads() const { return m_photoReads; }
    bool setThumbnail(qint64 key, const QByteArray& thumbnail);
    // Keys of photos without a small picture after `after`, ascending, at most `limit`.
    std::optional<QList<qint64>> withoutThumbnail(qint64 after, int limit);
    std::optional<int> countWithoutThumbnail();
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

private:
    int m_photoReads = 0;
};

} // namespace data
