// The metrics served on a link-local IPv6 address, which names its link
// ("fe80::1%v0"): in a network namespace of the test's own, on a link made
// there (a pair of virtual Ethernet ends).
#include <QHostAddress>
#include <gtest/gtest.h>

#include <string>

#include "tests/network/child_run.h"
#include "tests/network/net_namespace.h"
#include "tests/parking/metrics_program.h"

namespace {

TEST(ParkingHeadlessMetricsLinkLocal, ServesOnALinkLocalAddress)
{
    if (const std::string missing = NamespaceMissing({"ip"}); !missing.empty())
        GTEST_SKIP() << missing;
    EXPECT_TRUE(RunInChild(QStringLiteral("DISABLED_ParkingHeadlessMetricsInNamespace.ServesOnALinkLocalAddress"),
                           NamespaceLauncher()));
}

// Runs only inside the network namespace that
// ParkingHeadlessMetricsLinkLocal.ServesOnALinkLocalAddress makes. Disabled,
// so that no ordinary run lists it.
TEST(DISABLED_ParkingHeadlessMetricsInNamespace, ServesOnALinkLocalAddress)
{
    if (!InChildRun())
        GTEST_SKIP() << "runs only in the network namespace of ParkingHeadlessMetricsLinkLocal";
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "lo", "up"}), "");
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "add", "v0", "type", "veth", "peer", "name", "v1"}), "");
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "v0", "up"}), "");
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "v1", "up"}), "");
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"-6", "addr", "add", "fe80::1/64", "dev", "v0", "nodad"}), "");

    MetricsProgram metrics(QStringLiteral("[fe80::1%v0]"));
    ASSERT_NO_FATAL_FAILURE(metrics.StartServing());
    EXPECT_EQ(ScrapeStatus(QHostAddress(QStringLiteral("fe80::1%v0")), metrics.metricsPort), 200);
}

} // namespace
