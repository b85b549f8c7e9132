/*
 * Drives a TComm through opening, refusal, closing and destruction, with a pseudo-terminal pair
 * standing in for the device. Failures are turned into text by a helper, so a test can compare the
 * exact message, and then check that the component still counts as closed. Success is shown by
 * sending a line through the component and reading it at the far end. Two tests fork: one child
 * holds the device's lock until told to let go, the other gives up root before opening. Leaks are
 * found by comparing the process's descriptor and thread counts, so each baseline is taken once
 * the test's own descriptors exist.
 */
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "serial/comm.h"
#include "serial/device.h"
#include "tests/common/config_home.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/process_counts.h"
#include "tests/serial/pty_pair.h"

namespace {

// Sends a line through the component and reads it at the device.
void ExpectPortWorks(TComm& comm, PtyPair& pair)
{
    // Six bytes, so the narrowing to the 16-bit length loses nothing. SendData only tells that the
    // bytes were queued; the read at the device shows that they left.
    const QByteArray line = "ping\r\n";
    EXPECT_TRUE(comm.SendData(line.constData(), static_cast<std::uint16_t>(line.size())));
    EXPECT_EQ(pair.Read(line.size()), line);
}

// Another process holding the device: a child that opens and locks it and waits
// until the test lets it go. (Forked, not started through QProcess, whose
// vfork-style start the thread sanitizer cannot follow.)
class LockingProcess {
public:
    // Returns only after the child has answered, so Locked() is settled by then. The child's
    // answer comes through `ready`; nothing is ever written to `release`, whose closing is the
    // signal to end.
    explicit LockingProcess(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        // The child has to close its copy of release's write end: with that copy open, its own
        // read would never see the end of the pipe and Release() would wait forever.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
            // LOCK_NB makes a lock held elsewhere an 'n' at once instead of a child that blocks
            // and never answers. The lock lasts as long as `fd`, that is until the child exits.
            const char answer = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) == 1) {
                char ignored; // the read ends when the test closes its end
                [[maybe_unused]] const auto closed = ::read(release[0], &ignored, 1);
            }
            // _exit skips the exit handlers and the flushing of stdio buffers copied from the
            // parent, which would print test output twice.
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        // The parent has closed its write end, so a child that dies without answering gives a read
        // of 0 bytes, and locked_ stays false rather than the test hanging.
        locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockingProcess() { Release(); }

    bool Locked() const { return locked_; }
    // Waits for the child's exit, so the lock is gone on return and the device can be opened at
    // once. A second call, such as the destructor's after an explicit one, finds release_ at -1
    // and does nothing.
    void Release()
    {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// A successful open gives "(opened)" and leaves the port open. Exceptions other than ECommsError
// pass through.
std::string OpenError(TComm& comm)
{
    try {
        comm.OpenPort();
    } catch (const ECommsError& e) {
        return e.what();
    }
    return "(opened)";
}

} // namespace

TEST(SerialCommOpen, OpenCloseTwiceAndOpenAgain)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    comm.ClosePort(); // closed: nothing happens
    EXPECT_FALSE(comm.Opened());

    comm.OpenPort();
    EXPECT_TRUE(comm.Opened());
    // The refused second open must not disturb the running one, which the next two lines check.
    EXPECT_EQ(OpenError(comm), "This serial port already opened");
    EXPECT_TRUE(comm.Opened());
    ExpectPortWorks(comm, pair);

    comm.ClosePort();
    EXPECT_FALSE(comm.Opened());
    comm.ClosePort();
    EXPECT_FALSE(comm.Opened());

    comm.OpenPort();
    ExpectPortWorks(comm, pair);
}

TEST(SerialCommOpen, EachFailureLeavesThePortClosed)
{
    QTemporaryDir dir;
    const std::string regular_file = (dir.path() + "/plain.txt").toStdString();
    QFile file(QString::fromStdString(regular_file));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The first three cannot be opened as a device at all. The last two do open but are no
    // terminals, hence the other message, whose trailing space is part of the text.
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"/dev/tcpcom-no-such-device", "Error opening serial port"},
        {dir.path().toStdString() + "/missing", "Error opening serial port"},
        {dir.path().toStdString(), "Error opening serial port"},
        {regular_file, "File handle is not a comm handle "},
        {"/dev/null", "File handle is not a comm handle "},
    };
    PtyPair pair;
    TComm comm;
    // Counted after the pair and the component exist, so a failed open that keeps its descriptor
    // raises the number.
    const long descriptors = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        comm.SetCommName(c.name);
        EXPECT_EQ(OpenError(comm), c.message);
        EXPECT_FALSE(comm.Opened());
        EXPECT_TRUE(comm.SendQueueEmpty());
        EXPECT_FALSE(comm.SendData("x", 1));
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
    // The same component, after five failures, must still open a good device.
    UsePanelSettings(comm, pair.Name());
    comm.OpenPort();
    ExpectPortWorks(comm, pair);
}

