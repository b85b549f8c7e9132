/*
 * Counts losses and arms a single-shot timer whose wait grows with the count; its expiry calls
 * OnTry, and the owner answers with Connected or another Lost.
 */
#include "network/reconnect_schedule.h"

#include <algorithm>

namespace {

constexpr int kLongestWaitSeconds = 30;

} // namespace

int ReconnectDelaySeconds(int attempt)
{
    // 2^5 is past the longest wait already; a larger shift would overflow.
    return attempt < 1 ? 0 : std::min(1 << std::min(attempt - 1, 5), kLongestWaitSeconds);
}

ReconnectSchedule::ReconnectSchedule(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTry)
            OnTry(attempt_);
    });
}

void ReconnectSchedule::SetEnabled(bool on)
{
    enabled_ = on;
    if (!on) {
        // begun_ stays set, so losses are retried again after re-enabling, without another Begin.
        timer_.stop();
        attempt_ = 0;
    }
}

void ReconnectSchedule::Begin()
{
    Stop();
    begun_ = true;
}

void ReconnectSchedule::Stop()
{
    timer_.stop();
    begun_ = false;
    attempt_ = 0;
}

void ReconnectSchedule::Connected()
{
    timer_.stop();
    attempt_ = 0;
}

bool ReconnectSchedule::Lost()
{
    if (!enabled_ || !begun_ || timer_.isActive())
        return false;
    // Counted first, as DelaySeconds reads attempt_: the first loss waits 1000 ms, the sixth
    // 30000.
    ++attempt_;
    timer_.start(DelaySeconds() * 1000);
    return true;
}
