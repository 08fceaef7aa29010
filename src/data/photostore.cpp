/*
 * Runs the statements on the photo table qctp through Store's select() and run() helpers: single
 * reads, counts, key lists for making missing small pictures, inserts and deletes. On failure each
 * method returns nothing or false and leaves the message in lastError(). removeCarWithPhotos runs
 * the photo delete and the car delete inside one Transaction.
 */
#include "photostore.h"

#include "query.h"
#include "transaction.h"

using namespace Qt::StringLiterals;

namespace data {

QStringList PhotoStore::photosOfCar()
{
    return { u"select tpid, id, 缩略图 from qctp where id=:id "_s, u"order by tpid"_s };
}

std::optional<qint64> PhotoStore::add(const QVariant& carId, const QByteArray& photo, const QByteArray& thumbnail)
{
    // The insert's last part comes from the dialect and yields the new key, which run() is given
    // &key to fill.
    qint64 key = 0;
    if (!run({ u"insert into qctp (id, 图片, 缩略图)"_s, u"values (:carId, :photo, :thumb)"_s,
                 dialect().insertReturningKey(u"qctp"_s) },
            { { u"carId"_s, carId }, { u"photo"_s, photo },
                { u"thumb"_s,
                    thumbnail.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(thumbnail) } },
            &key))
        return std::nullopt;
    return key;
}

std::optional<QByteArray> PhotoStore::photo(qint64 key)
{
    Query q(&m_connection);
    if (!select(q, { u"select 图片 from qctp"_s, u"where tpid =:key"_s }, { { u"key"_s, key } }))
        return std::nullopt;
    // A key that matches no photo is reported as a failure with a message, not as empty bytes.
    if (q.rowCount() == 0) {
        fail(u"这张照片已被删除。"_s);
        return std::nullopt;
    }
    // Only successful reads are counted.
    ++m_photoReads;
    return q.value(0, 0).toByteArray();
}

bool PhotoStore::setThumbnail(qint64 key, const QByteArray& thumbnail)
{
    return run({ u"update qctp set 缩略图 =:thumb"_s, u"where tpid =:key"_s },
        { { u"thumb"_s, thumbnail }, { u"key"_s, key } });
}

std::optional<QList<qint64>> PhotoStore::withoutThumbnail(qint64 after, int limit)
{
    Query q(&m_connection);
    if (!select(q,
            { u"select tpid from qctp"_s, u"where 缩略图 is null and tpid >:after"_s,
                u"order by tpid limit %1"_s.arg(limit) },
            { { u"after"_s, after } }))
        return std::nullopt;
    QList<qint64> keys;
    for (int r = 0; r < q.rowCount(); ++r)
        keys << q.value(r, 0).toLongLong();
    return keys;
}

std::optional<int> PhotoStore::countWithoutThumbnail()
{
    Query q(&m_connection);
    if (!select(q, { u"select count(*) as n from qctp"_s, u"where 缩略图 is null"_s }))
        return std::nullopt;
    return q.value(0, 0).toInt();
}

std::optional<QList<qint64>> PhotoStore::keysOfCar(const QVariant& carId)
{
    Query q(&m_connection);
    if (!select(q, { u"select tpid from qctp"_s, u"where id =:carId order by tpid"_s }, { { u"carId"_s, carId } }))
        return std::nullopt;
    QList<qint64> keys;
    keys.reserve(q.rowCount());
    for (int r = 0; r < q.rowCount(); ++r)
        keys << q.value(r, 0).toLongLong();
    return keys;
}

std::optional<int> PhotoStore::countOfCar(const QVariant& carId)
{
    Query q(&m_connection);
    if (!select(q, { u"select count(*) as n from qctp"_s, u"where id =:carId"_s }, { { u"carId"_s, carId } }))
        return std::nullopt;
    return q.value(0, 0).toInt();
}

bool PhotoStore::removeAll(const QVariant& carId)
{
    return run({ u"delete from qctp"_s, u"where id =:carId"_s }, { { u"carId"_s, carId } });
}

bool PhotoStore::removeCarWithPhotos(Query& cars)
{
    m_error.clear();
    // A car still being inserted has no stored row, so cancelling the insert is all the deletion
    // it needs.
    if (cars.state() == Query::Insert) {
        cars.cancel();
        return true;
    }
    if (!cars.isOpen() || cars.currentRow() < 0)
        return fail(u"没有可以删除的记录。"_s);
    // The photos are deleted before the car, and both deletes run inside t until the commit at the
    // end.
    Transaction t(m_connection);
    if (!t.isActive())
        return fail(t.lastError());
    if (!removeAll(cars.value(u"id"_s)))
        return false;
    if (!cars.remove())
        return fail(cars.lastError());
    // Through `||`, a failed commit also returns false through fail(), with the transaction's
    // message.
    return t.commit() || fail(t.lastError());
}

} // namespace data
