// When the TCP client tries again after a lost connection: the waits, and
// what starts, resets and ends the retries.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "network/reconnect_schedule.h"

namespace {

// Attempt 0 has no wait. From attempt 1 the wait is 2^(attempt-1) seconds: attempt 5 gives 16,
// while attempt 6 would give 32 and is held at 30. The attempt of 1000000 checks that the cap
// still holds where plain doubling would long have overflowed.
TEST(NetworkReconnectSchedule, WaitsDoubleFromOneSecondUpToThirty)
{
    const struct {
        int attempt;
        int seconds;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 30}, {7, 30}, {40, 30}, {1000000, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(ReconnectDelaySeconds(c.attempt), c.seconds) << "attempt " << c.attempt;
}

struct NetworkReconnect : testing::Test {
    ReconnectSchedule schedule;
    std::vector<int> tries;

    // Both SetEnabled(true) and Begin() are needed before Lost() agrees to set up a try, so each
    // test starts with the two done.
    NetworkReconnect()
    {
        schedule.OnTry = [this](int attempt) { tries.push_back(attempt); };
        schedule.SetEnabled(true);
        schedule.Begin();
    }

    // Loses the connection and waits for the try it sets up.
    bool LoseAndWaitForTry()
    {
        // The count is taken before Lost(), so only a try made after this loss ends the wait. A
        // refused loss returns false at once. The 5000 ms limit covers the waits of 1, 2 and 4
        // seconds, but not the 8 seconds of a fourth loss in a row.
        const size_t before = tries.size();
        return schedule.Lost() && QTest::qWaitFor([&] { return tries.size() > before; }, 5000);
    }
};

TEST_F(NetworkReconnect, EachLossWaitsLongerUntilAConnectionStartsThemOver)
{
    ASSERT_TRUE(LoseAndWaitForTry());
    EXPECT_EQ(schedule.DelaySeconds(), 1);
    ASSERT_TRUE(LoseAndWaitForTry());
    EXPECT_EQ(schedule.DelaySeconds(), 2);
    EXPECT_EQ(tries, (std::vector<int>{1, 2}));
    EXPECT_TRUE(schedule.Retrying());

    // Without this reset the next loss would be attempt 3 with a wait of 4 seconds.
    schedule.Connected();
    EXPECT_FALSE(schedule.Retrying());
    ASSERT_TRUE(schedule.Lost());
    EXPECT_EQ(schedule.Attempt(), 1);
    EXPECT_EQ(schedule.DelaySeconds(), 1);
}

TEST_F(NetworkReconnect, ALossReportedAgainWhileATryWaitsChangesNothing)
{
    ASSERT_TRUE(schedule.Lost());
    EXPECT_FALSE(schedule.Lost());
    EXPECT_EQ(schedule.Attempt(), 1);
    EXPECT_TRUE(schedule.Waiting());
}

TEST_F(NetworkReconnect, NothingIsTriedWhenOffNotAskedForOrStopped)
{
    const struct {
        const char* name;
        void (*act)(ReconnectSchedule&);
    } cases[] = {
        {"stopped", [](ReconnectSchedule& s) { s.Stop(); }},
        {"turned off", [](ReconnectSchedule& s) { s.SetEnabled(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the schedule stopped or turned off, so each round sets it up again.
        schedule.SetEnabled(true);
        schedule.Begin();
        ASSERT_TRUE(schedule.Lost());
        c.act(schedule);
        EXPECT_FALSE(schedule.Waiting());
        EXPECT_FALSE(schedule.Retrying());
        EXPECT_FALSE(schedule.Lost());
    }
    EXPECT_TRUE(tries.empty());

    ReconnectSchedule neverBegun;
    neverBegun.SetEnabled(true);
    EXPECT_FALSE(neverBegun.Lost());
}

TEST_F(NetworkReconnect, TurnedOnAgainAConnectionAskedForEarlierIsRetried)
{
    // Begin() is not called again: the request made in the fixture's constructor has to outlast
    // the switch.
    schedule.SetEnabled(false);
    schedule.SetEnabled(true);
    EXPECT_TRUE(schedule.Lost());
}

} // namespace
