#include "serial/read_thread.h"

#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

namespace {

// How often the line counts are sampled while the device keeps them. (TIOCMIWAIT
// would block the thread where the stop signal cannot reach it.)
constexpr int kLineSamplePeriodMs = 20;

using Clock = std::chrono::steady_clock;

std::int64_t Ms(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

} // namespace

// Linux lets only privileged processes raise a thread's priority: both serial
// threads run at normal priority.
ReadThread::ReadThread(int port, const StopSignal& stop, std::shared_ptr<PostChannel> channel,
                       const SharedReadTimeouts& timeouts, const std::atomic<bool>& dropNulls,
                       std::unique_ptr<LineEvents> lineEvents)
    : port_(port), stop_(stop), channel_(std::move(channel)), timeouts_(timeouts), dropNulls_(dropNulls),
      lineEvents_(std::move(lineEvents)), thread_([this] { Run(); })
{
    // Named here, not in the thread, so that the name is there once OpenPort returns.
    pthread_setname_np(thread_.native_handle(), "comm-read");
}

ReadThread::~ReadThread()
{
    thread_.join();
}

void ReadThread::Run()
{
    const SampleResult first = lineEvents_->Sample(counts_);
    watchLines_ = first == SampleResult::Counts;
    if (first == SampleResult::Failed)
        channel_->PostHangup();
    else
        ReadUntilEnd();
    tcflush(port_, TCIFLUSH);
}

void ReadThread::ReadUntilEnd()
{
    for (;;) {
        if (!WaitForRoom())
            return;
        const auto [count, end] = Read();
        if (end == End::Stop)
            return;
        if (count > 0 && !Deliver(count))
            return;
        if (end == End::Hangup)
            channel_->PostHangup();
        // A read that the time-outs end empty ends the thread without a notification.
        if (end != End::None || count == 0)
            return;
    }
}

// Waits while kWaitingBytesBound received bytes wait for the main thread: the
// device's buffer fills meanwhile and its flow control holds the sender back.
// False when the stop signal ends the wait.
bool ReadThread::WaitForRoom()
{
    pollfd fds[2] = {{stop_.Fd(), POLLIN, 0}, {channel_->RoomFd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {}
    return fds[0].revents == 0;
}

// One read of up to kReadSize bytes, ended by the time-outs, a full buffer, the
// stop signal or a failure.
ReadThread::ReadResult ReadThread::Read()
{
    const ReadTimeouts timeouts = timeouts_.Get();
    const auto start = Clock::now();
    auto lastByte = start;
    std::size_t count = 0;
    for (;;) {
        const auto now = Clock::now();
        const std::int64_t wait = ReadWaitMs(timeouts, count, Ms(now - start), Ms(now - lastByte));
        pollfd fds[2] = {{stop_.Fd(), POLLIN, 0}, {port_, POLLIN, 0}};
        if (poll(fds, 2, PollTimeout(wait)) < 0) {
            if (errno == EINTR)
                continue;
            return {count, End::Hangup};
        }
        // The stop wins over anything that arrived at the same moment.
        if (fds[0].revents != 0)
            return {count, End::Stop};
        if (fds[1].revents & POLLNVAL)
            return {count, End::Silent};
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(port_, buffer_ + count, kReadSize - count);
            if (n > 0) {
                std::uint8_t* const fresh = buffer_ + count;
                const std::uint8_t* const kept = dropNulls_ ? std::remove(fresh, fresh + n, 0) : fresh + n;
                if (kept != fresh) {
                    count += static_cast<std::size_t>(kept - fresh);
                    lastByte = Clock::now();
                }
                if (count == kReadSize)
                    return {count, End::None};
            } else if (n < 0 && errno == EBADF) {
                return {count, End::Silent};
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                return {count, End::Hangup}; // the device hung up, or its read failed
            }
        }
        if (watchLines_)
            if (const End end = CheckLines(); end != End::None)
                return {count, end};
        if (wait == 0)
            return {count, End::None};
    }
}

int ReadThread::PollTimeout(std::int64_t waitMs) const
{
    // While the device keeps line counts, the thread wakes to sample them.
    std::int64_t timeout = waitMs;
    if (watchLines_ && (timeout < 0 || timeout > kLineSamplePeriodMs))
        timeout = kLineSamplePeriodMs;
    return static_cast<int>(std::min<std::int64_t>(timeout, INT_MAX));
}

// Posts what grew since the last sample: line errors first, then modem events.
ReadThread::End ReadThread::CheckLines()
{
    LineCounts now;
    if (lineEvents_->Sample(now) != SampleResult::Counts)
        return End::Hangup;
    const LineChange change = CompareCounts(counts_, now);
    counts_ = now;
    if (change.errors != 0 && !channel_->Post({.number = ReceiveErrorNotification, .value = change.errors}))
        return End::Hangup;
    if (change.modem != 0 && !channel_->Post({.number = ModemStateNotification, .value = change.modem}))
        return End::Hangup;
    return End::None;
}

// Hands an owned copy of the bytes read, followed by a zero byte, to the main thread.
bool ReadThread::Deliver(std::size_t count)
{
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[count + 1]());
    if (block)
        std::memcpy(block.get(), buffer_, count);
    if (!block || !channel_->Post({.number = ReceivedDataNotification,
                                   .word = static_cast<std::uint32_t>(count),
                                   .block = std::move(block)})) {
        channel_->PostHangup();
        return false;
    }
    return true;
}
