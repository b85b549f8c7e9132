#include "network/server_socket.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/socket_address.h"
#include "base/unique_fd.h"
#include "network/network_log.h"
#include "network/socket_error.h"

namespace {

// How long accepting rests after the system refused a connection, for
// instance for want of descriptors, before it tries again.
constexpr int kAcceptRetryMs = 500;

[[noreturn]] void Fail(const char* api, int error)
{
    throw ESocketError(ListenErrorText(error, api), error);
}

// Binds `fd` to the address and port; false with errno set when the system
// refuses.
bool Bind(int fd, const QHostAddress& address, uint16_t port)
{
    // Lets a restarted listener take its port back from closed connections
    // still waiting out their close; a port with a live listener stays taken.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const std::optional<SocketAddress> local = SocketAddressOf(address, port);
    return local && ::bind(fd, local->Get(), local->size) == 0;
}

// Binds `fd` of the family to every local address on the port.
bool BindEveryAddress(int fd, int family, uint16_t port)
{
    if (family == AF_INET6) {
        // IPv4 peers reach the same socket, as ::ffff:a.b.c.d.
        const int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    return Bind(fd, QHostAddress(family == AF_INET6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4), port);
}

// A socket bound to every local address, IPv6 and IPv4 alike on ::, or every
// IPv4 address on 0.0.0.0 where the host has no IPv6.
UniqueFd BoundSocket(uint16_t port)
{
    const int flags = SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC;
    if (UniqueFd fd(::socket(AF_INET6, flags, 0)); fd) {
        if (BindEveryAddress(fd.Get(), AF_INET6, port))
            return fd;
        if (errno != EADDRNOTAVAIL)
            Fail("bind", errno);
    } else if (errno != EAFNOSUPPORT) {
        Fail("socket", errno);
    }
    UniqueFd fd(::socket(AF_INET, flags, 0));
    if (!fd)
        Fail("socket", errno);
    if (!BindEveryAddress(fd.Get(), AF_INET, port))
        Fail("bind", errno);
    return fd;
}

// A socket bound to one local address, of its family.
UniqueFd BoundSocket(const QHostAddress& address, uint16_t port)
{
    UniqueFd fd(::socket(address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET,
                         SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        Fail("socket", errno);
    if (!Bind(fd.Get(), address, port))
        Fail("bind", errno);
    return fd;
}

// A socket listening on `address`, or on every local address when it is
// empty; raises ESocketError with the system's reason. The queue of
// connections not yet accepted is as long as the system allows: displays that
// all reconnect at once after a restart would otherwise overflow it and be
// left connected on their side, never accepted.
UniqueFd ListenOn(const QString& address, uint16_t port)
{
    UniqueFd fd = address.isEmpty() ? BoundSocket(port) : BoundSocket(QHostAddress(address), port);
    if (::listen(fd.Get(), SOMAXCONN) != 0)
        Fail("listen", errno);
    return fd;
}

} // namespace

TServerSocket::TServerSocket(QObject* parent) : QObject(parent) {}

TServerSocket::~TServerSocket() { Close(); }

void TServerSocket::SetActive(bool active)
{
    if (active == Active())
        return;
    if (!active) {
        Close();
        return;
    }
    try {
        listening_ = ListenOn(Address, Port);
    } catch (const std::exception& error) {
        qCCritical(lcNetwork).noquote() << "cannot listen on port" << Port << "-" << error.what();
        throw;
    }
    listener_ = new QSocketNotifier(listening_.Get(), QSocketNotifier::Read, this);
    qCInfo(lcNetwork) << "listening on port" << LocalPort();
    connect(listener_, &QSocketNotifier::activated, this, [this] {
        try {
            Accept();
        } catch (const std::exception& error) {
            ReportEndpointError(OnEndpointError, error);
        }
    });
}

bool TServerSocket::Active() const { return listener_ != nullptr; }

uint16_t TServerSocket::LocalPort() const
{
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (!listener_ || ::getsockname(int(listener_->socket()), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                                               : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

int TServerSocket::ConnectionCount() const { return static_cast<int>(connections_.size()); }

TCustomWinSocket* TServerSocket::ConnectionAt(int index) const { return connections_.at(index); }

void TServerSocket::Accept()
{
    // A handler may stop the server while connections still wait.
    while (listener_) {
        const int fd = ::accept4(int(listener_->socket()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (fd < 0) {
            // Refused, mostly for want of descriptors: the connections already
            // made go on being served, and the waiting ones are taken after a
            // short rest, once some have left. The listening socket keeps
            // signalling them meanwhile, so it is not watched during the rest.
            listener_->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, listener_, [listener = listener_] { listener->setEnabled(true); });
            return;
        }
        UniqueFd taken(fd);
        auto* accepted = new QTcpSocket;
        if (!accepted->setSocketDescriptor(taken.Get())) {
            delete accepted;
            continue;
        }
        static_cast<void>(taken.Release()); // the socket owns it from here on
        auto* connection = new TCustomWinSocket(accepted, this, Keepalive);
        connection->OnSocketEvent = [this](TCustomWinSocket* socket, TSocketEvent event) { Event(socket, event); };
        connection->OnEndpointError = [this](int code, const QString& text) {
            ReportEndpointError(OnEndpointError, code, text);
        };
        connection->OnErrorEvent = [this](TCustomWinSocket* socket, TErrorEvent event, int& code) {
            if (OnClientError)
                OnClientError(this, socket, event, code);
        };
        connections_.push_back(connection);
        qCInfo(lcNetwork).noquote() << "display" << connection->PeerEndpoint() << "connected," << ConnectionCount()
                                    << "connected";
        if (OnClientConnect)
            OnClientConnect(this, connection);
    }
}

void TServerSocket::Event(TCustomWinSocket* connection, TSocketEvent event)
{
    if (event == seRead) {
        if (OnClientRead)
            OnClientRead(this, connection);
        return;
    }
    // The leaving connection is counted while the handler runs; it leaves the
    // list right after and is released once the event loop runs again.
    const auto release = qScopeGuard([this, connection] {
        connections_.erase(std::remove(connections_.begin(), connections_.end(), connection), connections_.end());
        // A display dropped for a reason is a warning, one that left in order is not.
        if (const TDropReason reason = connection->DropReason(); reason != TDropReason::drNone)
            qCWarning(lcNetwork).noquote() << "display" << connection->PeerEndpoint()
                                           << QStringLiteral("dropped (%1),").arg(DropReasonText(reason))
                                           << ConnectionCount() << "connected";
        else
            qCInfo(lcNetwork).noquote() << "display" << connection->PeerEndpoint() << "gone," << ConnectionCount()
                                        << "connected";
        connection->deleteLater();
    });
    if (OnClientDisconnect)
        OnClientDisconnect(this, connection);
}

void TServerSocket::Close()
{
    if (listener_)
        qCInfo(lcNetwork) << "stopped listening on port" << LocalPort() << "and closed" << connections_.size()
                          << "display connections";
    for (TCustomWinSocket* connection : connections_) {
        connection->OnSocketEvent = nullptr;
        connection->OnErrorEvent = nullptr;
        connection->OnEndpointError = nullptr;
        connection->Close();
        connection->deleteLater();
    }
    connections_.clear();
    if (!listener_)
        return;
    delete listener_;
    listener_ = nullptr;
    listening_.Reset();
}
