#pragma once
// The traffic log: one line per batch of bytes sent or received, on any
// channel, appended to a file. The window never waits on the disk: lines
// gather in memory and a thread of the log's own writes them, at least once a
// second and at the end.
//
// A line: time stamp (ISO 8601, milliseconds, offset from UTC), RX or TX, the
// channel, the peer, the byte count, the bytes in hex form:
//   2026-12-16T08:00:00.123+08:00 RX tcp-client 127.0.0.1:7799 3 41 42 0D
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

enum class TrafficDirection { Received, Sent };

// The channels a line names.
namespace TrafficChannel {
inline constexpr QStringView kSerial = u"serial";
inline constexpr QStringView kClient = u"tcp-client";
inline constexpr QStringView kServer = u"tcp-server";
inline constexpr QStringView kUdp = u"udp";
inline constexpr QStringView kBroadcast = u"broadcast";
} // namespace TrafficChannel

class TrafficLog : public QObject {
public:
    // Opens `path` for appending, creating it. Raises std::runtime_error with
    // the system's reason.
    explicit TrafficLog(const QString& path);
    // Writes what is left, then closes the file.
    ~TrafficLog() override;
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Writes what is left and closes the file, as the end does; later records
    // are dropped. For a process about to end without its destructors.
    void Finish();

    // Main thread. Nothing once writing has failed.
    void Record(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes);

    // Runs once, on the main thread, when a write fails (the disk is full, the
    // file was removed) with the system's reason; nothing is written after it.
    std::function<void(const QString& reason)> OnFailed;

protected:
    bool event(QEvent* event) override;

private:
    void Run();
    bool Write(const std::string& lines);
    void Fail(int error);

    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;      // lines not written yet
    std::uint64_t dropped_ = 0; // lines left out while pending_ was full
    bool stopping_ = false;
    QString failure_;           // the reason of the failed write
    std::atomic<bool> failed_{false};
    std::thread writer_; // last: starts once everything above is set
};
