#include "session/traffic_log.h"

#include <QCoreApplication>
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

#include "codec/time_stamp.h"

namespace {

// The event that carries a failed write to the main thread.
QEvent::Type FailedKind()
{
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

constexpr char kNotRegular[] = "not a regular file";

struct Opened {
    UniqueFd fd;
    std::uint64_t size = 0;
    std::string problem; // when fd owns nothing
};

// Opens `path` for appending, creating it. O_NONBLOCK: a FIFO without a
// reader would hold open() for ever (it answers ENXIO instead, as a socket or
// a device without its driver does); for a regular file it changes nothing.
Opened OpenForAppending(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd)
        return {{}, 0, errno == ENXIO ? kNotRegular : std::strerror(errno)};
    struct stat file{};
    if (::fstat(fd.Get(), &file) != 0)
        return {{}, 0, std::strerror(errno)};
    if (!S_ISREG(file.st_mode))
        return {{}, 0, kNotRegular};
    return {std::move(fd), std::uint64_t(file.st_size), {}};
}

// Writes all of `bytes`; the system's reason when it cannot.
std::string WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::strerror(n == 0 ? EIO : errno);
        bytes.remove_prefix(std::size_t(n));
    }
    return {};
}

} // namespace

TrafficLog::TrafficLog(const QString& path, std::uint64_t sizeLimit, const TrafficLogBuffer& buffer)
    : path_(QFile::encodeName(path).toStdString()), sizeLimit_(sizeLimit), buffer_(buffer)
{
    Opened opened = OpenForAppending(path_);
    if (!opened.fd)
        throw std::runtime_error(opened.problem);
    fd_ = std::move(opened.fd);
    size_ = opened.size;
    // A thread that cannot start raises, and fd_ closes the file on the way out.
    writer_ = std::thread([this] { Run(); });
}

TrafficLog::~TrafficLog()
{
    Finish();
}

void TrafficLog::Finish()
{
    if (!Finish(std::chrono::milliseconds::zero()))
        Close();
}

bool TrafficLog::Finish(std::chrono::milliseconds wait)
{
    if (!writer_.joinable())
        return true;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
        if (!ended_.wait_for(lock, wait, [this] { return done_; }))
            return false;
    }
    Close();
    return true;
}

void TrafficLog::Close()
{
    writer_.join();
    fd_.Reset();
}

void TrafficLog::Reopen()
{
    {
        const std::lock_guard lock(mutex_);
        if (!reopenAt_)
            reopenAt_ = pending_.size();
    }
    wake_.notify_one();
}

void TrafficLog::Record(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes)
{
    if (failed_)
        return;
    std::string line = QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(LocalTimeStamp(), direction == TrafficDirection::Received ? QLatin1String("RX")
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
        if (stopping_)
            return;
        if (pending_.size() + line.size() > buffer_.mostPending)
            ++dropped_;
        else
            pending_ += line;
        full = pending_.size() >= buffer_.flushBytes;
    }
    if (full)
        wake_.notify_one();
}

void TrafficLog::Run()
{
    std::unique_lock lock(mutex_);
    for (bool last = false; !last;) {
        wake_.wait_for(lock, buffer_.period,
                       [this] { return stopping_ || reopenAt_ || pending_.size() >= buffer_.flushBytes; });
        std::string lines;
        lines.swap(pending_);
        const std::optional<std::size_t> reopenAt = std::exchange(reopenAt_, std::nullopt);
        if (dropped_ > 0)
            lines += QStringLiteral("%1 %2 lines left out: the disk did not keep up\n")
                         .arg(LocalTimeStamp())
                         .arg(std::exchange(dropped_, 0))
                         .toStdString();
        last = stopping_;
        lock.unlock();
        if (!failed_)
            Put(lines, reopenAt);
        lock.lock();
    }
    done_ = true;
    ended_.notify_all();
}

void TrafficLog::Put(std::string_view lines, std::optional<std::size_t> reopenAt)
{
    const std::size_t before = reopenAt.value_or(lines.size());
    std::string problem = Write(lines.substr(0, before));
    if (problem.empty() && reopenAt)
        problem = OpenAgain();
    if (problem.empty())
        problem = Write(lines.substr(before));
    if (!problem.empty())
        Fail(QString::fromLocal8Bit(problem));
}

std::string TrafficLog::Write(std::string_view lines)
{
    if (lines.empty())
        return {};
    do {
        // Whole lines only: those that fit, else a new file for the next one.
        // A line longer than the limit goes whole into a file of its own.
        const std::uint64_t room = size_ < sizeLimit_ ? sizeLimit_ - size_ : 0;
        std::size_t take = lines.size();
        if (take > room) {
            const std::size_t fits = room == 0 ? std::string_view::npos : lines.rfind('\n', std::size_t(room - 1));
            if (fits != std::string_view::npos) {
                take = fits + 1;
            } else if (size_ > 0) {
                if (std::string problem = Rotate(); !problem.empty())
                    return problem;
                continue;
            } else {
                const std::size_t end = lines.find('\n');
                take = end == std::string_view::npos ? lines.size() : end + 1;
            }
        }
        if (std::string problem = WriteAll(fd_.Get(), lines.substr(0, take)); !problem.empty())
            return problem;
        size_ += take;
        lines.remove_prefix(take);
    } while (!lines.empty());
    // A removed file would take every later line without a word.
    struct stat file{};
    if (::fstat(fd_.Get(), &file) == 0 && file.st_nlink == 0)
        return std::strerror(ENOENT);
    return {};
}

std::string TrafficLog::Rotate()
{
    // A file already moved away (an outside rotation whose reopen has not
    // come yet) leaves only the new file to open.
    if (::rename(path_.c_str(), (path_ + ".1").c_str()) != 0 && errno != ENOENT)
        return std::strerror(errno);
    return OpenAgain();
}

std::string TrafficLog::OpenAgain()
{
    Opened opened = OpenForAppending(path_);
    if (!opened.fd)
        return opened.problem;
    fd_ = std::move(opened.fd);
    size_ = opened.size;
    return {};
}

void TrafficLog::Fail(const QString& reason)
{
    failed_ = true;
    // The reason and the event that tells the main thread of it are both made
    // under the mutex that customEvent() takes first, so the hand-over is one that
    // ThreadSanitizer sees too (Qt's own event queue it does not).
    const std::lock_guard lock(mutex_);
    failure_ = reason;
    QCoreApplication::postEvent(this, new QEvent(FailedKind()));
}

void TrafficLog::customEvent(QEvent* event)
{
    QString reason;
    {
        const std::lock_guard lock(mutex_);
        if (event->type() != FailedKind())
            return;
        reason = failure_;
    }
    if (OnFailed)
        OnFailed(reason);
}
