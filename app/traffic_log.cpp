#include "app/traffic_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// Written at least this often.
constexpr auto kFlushPeriod = std::chrono::seconds(1);
// Written at once past this much, and lines are left out past kMostPending:
// a disk that does not keep up never holds the window or fills its memory.
constexpr std::size_t kFlushBytes = 1024 * 1024;
constexpr std::size_t kMostPending = 64 * 1024 * 1024;

QString Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The event that carries a failed write to the main thread.
QEvent::Type FailedKind()
{
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

} // namespace

TrafficLog::TrafficLog(const QString& path)
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw std::runtime_error(std::strerror(errno));
    writer_ = std::thread([this] { Run(); });
}

TrafficLog::~TrafficLog()
{
    Finish();
}

void TrafficLog::Finish()
{
    if (!writer_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    ::close(fd_);
}

void TrafficLog::Record(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes)
{
    if (failed_ || !writer_.joinable())
        return;
    std::string line = QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(Now(), direction == TrafficDirection::Received ? QLatin1String("RX")
                                                                                : QLatin1String("TX"),
                                channel, peer)
                           .arg(bytes.size())
                           .toStdString();
    if (!bytes.isEmpty()) {
        line += ' ';
        line += QByteArray::fromRawData(bytes.data(), bytes.size()).toHex(' ').toUpper().toStdString();
    }
    line += '\n';
    bool full = false;
    {
        const std::lock_guard lock(mutex_);
        if (pending_.size() + line.size() > kMostPending)
            ++dropped_;
        else
            pending_ += line;
        full = pending_.size() >= kFlushBytes;
    }
    if (full)
        wake_.notify_one();
}

void TrafficLog::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, kFlushPeriod, [this] { return stopping_ || pending_.size() >= kFlushBytes; });
        std::string lines;
        lines.swap(pending_);
        if (dropped_ > 0)
            lines += QStringLiteral("%1 %2 lines left out: the disk did not keep up\n")
                         .arg(Now())
                         .arg(std::exchange(dropped_, 0))
                         .toStdString();
        const bool last = stopping_;
        lock.unlock();
        if (!failed_ && !lines.empty() && !Write(lines))
            Fail(errno);
        if (last)
            return;
        lock.lock();
    }
}

bool TrafficLog::Write(const std::string& lines)
{
    for (std::size_t at = 0; at < lines.size();) {
        const ssize_t n = ::write(fd_, lines.data() + at, lines.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        at += std::size_t(n);
    }
    // A removed file would take every later line without a word.
    struct stat file{};
    if (::fstat(fd_, &file) == 0 && file.st_nlink == 0) {
        errno = ENOENT;
        return false;
    }
    return true;
}

void TrafficLog::Fail(int error)
{
    failed_ = true;
    // The reason and the event that tells the main thread of it are both made
    // under the mutex that event() takes first, so the hand-over is one that
    // ThreadSanitizer sees too (Qt's own event queue it does not).
    const std::lock_guard lock(mutex_);
    failure_ = QString::fromLocal8Bit(std::strerror(error));
    QCoreApplication::postEvent(this, new QEvent(FailedKind()));
}

bool TrafficLog::event(QEvent* event)
{
    QString reason;
    {
        const std::lock_guard lock(mutex_);
        if (event->type() != FailedKind())
            return QObject::event(event);
        reason = failure_;
    }
    if (OnFailed)
        OnFailed(reason);
    return true;
}
