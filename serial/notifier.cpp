#include "serial/notifier.h"

#include <QCoreApplication>
#include <QEvent>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Asks the Notifier for a turn; it carries nothing, the queue holds the rest.
QEvent::Type WakeKind()
{
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

bool IsData(const Notification& n)
{
    return n.number == ReceivedDataNotification;
}

// One notification holding the bytes of `parts`, in order, with the zero byte after.
Notification Joined(std::deque<Notification>& parts, std::uint32_t total)
{
    if (parts.size() == 1)
        return std::move(parts.front());
    Notification joined{.number = ReceivedDataNotification, .word = total};
    joined.block.reset(new std::uint8_t[total + 1]);
    std::uint8_t* at = joined.block.get();
    for (const Notification& part : parts) {
        std::memcpy(at, part.block.get(), part.word);
        at += part.word;
    }
    *at = 0;
    return joined;
}

// Readable from the start: the queue is empty.
UniqueFd CreateRoomSignal()
{
    UniqueFd fd(eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

} // namespace

PostChannel::PostChannel(QObject* receiver) : receiver_(receiver), room_(CreateRoomSignal()) {}

bool PostChannel::Post(Notification notification)
{
    const std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    if (IsData(notification))
        CountWaiting(waitingBytes_ + notification.word);
    queue_.push_back(std::move(notification));
    if (!wakePending_)
        WakeReceiver();
    return true;
}

void PostChannel::PostHangup()
{
    Post({.number = HangupRequest});
}

void PostChannel::Close()
{
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    queue_.clear();
    CountWaiting(0);
}

// The room signal follows the count across the bound: read empty as it reaches
// the bound, written again as it falls below, so its counter is 0 or 1.
void PostChannel::CountWaiting(std::size_t bytes)
{
    const bool hadRoom = waitingBytes_ < kWaitingBytesBound;
    waitingBytes_ = bytes;
    const bool hasRoom = waitingBytes_ < kWaitingBytesBound;
    if (hadRoom == hasRoom)
        return;
    std::uint64_t counter = 1;
    [[maybe_unused]] const ssize_t done =
        hasRoom ? ::write(room_.Get(), &counter, sizeof counter) : ::read(room_.Get(), &counter, sizeof counter);
}

void PostChannel::WakeReceiver()
{
    wakePending_ = true;
    QCoreApplication::postEvent(receiver_, new QEvent(WakeKind()));
}

void PostChannel::Receive()
{
    const std::lock_guard lock(mutex_);
}

std::deque<Notification> PostChannel::TakeTurn()
{
    std::deque<Notification> turn;
    std::deque<Notification> data;
    std::uint32_t bytes = 0;
    const std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        Notification& next = queue_.front();
        if (!IsData(next)) {
            if (!data.empty())
                break;
            turn.push_back(std::move(next));
        } else if (data.empty() || bytes + next.word <= kLargestDelivery) {
            bytes += next.word;
            data.push_back(std::move(next));
        } else {
            break;
        }
        queue_.pop_front();
    }
    if (!data.empty())
        turn.push_back(Joined(data, bytes));
    CountWaiting(waitingBytes_ - bytes);
    wakePending_ = false;
    // Asked for now, the next turn comes after the event loop has run once more.
    if (!queue_.empty() && receiver_)
        WakeReceiver();
    return turn;
}

Notifier::Notifier(Dispatch dispatch)
    : dispatch_(std::move(dispatch)), channel_(std::make_shared<PostChannel>(this))
{
}

Notifier::~Notifier()
{
    channel_->Close();
}

bool Notifier::event(QEvent* event)
{
    channel_->Receive();
    if (event->type() != WakeKind())
        return QObject::event(event);
    for (const Notification& notification : channel_->TakeTurn())
        dispatch_(notification);
    return true;
}
