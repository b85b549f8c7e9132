// The table of the server's displays against real peers on 127.0.0.1.
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/display_list.h"
#include "network/server_socket.h"
#include "tests/network/loopback_peer.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 20000;

QString Cell(const DisplayTable& table, int row, int column)
{
    return table.data(table.index(row, column)).toString();
}

// A server whose events feed a table that keeps gone displays briefly.
struct ServerTable : testing::Test {
    TServerSocket server;
    DisplayTable table{server, 2s};

    ServerTable()
    {
        server.OnClientConnect = [this](QObject*, TCustomWinSocket* display) { table.Connected(display); };
        server.OnClientDisconnect = [this](QObject*, TCustomWinSocket* display) { table.Gone(display); };
        server.SetActive(true);
    }
    std::unique_ptr<RawPeer> Join()
    {
        auto peer = std::make_unique<RawPeer>(server.LocalPort());
        const int count = table.rowCount();
        EXPECT_TRUE(QTest::qWaitFor([&] { return table.rowCount() == count + 1; }, kWaitMs));
        return peer;
    }
};

constexpr int kAddress = 0, kState = 1, kMessage = 3, kSentAt = 4, kWaiting = 5;

TEST_F(ServerTable, ADisplayThatLeftStaysForTheKeepTimeWithWhyItWent)
{
    const struct {
        const char* name;
        bool reset;
        QString state;
    } cases[] = {
        {"orderly close", false, QStringLiteral("已断开")},
        {"reset while bytes wait", true, QStringLiteral("连接被重置")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto peer = Join();
        TCustomWinSocket* display = server.ConnectionAt(0);
        EXPECT_EQ(Cell(table, 0, kAddress), display->PeerEndpoint());
        EXPECT_EQ(Cell(table, 0, kState), QStringLiteral("已连接"));
        if (c.reset) {
            peer->Reset();
            display->SendString(QByteArray(1 << 20, 'x'));
        } else {
            peer->Close();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.ConnectionCount() == 0; }, kWaitMs));
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_EQ(Cell(table, 0, kState), c.state);
        EXPECT_TRUE(Cell(table, 0, kWaiting).isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return table.rowCount() == 0; }, kWaitMs));
    }
}

TEST_F(ServerTable, ShowsTheLastMessageSentAndTheBytesStillWaiting)
{
    const auto peer = Join();
    TCustomWinSocket* display = server.ConnectionAt(0);
    const QByteArray message("/P02201212>");
    display->SendString(message);
    table.Sent(display->PeerEndpoint(), message);
    EXPECT_EQ(Cell(table, 0, kMessage), QString::fromLatin1(message));
    EXPECT_FALSE(Cell(table, 0, kSentAt).isEmpty());
    // The peer reads nothing: what the system will not take waits, and the
    // table shows it within a second or so.
    display->SendString(QByteArray(64 << 20, 'x'));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const qint64 waiting = Cell(table, 0, kWaiting).toLongLong();
            return waiting > 0 && waiting == display->BytesToWrite();
        },
        kWaitMs));
}

// A stopped server lets its displays go without events; the table marks
// them gone at its next refresh.
TEST_F(ServerTable, DisplaysOfAStoppedServerGoToo)
{
    const auto peer = Join();
    server.SetActive(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(table, 0, kState) == QStringLiteral("已断开"); }, kWaitMs));
}

} // namespace
