#include "photostore.h"

using namespace Qt::StringLiterals;

namespace data {

QStringList PhotoStore::photosOfCar()
{
    return { u"select * from qctp where id=:id "_s };
}

bool PhotoStore::removeAll(const QVariant& carId)
{
    return run({ u"delete from qctp"_s, u"where id =:carId"_s }, { { u"carId"_s, carId } });
}

} // namespace data
