/*
 * Checks the arithmetic from an entered total to the message for the displays: TotalSpaces makes
 * it a whole number or nothing, FreeSpaces takes off the occupied count, and SpaceCountMessage
 * writes the digits. The tables use EXPECT, so a failing row does not hide the later ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "parking/space_figures.h"
#include "parking/space_message.h"

namespace {

TEST(ParkingSpaceFigures, TotalRoundsHalfToEvenWithinThe32BitRange)
{
    // The range holds for the rounded value: 2147483647.4 is taken, while 2147483647.5 goes to the
    // even 2147483648 and gives nothing. At the lower end -2147483648.5 rounds to -2147483648,
    // which still fits.
    const struct {
        std::optional<double> value;
        std::optional<int> total;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {1500, 1500},
        {1500.5, 1500},
        {1501.5, 1502},
        {1500.4999, 1500},
        {1500.5001, 1501},
        {-0.5, 0},
        {-1.5, -2},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, std::nullopt},
        {2147483648.0, std::nullopt},
        {1e12, std::nullopt},
        {-2147483648.0, std::numeric_limits<int>::min()},
        {-2147483648.5, std::numeric_limits<int>::min()},
        {-2147483649.0, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TotalSpaces(c.value), c.total) << (c.value ? *c.value : -0.0);
}

TEST(ParkingSpaceFigures, FreeIsNeverNegative)
{
    // The occupied count is 64 bits wide, as 5000000000 needs. A negative total gives 0 even with
    // nothing occupied.
    const struct {
        int total;
        qint64 occupied;
        qint64 free;
    } cases[] = {
        {1500, 1410, 90}, {1500, 0, 1500}, {1500, 1500, 0}, {1500, 1501, 0}, {50, 90, 0},
        {0, 0, 0},        {-5, 0, 0},      {std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max()},
        {10, 5000000000LL, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeSpaces(c.total, c.occupied), c.free) << c.total << " - " << c.occupied;
}

TEST(ParkingSpaceMessage, FreeHasAtLeastThreeDigits)
{
    // Three digits are a minimum, not a fixed width, so the message grows from 10 bytes for 0 to
    // 17 for 2147483647.
    const struct {
        qint64 free;
        QByteArray message;
    } cases[] = {
        {0, "/P0220000>"},     {5, "/P0220005>"},     {90, "/P0220090>"},         {999, "/P0220999>"},
        {1000, "/P02201000>"}, {1500, "/P02201500>"}, {10000, "/P022010000>"},
        {2147483647, "/P02202147483647>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpaceCountMessage(c.free), c.message) << c.free;
}

} // namespace
