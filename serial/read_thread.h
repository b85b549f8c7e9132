#pragma once
// The read thread of TComm: turns incoming bytes, line errors and modem-line
// changes into notifications for the main thread. It reads no more while
// kWaitingBytesBound received bytes wait there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "serial/line_events.h"
#include "serial/notifier.h"
#include "serial/read_timeouts.h"
#include "serial/stop_signal.h"

class ReadThread {
public:
    // Starts the thread; throws std::system_error when it cannot be created.
    // Everything given must outlive the object.
    // While `dropNulls` is set, received NUL bytes are dropped as if they had
    // never come.
    ReadThread(int port, const StopSignal& stop, std::shared_ptr<PostChannel> channel,
               const SharedReadTimeouts& timeouts, const std::atomic<bool>& dropNulls,
               std::unique_ptr<LineEvents> lineEvents);
    // Waits for the thread to end: raise the stop signal first.
    ~ReadThread();
    ReadThread(const ReadThread&) = delete;
    ReadThread& operator=(const ReadThread&) = delete;

private:
    enum class End { None, Stop, Hangup, Silent };
    struct ReadResult {
        std::size_t count;
        End end;
    };

    void Run();
    void ReadUntilEnd();
    bool WaitForRoom();
    ReadResult Read();
    int PollTimeout(std::int64_t waitMs) const;
    End CheckLines();
    bool Deliver(std::size_t count);

    const int port_;
    const StopSignal& stop_;
    const std::shared_ptr<PostChannel> channel_;
    const SharedReadTimeouts& timeouts_;
    const std::atomic<bool>& dropNulls_;
    const std::unique_ptr<LineEvents> lineEvents_;
    bool watchLines_ = false;
    LineCounts counts_;
    std::uint8_t buffer_[kReadSize];
    std::thread thread_; // last: starts once every field above is set
};
