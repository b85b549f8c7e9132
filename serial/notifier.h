#pragma once
// Notifications that the serial threads hand to the main thread.

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "base/unique_fd.h"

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

// The most bytes one received-data notification hands to the main thread: what
// the component's receive event can carry.
inline constexpr std::uint32_t kLargestDelivery = UINT16_MAX;

// Received bytes waiting for the main thread at which the read thread stops
// reading until the main thread has taken some (as Qt's serial port stops at its
// read buffer's size): the device's own buffer fills and its flow control holds
// the sender back, and a stalled window holds no more than this (and one read).
inline constexpr std::size_t kWaitingBytesBound = std::size_t{4} << 20;

// The worker threads' way to the Notifier: a queue that the main thread works
// through one turn of its event loop at a time. Posting never waits for the main
// thread, and it fails once the Notifier is gone.
class PostChannel {
public:
    // Throws std::system_error when the room signal cannot be created.
    explicit PostChannel(QObject* receiver);
    bool Post(Notification notification);
    // A hang-up request; a failure to post it is ignored.
    void PostHangup();
    // For poll on the read thread: readable while fewer than kWaitingBytesBound
    // received bytes wait for the main thread, and once the channel is closed.
    int RoomFd() const { return room_.Get(); }
    // Called by the Notifier as it goes: every later post fails.
    void Close();
    // Main thread: the notifications for this turn, in posting order. Received
    // data waiting side by side comes as one notification of at most
    // kLargestDelivery bytes, and a turn ends after one such; when more is
    // waiting, the next turn is already asked for.
    std::deque<Notification> TakeTurn();
    // Called on the main thread before a posted wake-up is read: it was made
    // under this lock, and Qt's own hand-over of the event happens inside Qt,
    // where the thread sanitizer cannot see it.
    void Receive();

private:
    void WakeReceiver();                  // with the lock held
    void CountWaiting(std::size_t bytes); // with the lock held

    std::mutex mutex_;
    QObject* receiver_;
    std::deque<Notification> queue_;
    bool wakePending_ = false;
    std::size_t waitingBytes_ = 0; // received bytes in queue_
    const UniqueFd room_;          // eventfd: readable while waitingBytes_ is below the bound
};

// Lives on the main thread and runs `dispatch` there for each notification, in
// posting order, while the event loop keeps turning between the pieces of a
// flood. Notifications still queued when it is destroyed are dropped.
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
