#pragma once
// Every batch a session sends or receives passes here once, whoever sent it
// (the send box, 定时发送, a file, the broadcast): it is counted, written to the
// traffic log when there is one, then shown to each listener in the order they
// were added (the window's boxes and counters, the displays table).
#include <QByteArrayView>
#include <QStringView>

#include <functional>
#include <cstddef>
#include <deque>

#include "session/byte_counters.h"
#include "session/traffic_log.h"

struct TrafficBatch {
    TrafficDirection direction;
    QStringView channel; // one of TrafficChannel's
    QStringView peer;    // "host:port", or the serial port's name
    QByteArrayView bytes;
};

class TrafficTap {
public:
    using Listener = std::function<void(const TrafficBatch& batch)>;

    void Pass(const TrafficBatch& batch);
    // A listener hears every batch from now on, until it is forgotten; it may
    // be forgotten, and others added, while a batch passes.
    std::size_t Listen(Listener listener);
    void Forget(std::size_t listener);
    // From now on every batch goes to `log` too; it must outlive the sessions.
    void SetLog(TrafficLog* log) { log_ = log; }
    TrafficLog* Log() const { return log_; }

    ByteCounters Counters; // since the start or the last reset

private:
    TrafficLog* log_ = nullptr;
    std::deque<Listener> listeners_; // a forgotten one stays, empty
};
