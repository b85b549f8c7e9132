#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include "parking/space_count_worker.h"
#include "tests/parking/tds_responder.h"

namespace {

// Well beyond the query time-out and the wait for the cancel's answer, but not
// without end: a count that has not come back by then hangs.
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

// A SQL Server that takes the login and then never answers the count: the
// count fails by its query time-out instead of holding the broadcast up, and
// the next count connects anew and gets the server's number.
TEST(ParkingSqlServerTimeout, HungCountFailsAndTheNextCountConnectsAnew)
{
    SpaceCountWorker worker;
    TdsResponder server; // destroyed first: its closing ends a count still waiting

    const std::optional<VehicleCount> hung = CountWithin(worker, server.ConnectionString(), "the hung count");
    ASSERT_TRUE(hung.has_value()) << "the count against a server that never answers did not come back";
    EXPECT_FALSE(hung->inside.has_value());
    EXPECT_TRUE(hung->error.contains(QStringLiteral("Timeout expired"))) << hung->error.toStdString();
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(server.CountQueries(), 1); // it failed waiting for the answer, not before asking

    server.AnswerCount(1234);
    const std::optional<VehicleCount> answered =
        CountWithin(worker, server.ConnectionString(), "the count after it");
    ASSERT_TRUE(answered.has_value()) << "the count against an answering server did not come back";
    EXPECT_EQ(answered->inside, 1234) << answered->error.toStdString();
    EXPECT_EQ(server.Logins(), 2);
    EXPECT_EQ(server.CountQueries(), 2);
}

} // namespace