// A user who may not use the device is told how to get access. The open runs
// in a child process that is not root (root opens any device).
TEST(SerialCommOpen, AUserWithoutAccessIsToldAboutTheDialoutGroup)
{
    PtyPair pair;
    // Mode 0 shuts out the owner too, so the test also holds when it is not run as root.
    ASSERT_EQ(chmod(pair.Name().c_str(), 0), 0);
    int answer[2];
    ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::close(answer[0]);
        constexpr uid_t kNobody = 65534;
        // The order matters: after setuid the process may no longer change its groups, so groups
        // go first and the user last.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(1);
        std::string message = "(opened)";
        try {
            CloseDevice(OpenDevice(pair.Name()));
        } catch (const ECommsError& e) {
            message = e.what();
        }
        const bool written = ::write(answer[1], message.data(), message.size()) == ssize_t(message.size());
        _exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string message;
    char buffer[512];
    // Ends when the child's exit closes the last write end; the parent's own copy had to be closed
    // before, or this would never finish.
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(n));
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // rfind with position 0 tests for a prefix: the usual message comes first and the advice on
    // access follows.
    EXPECT_EQ(message.rfind("Error opening serial port", 0), 0u) << message;
    EXPECT_NE(message.find("dialout"), std::string::npos) << message;
}

TEST(SerialCommOpen, ADeviceHeldByAnotherComponentIsRefused)
{
    PtyPair pair;
    TComm first;
    TComm second;
    UsePanelSettings(first, pair.Name());
    UsePanelSettings(second, pair.Name());
    first.OpenPort();
    // Two components of one process must exclude each other as two processes do, with the same
    // message.
    EXPECT_EQ(OpenError(second), "Error opening serial port");
    EXPECT_FALSE(second.Opened());
    ExpectPortWorks(first, pair); // the holder is untouched

    first.ClosePort();
    second.OpenPort();
    ExpectPortWorks(second, pair);
}

TEST(SerialCommOpen, ADeviceHeldByAnotherProcessIsRefused)
{
    PtyPair pair;
    LockingProcess holder(pair.Name());
    // Without the lock in place the open below would succeed and the failure would point at the
    // wrong cause.
    ASSERT_TRUE(holder.Locked());

    TComm comm;
    UsePanelSettings(comm, pair.Name());
    EXPECT_EQ(OpenError(comm), "Error opening serial port");
    EXPECT_FALSE(comm.Opened());

    holder.Release();
    comm.OpenPort();
    ExpectPortWorks(comm, pair);
}

TEST(SerialCommOpen, ComNameFollowsTheLinkInThePortsFolder)
{
    PtyPair pair;
    const ConfigHome config;
    config.Link("COM7", pair.Name());

    TComm comm;
    UsePanelSettings(comm, "COM7");
    comm.OpenPort();
    ExpectPortWorks(comm, pair);
    comm.ClosePort();
}

TEST(SerialCommOpen, CommNameWrittenWhileOpenServesTheNextOpen)
{
    PtyPair first;
    PtyPair second;
    TComm comm;
    UsePanelSettings(comm, first.Name());
    comm.OpenPort();
    // The open port stays on the first device; the new name is taken up by the next OpenPort.
    comm.SetCommName(second.Name());
    ExpectPortWorks(comm, first);
    comm.ClosePort();
    comm.OpenPort();
    ExpectPortWorks(comm, second);
}

TEST(SerialCommOpen, DestroyingAnOpenComponentEndsItsThreadsAndFreesTheDevice)
{
    PtyPair pair;
    const long descriptors = OpenDescriptors();
    auto comm = std::make_unique<TComm>();
    UsePanelSettings(*comm, pair.Name());
    comm->OpenPort();
    // One thread reads and one writes.
    EXPECT_EQ(SerialThreads(), 2);
    comm.reset();
    // Checked without waiting: the destructor itself has to see both threads ended before it
    // returns.
    EXPECT_EQ(SerialThreads(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);

    TComm next;
    UsePanelSettings(next, pair.Name());
    next.OpenPort();
    ExpectPortWorks(next, pair);
}

TEST(SerialCommOpen, HundredOpenCloseCyclesWhileDataFlowsLeakNothing)
{
    PtyPair pair;
    TComm comm;
    UsePanelSettings(comm, pair.Name());
    CommProbe probe(comm);
    const long descriptors = OpenDescriptors();
    const QByteArray chunk = Pattern(1000);
    for (int cycle = 0; cycle < 100; ++cycle) {
        comm.OpenPort();
        pair.Write(chunk);
        EXPECT_TRUE(comm.SendData(chunk.constData(), static_cast<std::uint16_t>(chunk.size())));
        // Reading the chunk before the close matters, because closing discards what is still
        // queued for sending.
        EXPECT_EQ(pair.Read(chunk.size()), chunk);
        QCoreApplication::processEvents();
        comm.ClosePort(); // while the read thread collects the bytes sent to it
    }
    // Delivers what the last cycle posted; a hang-up wrongly reported by that close would
    // otherwise escape the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(SerialThreads(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(probe.hangups, 0);
}
