/*
 * Turns the total and the occupied count into whole numbers of spaces.
 */
#include "parking/space_figures.h"

#include <cmath>
#include <limits>

std::optional<int> TotalSpaces(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    const double rounded = std::nearbyint(*value); // the default rounding mode: a half to even
    // Written as a negation so that NaN, which fails both comparisons, also gives nothing.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(rounded);
}

qint64 FreeSpaces(int total, qint64 occupied)
{
    return occupied > total ? 0 : total - occupied;
}
