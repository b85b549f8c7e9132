/*
 * Sends queued blocks to the port from a thread of its own. Append puts a block in the queue under
 * the mutex and then bumps an eventfd; Run takes the blocks in order, writes each in full, and
 * sleeps on that eventfd and the stop signal while the queue is empty. Once the queue has run dry
 * it posts a single notification. A stop, a failed write or a refused post leads to Finish, after
 * which Append returns false.
 */
#include "serial/write_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

static UniqueFd CreateQueueSignal()
{
    UniqueFd fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

WriteThread::WriteThread(int port, const StopSignal& stop, std::shared_ptr<PostChannel> channel,
                         std::atomic<bool>& sendQueueEmpty)
    : port_(port), stop_(stop), channel_(std::move(channel)), sendQueueEmpty_(sendQueueEmpty),
      queueSignal_(CreateQueueSignal())
{
    thread_ = std::thread([this] { Run(); });
    pthread_setname_np(thread_.native_handle(), "comm-write");
}

WriteThread::~WriteThread()
{
    thread_.join();
}

bool WriteThread::Append(std::unique_ptr<std::uint8_t[]> block, std::size_t count)
{
    {
        const std::lock_guard lock(mutex_);
        if (!accepting_)
            return false;
        sendQueueEmpty_ = false;
        // Counted before the lock is released: the thread cannot take the request, and subtract
        // its size, before it was added, which would wrap the unsigned count.
        pending_ += count;
        queue_.push_back({std::move(block), count});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(queueSignal_.Get(), &one, sizeof one);
    return true;
}

void WriteThread::Run()
{
    // True from the start, so a thread that finds no request at first reports the empty queue too.
    bool notifyWhenEmpty = true;
    for (;;) {
        const std::optional<Request> request = Take();
        if (!request) {
            if (notifyWhenEmpty) {
                if (!channel_->Post({.number = SendQueueEmptyNotification})) {
                    channel_->PostHangup();
                    break;
                }
                // A wake-up can find nothing to take, when its request was taken before its signal
                // was read; this keeps that from posting again.
                notifyWhenEmpty = false;
            }
            if (!WaitForRequest())
                break;
            continue;
        }
        // A stop discards the request just taken.
        if (stop_.Raised() || !Write(*request))
            break;
        // Subtracted only after the whole request: a 1000-byte block half written still counts as
        // 1000.
        pending_ -= request->count;
        notifyWhenEmpty = true;
    }
    Finish();
}

// The next request, or none; an empty queue sets the send-queue-empty flag.
std::optional<WriteThread::Request> WriteThread::Take()
{
    const std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        sendQueueEmpty_ = true;
        return std::nullopt;
    }
    Request request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

// Sleeps until a request is appended (true) or the stop signal is raised (false).
bool WriteThread::WaitForRequest()
{
    for (;;) {
        pollfd fds[2] = {{stop_.Fd(), POLLIN, 0}, {queueSignal_.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            channel_->PostHangup();
            return false;
        }
        if (fds[0].revents != 0)
            return false;
        std::uint64_t appended;
        // The read resets the counter, so three appends may give one wake-up; Run then takes all
        // three before it waits again. An append just before the poll leaves the counter set, so
        // it is not missed.
        [[maybe_unused]] const auto taken = ::read(queueSignal_.Get(), &appended, sizeof appended);
        return true;
    }
}

// Writes every byte of the request, continuing partial writes. False ends the thread.
bool WriteThread::Write(const Request& request)
{
    std::size_t offset = 0;
    while (offset < request.count) {
        const ssize_t n = ::write(port_, request.block.get() + offset, request.count - offset);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        // A descriptor no longer open ends the thread without a hangup notification, as POLLNVAL
        // does below.
        if (n < 0 && errno == EBADF)
            return false;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            channel_->PostHangup();
            return false;
        }
        // The device takes nothing more for now: wait until it does, or for the stop.
        pollfd fds[2] = {{stop_.Fd(), POLLIN, 0}, {port_, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            channel_->PostHangup();
            return false;
        }
        if (fds[0].revents != 0 || (fds[1].revents & POLLNVAL))
            return false;
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            channel_->PostHangup();
            return false;
        }
    }
    return true;
}

// Drops what is still queued or being written and refuses further requests.
void WriteThread::Finish()
{
    tcflush(port_, TCOFLUSH);
    // Under the lock an Append either comes first and has its block cleared here, or comes later
    // and is refused.
    const std::lock_guard lock(mutex_);
    accepting_ = false;
    queue_.clear();
    pending_ = 0;
    sendQueueEmpty_ = true;
}
