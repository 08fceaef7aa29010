#pragma once
// Every selection of the car list: the statement the car dataset is given (its
// lines and the value bound to each parameter) and the same rows, in the same
// order, as a test of the held columns of every car (data::HeldRows), which is how
// the list is filled without asking the engine on every keystroke.
#include "data/heldrows.h"

#include <QString>
#include <QStringList>

namespace data {
class Engine;
}

namespace cars {

// The longest text a search box takes: plenty for any name, date or phone number.
constexpr int kSearchLength = 100;

struct CarSelection {
    QStringList lines;
    QString value; // bound to every parameter of the lines but :plate
    data::HeldRows::Selection held;
    QString plainValue; // bound to :plate (the smart search's plate)

    QString valueOf(const QString& param) const { return param == QLatin1String("plate") ? plainValue : value; }
};

// The columns held for every car: the ten searched texts (the status first; the
// brand among them), then what the grid shows besides, and the key.
QStringList heldTexts();
QStringList heldOthers();

// Each selection as `engine` reads it (its dialect: data::Engine).
CarSelection allCars(const data::Engine& engine);
CarSelection carsOnSale(const data::Engine& engine);
// Trimmed text between "%" signs, bound once for the ten searched columns; the
// plate (车牌号码) compared without its blanks and dots on both sides.
CarSelection smartSearch(const data::Engine& engine, const QString& text);
// As the smart search without the status and without an order (detail window).
CarSelection detailSearch(const data::Engine& engine, const QString& text);
CarSelection oneBrand(const data::Engine& engine, const QString& brand);
// `brand` bound as it is: no wildcards added.
CarSelection brandSearch(const data::Engine& engine, const QString& brand);

} // namespace cars
