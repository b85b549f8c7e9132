// The TCP server in a process out of descriptors: it keeps serving the
// displays it has and takes the waiting ones once some leave, with no box.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "network/server_socket.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/child_run.h"
#include "tests/network/event_log.h"
#include "tests/network/loopback_peer.h"

namespace {

// Takes every descriptor the process may still open, and gives them back.
class Exhaustion {
public:
    Exhaustion()
    {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held_.push_back(fd);
    }
    ~Exhaustion()
    {
        for (int fd : held_)
            ::close(fd);
    }
    Exhaustion(const Exhaustion&) = delete;
    Exhaustion& operator=(const Exhaustion&) = delete;

private:
    std::vector<int> held_;
};

// Lowers the soft descriptor limit to a few above the highest descriptor
// open, so that running out takes few descriptors; restores it when done.
class FewDescriptors {
public:
    FewDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
            highest = std::max(highest, entry.toInt());
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, highest + 64);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

private:
    rlimit saved_{};
};

double ProcessSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(NetworkServerDescriptors, FullServerServesItsDisplaysAndTakesWaitingOnesOnceSomeLeave)
{
    EXPECT_TRUE(RunInChild(
        QStringLiteral("DISABLED_NetworkServerDescriptorsInChild."
                       "FullServerServesItsDisplaysAndTakesWaitingOnesOnceSomeLeave")));
}

// Runs only in the child process of the test above: it uses up its own
// descriptors. Disabled, so that no ordinary run lists it.
TEST(DISABLED_NetworkServerDescriptorsInChild, FullServerServesItsDisplaysAndTakesWaitingOnesOnceSomeLeave)
{
    if (!InChildRun())
        GTEST_SKIP() << "runs only in the child process of NetworkServerDescriptors."
                        "FullServerServesItsDisplaysAndTakesWaitingOnesOnceSomeLeave";
    const FewDescriptors few;
    TServerSocket server;
    EventLog log;
    log.Watch(server);
    server.SetActive(true);
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Sends a space-count message over the connection and checks that the
    // display got it whole.
    const auto serve = [&](int connection, RawPeer& display, int count) {
        const QByteArray message = "/P0220" + QByteArray::number(count).rightJustified(6, '0') + ">";
        server.ConnectionAt(connection)->SendString(message);
        EXPECT_EQ(display.Read(message.size()), message);
    };
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<RawPeer>(server.LocalPort()));
        ASSERT_TRUE(log.WaitFor(i + 1));
        // Served before the server is full. (This also lets the sanitizers'
        // type checks, which need a descriptor the first time round, pass
        // while none is left.)
        serve(i, *peers[i], 100 + i);
    }

    const std::vector<ShownBox> boxes = AnswerBoxes([&] {
        // Two more displays connect, then the process has no descriptor left
        // for the server to take them with.
        for (int i = 0; i < 2; ++i) {
            peers.push_back(std::make_unique<RawPeer>(server.LocalPort()));
            ASSERT_TRUE(peers.back()->Connected());
        }
        {
            const Exhaustion exhaustion;
            const double cpuBefore = ProcessSeconds();
            QElapsedTimer wall;
            wall.start();
            QTest::qWait(2000);
            // Waiting for descriptors does not spin.
            EXPECT_LT(ProcessSeconds() - cpuBefore, 0.5 * static_cast<double>(wall.elapsed()) / 1000.0);
            // They wait unseen.
            EXPECT_EQ(log.lines.size(), 3);
            EXPECT_EQ(server.ConnectionCount(), 3);
            // The displays it has are still served.
            for (int i = 0; i < 3; ++i)
                serve(i, *peers[i], 200 + i);
            // Two displays leave, which frees descriptors for the waiting ones.
            peers[0]->Close();
            peers[1]->Close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return log.lines.size() == 7; }, 20000));
        }
        // The two leave and the two waiting come in, in whichever order the
        // descriptors allow.
        const QStringList after = log.lines.mid(3);
        EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral("^disconnect 127\\.0\\.0\\.1 count"))).size(), 2);
        EXPECT_EQ(after.filter(QRegularExpression(QStringLiteral("^connect 127\\.0\\.0\\.1 count"))).size(), 2);
        ASSERT_EQ(server.ConnectionCount(), 3);
        // In accept order: the one that stayed, then the two that waited.
        for (int i = 0; i < 3; ++i)
            serve(i, *peers[2 + i], 300 + i);
    });
    EXPECT_TRUE(boxes.empty());
}

} // namespace
