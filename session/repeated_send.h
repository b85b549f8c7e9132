#pragma once
// 定时发送: sends again and again at a fixed interval until stopped. The
// interval is kept from the start, not from each send, so the sends do not
// drift: the n-th goes out n intervals after the start, however long each one
// took (a send that overran is followed by the next at once, never by two).
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class RepeatedSend : public QObject {
public:
    // The interval's bounds in milliseconds.
    static constexpr int kShortestMs = 10;
    static constexpr int kLongestMs = 86'400'000;

    explicit RepeatedSend(QObject* parent);

    // One send; returns why it failed, or an empty text when it went out. A
    // send that throws fails with the exception's message.
    std::function<QString()> Send;
    // After a stop, with the reason given to Stop or the failed send's.
    std::function<void(const QString& reason)> OnStopped;

    bool Running() const { return running_; }
    // Sends once now, then every `intervalMs` (clamped to the bounds); starts
    // again when running.
    void Start(int intervalMs);
    // Nothing happens when not running.
    void Stop(const QString& reason);

private:
    void Tick();
    void ScheduleNext();

    QTimer timer_;
    QElapsedTimer started_;
    qint64 intervalMs_ = 0;
    qint64 sent_ = 0; // sends since the start
    bool running_ = false;
};
