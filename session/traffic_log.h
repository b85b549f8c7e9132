#pragma once
// The traffic log: one line per batch of bytes sent or received, on any
// channel, appended to a file. The window never waits on the disk: lines
// gather in memory and a thread of the log's own writes them, at least once a
// second and at the end.
//
// The file has a size limit: a line that would take it past the limit goes to
// a new file, and the full one is kept as FILE.1 (replacing an older one), so
// at most two files of the limit are kept. A line longer than the limit goes
// whole into a file of its own.
//
// A line: time stamp (ISO 8601, milliseconds, offset from UTC), RX or TX, the
// channel, the peer, the byte count, the bytes in hex form:
//   2026-12-16T08:00:00.123+08:00 RX tcp-client 127.0.0.1:7799 3 41 42 0D
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"

enum class TrafficDirection { Received, Sent };

// The channels a line names.
namespace TrafficChannel {
inline constexpr QStringView kSerial = u"serial";
inline constexpr QStringView kClient = u"tcp-client";
inline constexpr QStringView kServer = u"tcp-server";
inline constexpr QStringView kUdp = u"udp";
inline constexpr QStringView kBroadcast = u"broadcast";
} // namespace TrafficChannel

// How lines wait in memory for the writer: written at least once a period, at
// once past flushBytes, and left out past mostPending, so that a disk that
// does not keep up never holds the window or fills its memory. Lines left out
// are counted in a line of their own: "<time> N lines left out: the disk did
// not keep up".
struct TrafficLogBuffer {
    std::chrono::milliseconds period{1000};
    std::size_t flushBytes = std::size_t{1024} * 1024;
    std::size_t mostPending = std::size_t{64} * 1024 * 1024;
};

class TrafficLog : public QObject {
public:
    static constexpr std::uint64_t kDefaultSizeLimit = std::uint64_t{100} * 1024 * 1024;

    // Opens `path` for appending, creating it, without waiting: anything but
    // a regular file (a FIFO, a device) is refused. Raises std::runtime_error
    // with the reason. `sizeLimit` is in bytes.
    explicit TrafficLog(const QString& path, std::uint64_t sizeLimit = kDefaultSizeLimit,
                        const TrafficLogBuffer& buffer = {});
    // Finishes, as Finish() does.
    ~TrafficLog() override;
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Writes what is left and closes the file, however long the last write
    // takes; later records are dropped.
    void Finish();
    // The same, waiting at most `wait` for the writing to end. False
    // when it did not end by then (a file system that no longer answers): the
    // writer is still in its write, and the destructor would wait for it, so
    // the process should end without its destructors (std::_Exit).
    bool Finish(std::chrono::milliseconds wait);

    // Main thread. The lines recorded so far go to the file that is open;
    // later ones go to a file opened anew under the log's name (after an
    // outside rotation moved the file away). A file that cannot be opened
    // fails the log as a failed write does.
    void Reopen();

    // Main thread. Nothing once writing has failed.
    void Record(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes);

    // Runs once, on the main thread, when a write fails (the disk is full, the
    // file was removed, a new file cannot be opened) with the reason; nothing
    // is written after it.
    std::function<void(const QString& reason)> OnFailed;

protected:
    // Qt's own events (a deferred delete among them, whose destructor waits
    // for the writer) go by QObject::event alone; only events of the log's
    // own kinds come here, where the mutex is taken.
    void customEvent(QEvent* event) override;

private:
    void Close(); // waits for the writer thread to end

    // The writer thread's own. Write, Rotate and OpenAgain give the reason
    // they failed, or an empty text.
    void Run();
    void Put(std::string_view lines, std::optional<std::size_t> reopenAt);
    std::string Write(std::string_view lines);
    std::string Rotate();
    std::string OpenAgain();
    void Fail(const QString& reason);

    const std::string path_; // in the file system's encoding
    const std::uint64_t sizeLimit_;
    const TrafficLogBuffer buffer_;
    UniqueFd fd_;            // the writer thread's, and the constructor's and Finish's around it
    std::uint64_t size_ = 0; // of the open file, as fd_

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::string pending_;      // lines not written yet
    std::uint64_t dropped_ = 0; // lines left out while pending_ was at buffer_.mostPending
    std::optional<std::size_t> reopenAt_; // where in pending_ the file is to be opened anew
    bool stopping_ = false;
    bool done_ = false;         // the writer thread has written its last
    QString failure_;           // the reason of the failed write
    std::atomic<bool> failed_{false};
    std::thread writer_; // last: starts once everything above is set
};
