// Keepalive on the TCP endpoints' connections: the options on real sockets,
// and a display that vanishes without a word, cut off by a firewall rule in a
// network namespace of the test's own.
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "network/client_socket.h"
#include "network/keepalive.h"
#include "network/server_socket.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/child_run.h"
#include "tests/network/event_log.h"
#include "tests/network/loopback_peer.h"
#include "tests/network/net_namespace.h"

namespace {

using namespace std::chrono_literals;

// SO_KEEPALIVE, TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT, TCP_USER_TIMEOUT.
using Options = std::array<int, 5>;

Options OptionsOf(int fd)
{
    const auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        ::getsockopt(fd, level, name, &value, &size);
        return value;
    };
    return {option(SOL_SOCKET, SO_KEEPALIVE), option(IPPROTO_TCP, TCP_KEEPIDLE), option(IPPROTO_TCP, TCP_KEEPINTVL),
            option(IPPROTO_TCP, TCP_KEEPCNT), option(IPPROTO_TCP, TCP_USER_TIMEOUT)};
}

// A connected TCP socket of this process (IPv4, or IPv6 as the server's
// connections are), by its two ports.
struct Connection {
    int fd;
    uint16_t localPort, peerPort;
};

uint16_t PortOf(const sockaddr_storage& address)
{
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

std::vector<Connection> Connections()
{
    std::vector<Connection> found;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = entry.toInt();
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) == 0
            && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0
            && (local.ss_family == AF_INET || local.ss_family == AF_INET6))
            found.push_back({fd, PortOf(local), PortOf(peer)});
    }
    return found;
}

// A server and a client of it on loopback, connected, with the keepalive
// options of each one's side of the connection.
struct NetworkKeepalivePair : testing::Test {
    void Connect()
    {
        serverLog.Watch(server);
        server.SetActive(true);
        clientLog.Watch(client);
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = server.LocalPort();
        client.SetActive(true);
        ASSERT_TRUE(clientLog.WaitFor(1));
        ASSERT_TRUE(serverLog.WaitFor(1));

        const std::vector<Connection> connections = Connections();
        const uint16_t serverPort = server.LocalPort();
        const auto clientSide = std::find_if(connections.begin(), connections.end(),
                                             [&](const Connection& c) { return c.peerPort == serverPort; });
        ASSERT_NE(clientSide, connections.end());
        const auto acceptedSide = std::find_if(connections.begin(), connections.end(), [&](const Connection& c) {
            return c.localPort == serverPort && c.peerPort == clientSide->localPort;
        });
        ASSERT_NE(acceptedSide, connections.end());
        clientOptions = OptionsOf(clientSide->fd);
        acceptedOptions = OptionsOf(acceptedSide->fd);
    }

    TServerSocket server;
    EventLog serverLog;
    TClientSocket client;
    EventLog clientLog;
    Options clientOptions{}, acceptedOptions{};
};

TEST_F(NetworkKeepalivePair, ClientAndAcceptedConnectionsProbeWithTheDefaultTimes)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Idle 30 s, then a probe every 10 s, gone after 3 unanswered or 30 s unacknowledged.
    const Options defaults{1, 30, 10, 3, 30000};
    EXPECT_EQ(clientOptions, defaults);
    EXPECT_EQ(acceptedOptions, defaults);
}

// The times are each endpoint's own: two in one process keep theirs.
TEST_F(NetworkKeepalivePair, EachEndpointGivesItsConnectionsItsOwnTimes)
{
    server.Keepalive = {5s, 2s, 4, 7000ms};
    client.Keepalive = {6s, 3s, 5, 8000ms};
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(acceptedOptions, (Options{1, 5, 2, 4, 7000}));
    EXPECT_EQ(clientOptions, (Options{1, 6, 3, 5, 8000}));
}

TEST(NetworkKeepalive, VanishedDisplaysLeaveTheList)
{
    if (const std::string missing = NamespaceMissing({"nft", "ip"}); !missing.empty())
        GTEST_SKIP() << missing;
    EXPECT_TRUE(RunInChild(QStringLiteral("DISABLED_NetworkKeepaliveInNamespace.VanishedDisplaysLeaveTheList"),
                           NamespaceLauncher()));
}

// Runs only inside the network namespace that NetworkKeepalive.VanishedDisplaysLeaveTheList
// makes. Disabled, so that no ordinary run lists it.
TEST(DISABLED_NetworkKeepaliveInNamespace, VanishedDisplaysLeaveTheList)
{
    if (!InChildRun())
        GTEST_SKIP() << "runs only in the network namespace of NetworkKeepalive.VanishedDisplaysLeaveTheList";
    ASSERT_EQ(RunTool(QStringLiteral("ip"), {"link", "set", "lo", "up"}), "");
    const KeepaliveTimes times{1s, 1s, 2, 3000ms};
    TServerSocket server;
    server.Keepalive = times;
    EventLog log;
    log.Watch(server);
    server.SetActive(true);
    const QString port = QString::number(server.LocalPort());
    // One display only listens, the other is sent to after the line is cut.
    RawPeer quiet(server.LocalPort()), fed(server.LocalPort());
    ASSERT_TRUE(log.WaitFor(2));
    int accepted = 0;
    for (const Connection& c : Connections())
        if (c.localPort == server.LocalPort()) {
            ++accepted;
            EXPECT_EQ(OptionsOf(c.fd), (Options{1, 1, 1, 2, 3000}));
        }
    EXPECT_EQ(accepted, 2);

    // The displays' packets no longer reach the server.
    const QString nft = QStringLiteral("nft");
    ASSERT_EQ(RunTool(nft, {"add", "table", "inet", "cut"}), "");
    ASSERT_EQ(RunTool(nft, {"add", "chain", "inet", "cut", "in", "{ type filter hook input priority 0; }"}), "");
    ASSERT_EQ(RunTool(nft, {"add", "rule", "inet", "cut", "in", "tcp", "dport", port, "drop"}), "");
    server.ConnectionAt(1)->SendString("/P0220000123>");

    // Both go within the probes' bound, with room for a slow machine.
    const auto bound =
        std::max<std::chrono::milliseconds>(times.idle + times.interval * times.count, times.userTimeout);
    const int limitMs = int((bound + 10s).count());
    const std::vector<ShownBox> boxes = AnswerBoxes(
        [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 0; }, limitMs)); });
    EXPECT_TRUE(boxes.empty());
    // Each leaves through the usual error and disconnect events.
    const QString timedOut = QStringLiteral("error %1 %2").arg(eeReceive).arg(ETIMEDOUT);
    const QStringList expectedLines{"connect 127.0.0.1 count 1", "connect 127.0.0.1 count 2", timedOut,
                                    "disconnect 127.0.0.1 count 2", timedOut, "disconnect 127.0.0.1 count 1"};
    EXPECT_EQ(log.lines.join(" | ").toStdString(), expectedLines.join(" | ").toStdString());
}

} // namespace
