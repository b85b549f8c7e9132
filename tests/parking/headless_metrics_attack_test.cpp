// The broadcast without a window under an attack through its metrics port,
// with few descriptors, as a service manager's LimitNOFILE=512 leaves it:
// hundreds of idle connections to the port take neither the displays'
// descriptors nor the metrics from other peers; and a count that fails for
// want of descriptors fails alone, the next one goes out once they are back.
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/metrics_program.h"

namespace {

constexpr int kDescriptors = 512;
constexpr int kIdleScrapers = 600;
constexpr int kDisplayFlood = 600; // more than the program has descriptors for
constexpr int kConnectWaitMs = 10000;
constexpr int kCycleWaitMs = 15000; // a cycle is 11 s

// The test itself holds more than a thousand connections.
void RaiseOwnDescriptorLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(ParkingHeadlessMetricsAttack, IdleConnectionsTakeNothingFromTheBroadcast)
{
    RaiseOwnDescriptorLimit();
    ProgramProcess::Start start;
    start.descriptorLimit = kDescriptors;
    MetricsProgram metrics(QStringLiteral("127.0.0.1"), start);
    ASSERT_NO_FATAL_FAILURE(metrics.StartServing());
    ProgramProcess& program = *metrics.program;
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(metrics.port);
    ASSERT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kConnectWaitMs));

    std::vector<std::unique_ptr<RawPeer>> idle = RawPeer::ConnectTogether(metrics.metricsPort, kIdleScrapers);
    // Another peer is still served, and another display still connects.
    EXPECT_EQ(ScrapeStatus(QHostAddress::LocalHost, metrics.metricsPort, QHostAddress(QStringLiteral("127.0.0.2"))),
              200);
    const std::unique_ptr<QTcpSocket> another = ConnectDisplay(metrics.port);
    EXPECT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" 2 connected$")), kConnectWaitMs))
        << program.ErrorOutput().right(2000).toStdString();

    // Displays take every descriptor left, and the first count fails for want of them.
    std::vector<std::unique_ptr<RawPeer>> flood = RawPeer::ConnectTogether(metrics.port, kDisplayFlood);
    EXPECT_TRUE(program.WaitForLine(QRegularExpression(QStringLiteral(" count failed: ")), kCycleWaitMs));
    // Once they have gone, the next count reaches the displays.
    flood.clear();
    idle.clear();
    EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"))
        << program.ErrorOutput().right(2000).toStdString();
}

} // namespace
