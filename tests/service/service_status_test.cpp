// What the broadcast without a window tells systemd after each cycle, and the
// summary it logs, received on a datagram socket of the test's own that
// stands in for systemd's notification socket.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "service/service_status.h"
#include "tests/common/saved_variable.h"

namespace {

TEST(ServiceServiceStatus, EachCycleTellsSystemdTheFigureTheDisplaysAndTheLastGoodCount)
{
    const SavedVariable notifySocket("NOTIFY_SOCKET");
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("notify")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    qputenv("NOTIFY_SOCKET", path);
    const auto received = [fd] {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n < 0 ? QByteArray() : QByteArray(buffer, n);
    };

    ServiceStatus status;
    status.CountFailed(0);
    EXPECT_EQ(received(), "STATUS=count failed, 0 displays, no count yet");
    status.Counted(732, 768, 12, QDateTime(QDate(2026, 12, 16), QTime(14, 3, 11)));
    EXPECT_EQ(received(), "STATUS=free 768, 12 displays, last count 14:03:11");
    status.CountFailed(11);
    EXPECT_EQ(received(), "STATUS=count failed, 11 displays, last count 14:03:11");
    ::close(fd);

    EXPECT_EQ(status.TakeSummary(), "last 10 minutes: 3 cycles, 2 failed counts, 11 displays, last count 14:03:11");
    EXPECT_EQ(status.TakeSummary(), "last 10 minutes: 0 cycles, 0 failed counts, 11 displays, last count 14:03:11");
    // The metrics' totals run on past the summaries.
    const ServiceStatus::Totals& totals = status.SinceStart();
    EXPECT_EQ(totals.cycles, 3);
    EXPECT_EQ(totals.failures, 2);
    EXPECT_EQ(totals.occupied, 732);
    EXPECT_EQ(totals.free, 768);
    EXPECT_EQ(totals.lastCount, QDateTime(QDate(2026, 12, 16), QTime(14, 3, 11)));
}

} // namespace
