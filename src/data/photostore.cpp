#include "photostore.h"

#include "query.h"
#include "transaction.h"

using namespace Qt::StringLiterals;

namespace data {

QStringList PhotoStore::photosOfCar()
{
    return { u"select * from qctp where id=:id "_s, u"order by tpid"_s };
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
    if (cars.state() == Query::Insert) {
        cars.cancel();
        return true;
    }
    if (!cars.isOpen() || cars.currentRow() < 0)
        return fail(u"没有可以删除的记录。"_s);
    Transaction t(m_connection);
    if (!t.isActive())
        return fail(t.lastError());
    if (!removeAll(cars.value(u"id"_s)))
        return false;
    if (!cars.remove())
        return fail(cars.lastError());
    return t.commit() || fail(t.lastError());
}

} // namespace data
