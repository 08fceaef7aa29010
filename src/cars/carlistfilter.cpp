#include "carlistfilter.h"

#include "carstatements.h"

#include "data/query.h"

namespace cars {

CarListFilter::CarListFilter(data::Query& cars, QObject* parent)
    : QObject(parent)
    , m_cars(cars)
{
}

bool CarListFilter::fail(const QString& text)
{
    m_error = text;
    return false;
}

// Typed changes of the current car are never dropped by a new selection: they are
// stored as a move would store them (a new car nothing was typed into is dropped).
bool CarListFilter::storePending()
{
    m_error.clear();
    if (!m_cars.isOpen() || !m_cars.isEditing())
        return true;
    return m_cars.post() || fail(m_cars.lastError());
}

bool CarListFilter::apply(Kind kind, const QString& text)
{
    if (!storePending())
        return false;
    bool ok = false;
    switch (kind) {
    case Kind::None:
        return true;
    case Kind::All:
        ok = installAllCars(m_cars);
        break;
    case Kind::OnSale:
        ok = installCarsOnSale(m_cars);
        break;
    case Kind::Search:
        ok = installSmartSearch(m_cars, text);
        break;
    case Kind::DetailSearch:
        ok = installDetailSearch(m_cars, text);
        break;
    case Kind::OneBrand:
        ok = installOneBrand(m_cars, text);
        break;
    case Kind::BrandSearch:
        ok = installBrandSearch(m_cars, text);
        break;
    }
    // The statement is in force even when it failed to run: a reload tries it again.
    m_kind = kind;
    m_text = text;
    if (!ok)
        return fail(m_cars.lastError());
    emit changed();
    return true;
}

bool CarListFilter::showAll()
{
    return apply(Kind::All, {});
}
bool CarListFilter::showOnSale()
{
    return apply(Kind::OnSale, {});
}
bool CarListFilter::search(const QString& text)
{
    return apply(Kind::Search, text);
}
bool CarListFilter::detailSearch(const QString& text)
{
    return apply(Kind::DetailSearch, text);
}
bool CarListFilter::showBrand(qint64 key, const QString& brand)
{
    m_brandKey = key;
    m_brandName = brand;
    return apply(Kind::OneBrand, brand);
}
bool CarListFilter::searchBrand(const QString& brand)
{
    return apply(Kind::BrandSearch, brand);
}

bool CarListFilter::reload()
{
    if (m_kind == Kind::None)
        return true;
    if (!storePending())
        return false;
    if (!reloadCars(m_cars))
        return fail(m_cars.lastError());
    emit changed();
    return true;
}

bool CarListFilter::setCurrentBrand(qint64 key, const QString& name)
{
    m_brandKey = key;
    m_brandName = name;
    return reload();
}

bool CarListFilter::brandRenamed(qint64 key, const QString& newName)
{
    if (m_brandKey == key)
        m_brandName = newName;
    return reload();
}

} // namespace cars
