/*
 * Sends systemd the ready message and, when it watches this process, repeated keep-alives from an
 * event-loop timer.
 */
#include "service/systemd_notify.h"

#include <QTimer>

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

void NotifyReady()
{
    // The environment stays set: the watchdog's messages use it afterwards.
    sd_notify(0, "READY=1");
}

void StartWatchdog(QObject* owner, WatchdogStuck stuck)
{
    std::uint64_t intervalUsec = 0;
    if (sd_watchdog_enabled(0, &intervalUsec) <= 0)
        return;
    using namespace std::chrono;
    const auto interval = duration_cast<milliseconds>(microseconds(intervalUsec));
    auto* timer = new QTimer(owner);
    // A watchdog of 30,000,000 µs is 30000 ms, so the timer fires every 15000 ms; half of 1 ms
    // would round to 0, hence the floor.
    timer->setInterval(std::max(interval / 2, milliseconds(1)));
    QObject::connect(timer, &QTimer::timeout, timer, [interval, stuck = std::move(stuck)] {
        if (!stuck || !stuck(interval))
            sd_notify(0, "WATCHDOG=1");
    });
    timer->start();
}
