/*
 * Checks with plain numbers how ReadWaitMs turns the time-outs, the bytes received so far and two
 * elapsed times into the milliseconds a read may still wait; the times are passed in, so no clock
 * or port is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "serial/read_timeouts.h"

TEST(SerialReadTimeouts, HowLongAReadMayStillWait)
{
    constexpr std::uint32_t kMax = UINT32_MAX;
    // The braces of t hold interval, per-byte factor and constant. A wait of -1 means no limit, 0
    // means return now. With {50, 0, 1000}, 990 ms in and 10 ms after the last byte, the interval
    // leaves 40 and the total 10, so 10 wins.
    const struct {
        const char* name;
        ReadTimeouts t;
        std::size_t received;
        std::int64_t since_start;
        std::int64_t since_last;
        std::int64_t wait;
    } cases[] = {
        {"defaults, nothing yet: no limit", {100, 0, 0}, 0, 5000, 5000, -1},
        {"defaults, after a byte", {100, 0, 0}, 5, 30, 30, 70},
        {"defaults, silence past the interval", {100, 0, 0}, 5, 500, 150, 0},
        {"10 ms interval", {10, 0, 0}, 1, 0, 0, 10},
        {"no time-outs: until the buffer is full", {0, 0, 0}, 10, 9000, 9000, -1},
        {"totals from the start", {0, 2, 100}, 0, 0, 0, 2 * 2048 + 100},
        {"totals run out, empty", {0, 0, 300}, 0, 400, 400, 0},
        {"the nearer of interval and totals", {50, 0, 1000}, 3, 990, 10, 10},
        {"totals nearer than the interval", {50, 0, 1000}, 3, 980, 0, 20},
        {"return at once", {kMax, 0, 0}, 0, 0, 0, 0},
        {"first byte or constant, waiting", {kMax, kMax, 500}, 0, 100, 100, 400},
        {"first byte or constant, a byte came", {kMax, kMax, 500}, 1, 100, 0, 0},
        {"first byte or constant, run out", {kMax, kMax, 500}, 0, 600, 600, 0},
        {"interval 0xFFFFFFFF with a constant is an ordinary interval", {kMax, 0, 300}, 2, 100, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadWaitMs(c.t, c.received, c.since_start, c.since_last), c.wait);
    }
}
