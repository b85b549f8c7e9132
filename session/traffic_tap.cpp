/*
 * Hands each batch to the counters, the log and the listeners in turn, all before Pass() returns.
 */
#include "session/traffic_tap.h"

void TrafficTap::Pass(const TrafficBatch& batch)
{
    Counters.Add(batch.channel, batch.direction, static_cast<std::uint64_t>(batch.bytes.size()));
    if (log_)
        log_->Record(batch.direction, batch.channel, batch.peer, batch.bytes);
    // By index: a listener may add another while it runs.
    for (std::size_t i = 0; i < listeners_.size(); ++i)
        if (listeners_[i])
            listeners_[i](batch);
}

std::size_t TrafficTap::Listen(Listener listener)
{
    listeners_.push_back(std::move(listener));
    return listeners_.size() - 1;
}

// Emptied, not erased, so the indexes Listen() gave to the others stay right.
void TrafficTap::Forget(std::size_t listener) { listeners_[listener] = nullptr; }
