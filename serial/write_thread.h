#pragma once
// The write thread of TComm: writes queued requests to the port, one after another.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/unique_fd.h"
#include "serial/notifier.h"
#include "serial/stop_signal.h"

class WriteThread {
public:
    // Starts the thread; throws std::system_error when it or its queue signal
    // cannot be created. Everything given must outlive the object.
    WriteThread(int port, const StopSignal& stop, std::shared_ptr<PostChannel> channel,
                std::atomic<bool>& sendQueueEmpty);
    // Waits for the thread to end: raise the stop signal first.
    ~WriteThread();
    WriteThread(const WriteThread&) = delete;
    WriteThread& operator=(const WriteThread&) = delete;

    // Queues `count` bytes of `block` without waiting; false once the thread has
    // ended. The send-queue-empty flag is cleared together with the append, so it
    // never reads empty while a request waits.
    bool Append(std::unique_ptr<std::uint8_t[]> block, std::size_t count);
    // Bytes appended and not yet written to the port, from any thread.
    std::size_t Pending() const { return pending_; }

private:
    struct Request {
        std::unique_ptr<std::uint8_t[]> block;
        std::size_t count;
    };

    void Run();
    std::optional<Request> Take();
    bool WaitForRequest();
    bool Write(const Request& request);
    void Finish();

    const int port_;
    const StopSignal& stop_;
    const std::shared_ptr<PostChannel> channel_;
    std::atomic<bool>& sendQueueEmpty_;
    std::mutex mutex_;
    std::deque<Request> queue_;
    bool accepting_ = true;
    std::atomic<std::size_t> pending_{0}; // grows with an append, shrinks as requests are written
    const UniqueFd queueSignal_; // eventfd: readable after an append
    std::thread thread_;     // last: starts once every field above is set
};
