#pragma once
// The vehicle identification number (车架号) as China's VIN standard has it: 17
// letters and digits, never I, O or Q, the 9th a check digit computed with the
// ISO 3779 letter values and weights.
#include <QString>

namespace data {

// Upper-cased, blanks dropped: the form a VIN is stored and compared in.
QString normalisedVin(const QString& vin);

// Empty when `vin` (normalised first) is a valid VIN or empty; otherwise the reason
// in Chinese, for the user. Imported cars may carry VINs that fail the check digit:
// callers warn, they do not refuse.
QString vinProblem(const QString& vin);

} // namespace data
