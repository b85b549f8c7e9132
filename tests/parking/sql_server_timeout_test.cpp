#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include "parking/space_count_worker.h"
#include "tests/parking/tds_responder.h"

namespace {

// Well beyond the statement time-outs and the waits for the cancels' answers,
// but not without end: a count that has not come back by then hangs.
constexpr int kCountWaitLimitMs = 30000;

// Counts on the broadcast's worker thread and waits here, with Qt's event loop
// running, until the result comes back or the wait limit passes.
std::optional<VehicleCount> CountWithin(SpaceCountWorker& worker, const QString& connectionString,
                                        const char* what)
{
    std::optional<VehicleCount> result;
    QElapsedTimer timer;
    timer.start();
    worker.Count(connectionString, [&result](const VehicleCount& count) { result = count; });
    const bool came = QTest::qWaitFor([&result] { return result.has_value(); }, kCountWaitLimitMs);
    std::cout << what << (came ? " came back after " : " gave no result in ") << timer.elapsed() << " ms"
              << std::endl;
    return result;
}

// A SQL Server that takes the login and then falls silent.
struct SilentServer {
    TdsResponder::Silence silence;
    const char* what;      // the failed count, in the test's output
    int countQueriesAsked; // the count queries that reach it before the count fails
    const char* error;     // the failed count's error holds this
};

// It never answers the count query, nor the cancel of it.
constexpr SilentServer kHungCount{TdsResponder::Silence::CountQuery, "the hung count", 1, "Timeout expired"};
// It answers not even the statements that the ODBC layer runs by itself while
// it connects, so the link is given up before the count query is asked.
constexpr SilentServer kSilentAfterLogin{TdsResponder::Silence::AfterLogin, "the count against a silent server", 0,
                                         "Communication link failure"};

// The count fails by a statement's time-out instead of holding the broadcast
// up, and once the server answers, the next count connects anew and gets its
// number.
void ExpectFailedCountThenFreshConnection(const SilentServer& fault)
{
    SpaceCountWorker worker;
    TdsResponder server(fault.silence); // destroyed first: its closing ends a count still waiting

    const std::optional<VehicleCount> failed = CountWithin(worker, server.ConnectionString(), fault.what);
    ASSERT_TRUE(failed.has_value()) << fault.what << " did not come back";
    EXPECT_FALSE(failed->inside.has_value());
    EXPECT_TRUE(failed->error.contains(QLatin1StringView(fault.error))) << failed->error.toStdString();
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(server.CountQueries(), fault.countQueriesAsked);

    server.AnswerCount(1234);
    const std::optional<VehicleCount> answered =
        CountWithin(worker, server.ConnectionString(), "the count after it");
    ASSERT_TRUE(answered.has_value()) << "the count against an answering server did not come back";
    EXPECT_EQ(answered->inside, 1234) << answered->error.toStdString();
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_EQ(server.CountQueries(), fault.countQueriesAsked + 1);
}

TEST(ParkingSqlServerTimeout, HungCountFailsAndTheNextCountConnectsAnew)
{
    ExpectFailedCountThenFreshConnection(kHungCount);
}

TEST(ParkingSqlServerTimeout, ServerSilentAfterTheLoginFailsTheCountAndTheNextCountConnectsAnew)
{
    ExpectFailedCountThenFreshConnection(kSilentAfterLogin);
}

} // namespace
