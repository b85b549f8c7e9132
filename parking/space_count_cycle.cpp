/*
 * Counts timer ticks down to a send step, then keeps the timer stopped until RunEnded or Switch.
 */
#include "parking/space_count_cycle.h"

SpaceCountCycle::SpaceCountCycle() { timer_.setInterval(1000); }

void SpaceCountCycle::Tick()
{
    if (ticks_ == 10) {
        ticks_ = 0;
        timer_.stop();
        // Set before the callback, since a run without a total calls RunEnded inside it.
        held_ = true;
        if (OnSendStep)
            OnSendStep();
        return;
    }
    ++ticks_;
    if (OnCountdown)
        OnCountdown(10 - ticks_);
}

void SpaceCountCycle::RunEnded()
{
    if (!held_)
        return;
    held_ = false;
    timer_.start();
}

void SpaceCountCycle::Switch(bool on)
{
    held_ = false;
    if (!on)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}
