#pragma once
// When the TCP client tries again: after a dropped or refused connection it
// waits 1, 2, 4 ... seconds, at most 30, before each new try, until the
// operator gives up; a connection that succeeds starts the waits over.
#include <QObject>
#include <QTimer>

#include <functional>

// The wait in seconds before retry `attempt` (1 for the first): 1, 2, 4 ...,
// doubling, at most 30.
int ReconnectDelaySeconds(int attempt);

class ReconnectSchedule : public QObject {
public:
    explicit ReconnectSchedule(QObject* parent = nullptr);

    // Whether losses are retried at all; turning it off drops a waiting try.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    // The operator asked for a connection: losses from now on are retried.
    void Begin();
    // The operator gave up (the toggle, a mode change, closing): nothing more
    // is tried until the next Begin.
    void Stop();
    // The connection is up: the next loss waits the shortest time again.
    void Connected();
    // The connection dropped or a try failed. When enabled and begun, the
    // next try is set up and true returned; a loss reported again while a try
    // waits changes nothing and gives false.
    bool Lost();

    // Whether connections lost since the last one succeeded are being retried.
    bool Retrying() const { return begun_ && attempt_ > 0; }
    // Whether a try waits for its time.
    bool Waiting() const { return timer_.isActive(); }
    // The retry waiting or under way (1 for the first), and its wait.
    int Attempt() const { return attempt_; }
    int DelaySeconds() const { return ReconnectDelaySeconds(attempt_); }

    // The wait is over: the owner starts the try.
    std::function<void(int attempt)> OnTry;

private:
    QTimer timer_;
    bool enabled_ = false;
    bool begun_ = false;
    int attempt_ = 0; // retries since the last connection or Begin
};
