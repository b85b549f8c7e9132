#pragma once
// The countdown of the space-count broadcast, on a timer of 1000 ms ticks: ten
// ticks count "9" down to "0", the eleventh is the send step. The send step
// switches the timer off for its run, and the timer goes on again once the
// runs have ended, so the next "9" comes a tick after the sends and a cycle
// lasts 11 ticks plus the run. The countdown belongs to this object.
#include <QTimer>

#include <functional>

class SpaceCountCycle {
public:
    SpaceCountCycle();

    QTimer* Timer() { return &timer_; }

    // The digit a display tick shows.
    std::function<void(int digit)> OnCountdown;
    // The send step: start a run, and call RunEnded once no run is left.
    std::function<void()> OnSendStep;

    void Tick();
    // The runs have ended: a timer held by a send step goes on again.
    void RunEnded();
    // The TCP server was started (on) or stopped (off): the timer follows,
    // whatever a send step held. A running timer keeps its rhythm.
    void Switch(bool on);

private:
    QTimer timer_;
    int ticks_ = 0; // ticks since the last send step: 0 to 10
    bool held_ = false;
};
