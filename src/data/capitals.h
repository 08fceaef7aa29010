#pragma once
// Amounts in Chinese capital numerals, as contracts and receipts write them.
#include <QString>
#include <optional>

namespace data {

// 123500 -> "壹拾贰万叁仟伍佰元整", 1010.05 -> "壹仟零壹拾元零伍分", 0.5 -> "伍角整",
// 0 -> "零元整". Rounded to the cent. Nothing for a negative amount, one of a
// trillion or more, or not a number.
std::optional<QString> capitalAmount(double amount);

} // namespace data
