#include "session/traffic_tap.h"

void TrafficTap::Pass(const TrafficBatch& batch)
{
    Counters.Add(batch.channel, batch.direction, static_cast<std::uint64_t>(batch.bytes.size()));
    if (log_)
        log_->Record(batch.direction, batch.channel, batch.peer, batch.bytes);
    for (const Listener& listener : listeners_)
        listener(batch);
}
