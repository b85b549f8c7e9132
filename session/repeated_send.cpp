#include "session/repeated_send.h"

#include <algorithm>
#include <exception>
#include <utility>

RepeatedSend::RepeatedSend(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RepeatedSend::Tick);
}

void RepeatedSend::Start(int intervalMs)
{
    intervalMs_ = std::clamp(intervalMs, kShortestMs, kLongestMs);
    sent_ = 0;
    running_ = true;
    started_.start();
    timer_.start(0);
}

void RepeatedSend::Stop(const QString& reason)
{
    if (!std::exchange(running_, false))
        return;
    timer_.stop();
    if (OnStopped)
        OnStopped(reason);
}

void RepeatedSend::Tick()
{
    QString failure;
    try {
        failure = Send();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    ++sent_;
    if (!failure.isEmpty())
        Stop(failure);
    else if (running_) // the send may have stopped it (a connection that dropped)
        ScheduleNext();
}

// The next send is due sent_ intervals after the start; one that is already
// late goes at once, and the ones it missed are skipped.
// The wait is rounded down to whole milliseconds, so no part of one is
// carried on to the next send.
void RepeatedSend::ScheduleNext()
{
    constexpr qint64 kNsPerMs = 1'000'000;
    const qint64 now = started_.nsecsElapsed();
    sent_ = std::max(sent_, now / kNsPerMs / intervalMs_);
    timer_.start(std::chrono::milliseconds(std::max<qint64>(0, (sent_ * intervalMs_ * kNsPerMs - now) / kNsPerMs)));
}
