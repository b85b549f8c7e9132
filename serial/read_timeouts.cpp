/*
 * Works out how long the read thread may still wait from the time-outs and the time already
 * elapsed, and keeps the shared time-outs under a mutex, so that Get returns three values from the
 * same Set.
 */
#include "serial/read_timeouts.h"

#include <algorithm>

std::int64_t ReadWaitMs(const ReadTimeouts& t, std::size_t received, std::int64_t sinceStartMs,
                        std::int64_t sinceLastByteMs)
{
    constexpr std::uint32_t kMax = UINT32_MAX;
    if (t.interval == kMax && t.multiplier == 0 && t.constant == 0)
        return 0;
    if (t.interval == kMax && t.multiplier == kMax && t.constant > 0 && t.constant < kMax)
        return received > 0 ? 0 : std::max<std::int64_t>(0, t.constant - sinceStartMs);

    std::int64_t wait = -1;
    if (t.multiplier != 0 || t.constant != 0) {
        // Multiplied in 64 bits, since a large multiplier would overflow 32: multiplier 10 and
        // constant 500 give 20980 ms.
        const std::int64_t total = std::int64_t{t.multiplier} * kReadSize + t.constant;
        wait = std::max<std::int64_t>(0, total - sinceStartMs);
    }
    if (t.interval != 0 && received > 0) {
        const std::int64_t interval = std::max<std::int64_t>(0, t.interval - sinceLastByteMs);
        // A wait of -1 means no total limit, which min would take for the shorter one.
        wait = wait < 0 ? interval : std::min(wait, interval);
    }
    return wait;
}

void SharedReadTimeouts::Set(const ReadTimeouts& timeouts)
{
    const std::lock_guard lock(mutex_);
    timeouts_ = timeouts;
}

ReadTimeouts SharedReadTimeouts::Get() const
{
    const std::lock_guard lock(mutex_);
    return timeouts_;
}
