/*
 * Drives plain TCP sockets by hand against a server that may live on the test's own thread.
 * Connecting needs no help from that server, since the system completes the handshake for a
 * listening socket, but reading does: the read loop alternates short polls with turns of Qt's
 * event loop so that the server can send. Each peer owns one descriptor, and closing sets it to
 * -1, so a later close or the destructor does nothing more.
 */
#include "tests/network/loopback_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kTimeLimitMs = 20000;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

RawPeer::RawPeer(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in address = Loopback(port);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::vector<std::unique_ptr<RawPeer>> RawPeer::ConnectTogether(uint16_t port, int count)
{
    std::vector<std::unique_ptr<RawPeer>> peers;
    std::vector<pollfd> waiting;
    const sockaddr_in address = Loopback(port);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<RawPeer> peer(new RawPeer);
        peer->fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int result = ::connect(peer->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // A non-blocking connect normally answers EINPROGRESS; the socket turns writable once the
        // attempt has ended.
        if (result == 0 || errno == EINPROGRESS)
            waiting.push_back({peer->fd_, POLLOUT, 0});
        peers.push_back(std::move(peer));
    }
    const QDeadlineTimer deadline(kTimeLimitMs);
    // The peers share one deadline, and a poll cut short by a signal is repeated with the time
    // that is left.
    for (pollfd& p : waiting)
        while (p.revents == 0 && ::poll(&p, 1, int(deadline.remainingTime())) < 0 && errno == EINTR) {
        }
    for (auto& peer : peers) {
        // Starts nonzero so that a failed getsockopt does not count as connected.
        int error = -1;
        socklen_t size = sizeof error;
        ::getsockopt(peer->fd_, SOL_SOCKET, SO_ERROR, &error, &size);
        // Clearing the flags makes the socket blocking again, like one from the public
        // constructor.
        peer->connected_ = error == 0 && ::fcntl(peer->fd_, F_SETFL, 0) == 0;
    }
    return peers;
}

RawPeer::~RawPeer() { Close(); }

void RawPeer::Send(const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // May take only part of the bytes; MSG_NOSIGNAL turns a write to a closed connection into
        // an error return instead of a SIGPIPE that would end the test.
        const ssize_t n = ::send(fd_, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

QByteArray RawPeer::Read(qsizetype count)
{
    bool closed = false;
    return ReadUntil(count, &closed);
}

QByteArray RawPeer::ReadUntilClosed(bool* closed) { return ReadUntil(-1, closed); }

QByteArray RawPeer::ReadUntil(qsizetype count, bool* closed)
{
    QByteArray bytes;
    *closed = false;
    const QDeadlineTimer deadline(kTimeLimitMs);
    char buffer[65536];
    while ((count < 0 || bytes.size() < count) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        // Takes whatever has come, up to the buffer size, so the result can be longer than count:
        // Read(1) with three bytes waiting returns all three.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            *closed = true;
            break;
        }
        bytes.append(buffer, n);
    }
    return bytes;
}

void RawPeer::Reset()
{
    // Linger on with a zero time makes close() drop unsent data and send a reset.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    Close();
}

void RawPeer::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool IPv6LoopbackUsable()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

uint16_t UnusedPort()
{
    // Binding to port 0 lets the system pick a free port, which getsockname reads back; the socket
    // is closed before returning so that the caller finds the port free.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // Port 0, which nothing listens on, when the system gave none.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}
