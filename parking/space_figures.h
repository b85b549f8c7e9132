#pragma once
#include <QtGlobal>

#include <optional>

// The total number of spaces from the total field's value: rounded to the
// nearest integer, a half to the even neighbour (1500.5 gives 1500, 1501.5
// gives 1502). Nothing when the field is empty or the rounded number lies
// outside the 32-bit signed range.
std::optional<int> TotalSpaces(std::optional<double> value);

// Free spaces: total minus occupied, or 0 when more are occupied than there are.
qint64 FreeSpaces(int total, qint64 occupied);
