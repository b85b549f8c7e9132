#pragma once
// Notifications that the serial threads hand to the main thread.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

enum NotificationNumber : std::uint32_t {
    ReceivedDataNotification = 1025,
    ReceiveErrorNotification = 1026,
    HangupRequest = 1027,
    ModemStateNotification = 1028,
    SendQueueEmptyNotification = 1029,
};

struct Notification {
    std::uint32_t number = 0;
    std::uint32_t word = 0;  // byte count of a received-data notification
    std::uint32_t value = 0; // line-error flags or modem event bits
    std::unique_ptr<std::uint8_t[]> block{}; // received bytes followed by one zero byte
};

// The worker threads' way to the Notifier. Posting never waits for the main
// thread, and it fails once the Notifier is gone.
class PostChannel {
public:
    explicit PostChannel(QObject* receiver);
    bool Post(Notification notification);
    // A hang-up request; a failure to post it is ignored.
    void PostHangup();
    // Called by the Notifier as it goes: every later post fails.
    void Close();
    // Called on the main thread before a posted notification is read: the
    // notification was built under this lock, and Qt's own hand-over of the event
    // happens inside Qt, where the thread sanitizer cannot see it.
    void Receive();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

// Lives on the main thread and runs `dispatch` there for each notification, in
// posting order. Notifications still queued when it is destroyed are dropped.
class Notifier : public QObject {
public:
    using Dispatch = std::function<void(const Notification&)>;
    explicit Notifier(Dispatch dispatch);
    ~Notifier() override;
    const std::shared_ptr<PostChannel>& Channel() const { return channel_; }

protected:
    bool event(QEvent* event) override;

private:
    Dispatch dispatch_;
    std::shared_ptr<PostChannel> channel_;
};
