/*
 * Opens a raw pseudo-terminal whose master end the tests write to and read from. The master does
 * not block, so Write and Read wait in poll with a time limit.
 */
#include "tests/serial/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

PtyPair::PtyPair()
{
    termios raw{};
    cfmakeraw(&raw);
    char name[128];
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    name_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair()
{
    // Goes through CloseMaster because a test may have closed that end already.
    CloseMaster();
    ::close(slave_);
}

void PtyPair::Write(const QByteArray& bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + offset, bytes.size() - offset);
        if (n > 0) {
            offset += n;
            continue;
        }
        if (errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("write to the pseudo-terminal failed");
        // The 5 seconds apply to each wait, not to the whole write.
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, 5000) == 0)
            throw std::runtime_error("the pseudo-terminal takes no more bytes");
    }
}

QByteArray PtyPair::Read(qsizetype count, int timeout_ms)
{
    QByteArray bytes;
    char buffer[4096];
    while (bytes.size() < count) {
        pollfd p{master_, POLLIN, 0};
        // The limit starts again after each piece, and running out returns the bytes read so far,
        // so callers must check the size.
        if (poll(&p, 1, timeout_ms) <= 0)
            break;
        // No more than asked for: what follows stays for the next read.
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, std::size_t(count - bytes.size())));
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return bytes;
}

void PtyPair::CloseMaster()
{
    if (master_ >= 0)
        ::close(master_);
    // Makes a second call do nothing instead of closing a reused descriptor.
    master_ = -1;
}

// Runs through all byte values and repeats: index 255 holds 255, index 256 holds 0.
QByteArray Pattern(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i % 256);
    return bytes;
}
