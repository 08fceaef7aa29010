#pragma once
// Every statement the car list dataset is given. Installing one closes the dataset
// (pending changes are dropped: CarListFilter stores them first), sets its lines
// and parameters and opens it; false with the dataset's lastError() on failure.
#include <QString>

namespace data {
class Query;
}

namespace cars {

// The longest text a search box takes: plenty for any name, date or phone number.
constexpr int kSearchLength = 100;

bool installAllCars(data::Query& q);
bool installCarsOnSale(data::Query& q);
// Trimmed text between "%" signs, bound once for the eight searched columns.
bool installSmartSearch(data::Query& q, const QString& text);
// As the smart search without the status and without an order (detail window).
bool installDetailSearch(data::Query& q, const QString& text);
bool installOneBrand(data::Query& q, const QString& brand);
// `brand` bound as it is: no wildcards added.
bool installBrandSearch(data::Query& q, const QString& brand);
// Close and open again with the statement it has; stands on the first row.
bool reloadCars(data::Query& q);

} // namespace cars
