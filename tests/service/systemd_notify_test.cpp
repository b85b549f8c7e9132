// The notifications to systemd, received on a datagram socket of the test's
// own that stands in for systemd's notification socket.
#include <gtest/gtest.h>

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "service/systemd_notify.h"

namespace {

class ServiceSystemdNotify : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (qEnvironmentVariableIsSet(kVariables[i]))
                saved_[i] = qgetenv(kVariables[i]);
            qunsetenv(kVariables[i]);
        }
        ASSERT_TRUE(dir_.isValid());
        socketPath_ = QFile::encodeName(dir_.filePath("notify"));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(std::size_t(socketPath_.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath_.constData(), socketPath_.size());
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(socket_, 0);
        ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    void TearDown() override
    {
        if (socket_ >= 0)
            ::close(socket_);
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i])
                qputenv(kVariables[i], *saved_[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

    // As systemd starts a service of Type=notify.
    void RunUnderSystemd() { qputenv("NOTIFY_SOCKET", socketPath_); }

    // As systemd starts a service with WatchdogSec=: the interval, and the
    // process it is meant for.
    void WatchThisProcess()
    {
        qputenv("WATCHDOG_USEC", "200000");
        qputenv("WATCHDOG_PID", QByteArray::number(::getpid()));
    }

    // Starts a watchdog that is never stuck and counts its ticks in `ticks`.
    void StartCountedWatchdog(QObject* owner, int& ticks)
    {
        StartWatchdog(owner, [&ticks](std::chrono::milliseconds) {
            ++ticks;
            return false;
        });
    }

    // Runs the event loop until `ticks` has grown by `more`; the number it grew by.
    static int WaitForTicks(const int& ticks, int more)
    {
        const int before = ticks;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= before + more; }, 10000));
        return ticks - before;
    }

    // The messages that arrived since the last call, in order.
    QList<QByteArray> Received()
    {
        QList<QByteArray> messages;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
            messages.append(QByteArray(buffer, n));
        return messages;
    }

private:
    static constexpr std::array kVariables{"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"};
    std::array<std::optional<QByteArray>, kVariables.size()> saved_;
    QTemporaryDir dir_;
    QByteArray socketPath_;
    int socket_ = -1;
};

TEST_F(ServiceSystemdNotify, ReadyReachesSystemd)
{
    RunUnderSystemd();
    NotifyReady();
    EXPECT_EQ(Received(), QList<QByteArray>{"READY=1"});
}

TEST_F(ServiceSystemdNotify, KeepAlivesFollowReadyWhileTheEventLoopTurnsAndStopWithTheirOwner)
{
    RunUnderSystemd();
    WatchThisProcess();
    auto owner = std::make_unique<QObject>();
    NotifyReady();
    StartWatchdog(owner.get());

    QList<QByteArray> messages;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        messages += Received();
        return messages.count("WATCHDOG=1") >= 3;
    }, 10000)) << messages.join(' ').toStdString();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.first(), "READY=1");
    EXPECT_EQ(messages.count("WATCHDOG=1"), messages.size() - 1) << messages.join(' ').toStdString();

    owner.reset();
    Received();
    // While another watchdog ticks, only its own keep-alives come.
    QObject next;
    int ticks = 0;
    StartCountedWatchdog(&next, ticks);
    const int ticked = WaitForTicks(ticks, 3);
    EXPECT_EQ(Received().count("WATCHDOG=1"), ticked);
}

// Work that is stuck while the event loop turns holds the keep-alives back
// until it moves again; it is asked with systemd's interval.
TEST_F(ServiceSystemdNotify, KeepAlivesPauseWhileTheWorkIsStuck)
{
    RunUnderSystemd();
    WatchThisProcess();
    QObject owner;
    bool stuck = false;
    int asked = 0;
    std::chrono::milliseconds askedWith{};
    StartWatchdog(&owner, [&](std::chrono::milliseconds interval) {
        ++asked;
        askedWith = interval;
        return stuck;
    });
    // Each tick asks, then sends or holds back, before the event loop turns again.
    int ticked = WaitForTicks(asked, 3);
    EXPECT_EQ(Received().count("WATCHDOG=1"), ticked);
    EXPECT_EQ(askedWith, std::chrono::milliseconds(200));

    stuck = true;
    WaitForTicks(asked, 3);
    EXPECT_TRUE(Received().isEmpty());

    stuck = false;
    ticked = WaitForTicks(asked, 3);
    EXPECT_EQ(Received().count("WATCHDOG=1"), ticked);
}

TEST_F(ServiceSystemdNotify, OutsideSystemdNothingIsSentAndNothingFails)
{
    WatchThisProcess();
    QObject owner;
    NotifyReady();
    int ticks = 0;
    StartCountedWatchdog(&owner, ticks);
    WaitForTicks(ticks, 3); // the watchdog runs; its keep-alives go nowhere
    EXPECT_TRUE(Received().isEmpty());
}

} // namespace
