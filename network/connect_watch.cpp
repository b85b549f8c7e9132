#include "network/connect_watch.h"

#include <QEvent>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// The notifier with which `socket` waits for its connect to end: the socket
// tells its descriptor only once connected, but this notifier watches it.
QSocketNotifier* ConnectNotifier(const QTcpSocket& socket)
{
    for (QSocketNotifier* notifier : socket.findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Write && notifier->isEnabled())
            return notifier;
    return nullptr;
}

// Whether the connect on `fd` has ended without a connection and its error
// has been taken already: the socket is closed and has no error left to
// report. While the error waits, the socket's next step reads it, and a
// refused connect is reported as such.
bool EndedUnreported(qintptr fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state != TCP_CLOSE)
        return false;
    pollfd state{static_cast<int>(fd), 0, 0};
    return ::poll(&state, 1, 0) >= 0 && (state.revents & POLLERR) == 0;
}

} // namespace

ConnectWatch::ConnectWatch(QTcpSocket* socket) : QObject(socket), socket_(socket)
{
    connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // The socket's notifier is made after it says it connects.
        if (state == QAbstractSocket::ConnectingState)
            QMetaObject::invokeMethod(this, &ConnectWatch::Watch, Qt::QueuedConnection);
        else
            Stop();
    });
}

ConnectWatch::~ConnectWatch() { Stop(); }

void ConnectWatch::Stop()
{
    failed_ = false;
    if (notifier_) {
        notifier_->removeEventFilter(this);
        QObject::disconnect(notifier_, nullptr, this, nullptr);
    }
    notifier_ = nullptr;
}

void ConnectWatch::Watch()
{
    QSocketNotifier* notifier =
        socket_->state() == QAbstractSocket::ConnectingState ? ConnectNotifier(*socket_) : nullptr;
    if (notifier == notifier_)
        return;
    Stop();
    if (!notifier)
        return;
    notifier_ = notifier;
    notifier->installEventFilter(this);
    // A name's next address is tried with a socket and a notifier of its own.
    connect(notifier, &QObject::destroyed, this, &ConnectWatch::Watch, Qt::QueuedConnection);
}

bool ConnectWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != notifier_ || event->type() != QEvent::SockAct)
        return false;
    if (!failed_ && EndedUnreported(notifier_->socket())) {
        failed_ = true;
        QMetaObject::invokeMethod(this, &ConnectWatch::Report, Qt::QueuedConnection);
    }
    return failed_; // a failed connect goes no further
}

void ConnectWatch::Report()
{
    if (!failed_)
        return; // given up meanwhile
    Stop();
    if (OnFailed)
        OnFailed();
}
