#include "serial/notifier.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class NotificationEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    explicit NotificationEvent(Notification n) : QEvent(Kind()), notification(std::move(n)) {}
    Notification notification;
};

} // namespace

PostChannel::PostChannel(QObject* receiver) : receiver_(receiver) {}

bool PostChannel::Post(Notification notification)
{
    const std::lock_guard lock(mutex_);
    if (!receiver_)
        return false;
    QCoreApplication::postEvent(receiver_, new NotificationEvent(std::move(notification)));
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
}

void PostChannel::Receive()
{
    const std::lock_guard lock(mutex_);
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
    if (event->type() != NotificationEvent::Kind())
        return QObject::event(event);
    dispatch_(static_cast<NotificationEvent*>(event)->notification);
    return true;
}
