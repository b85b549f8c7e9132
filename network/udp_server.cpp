#include "network/udp_server.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/socket_address.h"
#include "base/unique_fd.h"
#include "network/address_text.h"
#include "network/ipv4_text.h"
#include "network/socket_error.h"
#include "network/socket_error_code.h"

namespace {

// The largest payload of one IPv4 UDP datagram (IPv6 ones are held to it too).
constexpr qsizetype kMaxDatagram = 65507;

[[noreturn]] void RaiseSystemError(int error)
{
    throw ESocketError(UdpSocketErrorText(error, SystemErrorText(error)), error);
}

// The socket address of the host address and port; raises the system's
// error when there is none, such as for a scope that names no interface.
SocketAddress SocketAddressIn(const QHostAddress& address, uint16_t port)
{
    const std::optional<SocketAddress> made = SocketAddressOf(address, port);
    if (!made)
        RaiseSystemError(errno);
    return *made;
}

// A datagram socket of the address's family bound to it, without address
// sharing: a port in use stays in use.
UniqueFd BindTo(const SocketAddress& local)
{
    UniqueFd fd(::socket(local.Family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        RaiseSystemError(errno);
    // An IPv6 socket on :: takes IPv4 peers too.
    const int off = 0;
    if (local.Family() == AF_INET6)
        ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd.Get(), local.Get(), local.size) != 0) {
        const int error = errno;
        if (error == EADDRINUSE)
            throw ESocketError(QStringLiteral("Could not bind socket. Address and port are already in use."));
        RaiseSystemError(error);
    }
    return fd;
}

// The socket for a binding. An IPv6 address (a text with a colon) gives an
// IPv6 socket; any other text is read as an IPv4 address.
UniqueFd Bind(const TIdSocketHandle& binding)
{
    if (binding.IP.contains(u':')) {
        const QHostAddress address(binding.IP);
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            RaiseSystemError(EADDRNOTAVAIL);
        return BindTo(SocketAddressIn(address, binding.Port));
    }
    uint32_t address = INADDR_ANY;
    if (!binding.IP.isEmpty()) {
        const std::optional<uint32_t> parsed = BindingAddress(binding.IP);
        if (!parsed)
            RaiseSystemError(EADDRNOTAVAIL);
        address = *parsed;
    }
    return BindTo(SocketAddressIn(QHostAddress(address), binding.Port));
}

bool IsIPv6Socket(qintptr fd)
{
    int family = AF_UNSPEC;
    socklen_t size = sizeof family;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &family, &size) == 0 && family == AF_INET6;
}

// The peer as a socket of the family reaches it: an IPv6 socket reaches an
// IPv4 peer at ::ffff:a.b.c.d, an IPv4 socket a peer given as ::ffff:a.b.c.d
// at a.b.c.d; an IPv4 socket cannot reach an IPv6 peer, which the system says.
QHostAddress PeerFor(const QHostAddress& address, bool ipv6Socket)
{
    bool isIPv4 = false;
    const uint32_t ipv4 = address.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return address;
    return ipv6Socket ? QHostAddress(address.toIPv6Address()) : QHostAddress(ipv4);
}

// The address a host text stands for without a lookup: a dotted IPv4
// address, or an IPv6 address (a text with a colon).
std::optional<QHostAddress> LiteralAddress(const QString& host)
{
    if (host.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    if (const std::optional<uint32_t> ipv4 = ParseDottedIPv4(host))
        return QHostAddress(*ipv4);
    if (QHostAddress ipv6(host); host.contains(u':') && ipv6.protocol() == QAbstractSocket::IPv6Protocol)
        return ipv6;
    return std::nullopt;
}

// The first address a lookup found that a socket of the family can reach: an
// IPv6 socket reaches both families, an IPv4 one IPv4 alone.
std::optional<QHostAddress> FirstReachable(const QHostInfo& info, bool ipv6Socket)
{
    for (const QHostAddress& found : info.addresses())
        if (ipv6Socket || found.protocol() == QAbstractSocket::IPv4Protocol)
            return found;
    return std::nullopt;
}

} // namespace

TIdUDPServer::TIdUDPServer(QObject* parent) : QObject(parent) {}

TIdUDPServer::~TIdUDPServer()
{
    DropWaiting();
}

void TIdUDPServer::SetActive(bool active)
{
    if (active == Active())
        return;
    if (!active) {
        DropWaiting();
        // Closed now, so the port is free at once; deleted once the event
        // loop is back, since a handler of a socket's own datagrams may be
        // what deactivates it.
        for (std::unique_ptr<QUdpSocket>& socket : sockets_) {
            socket->close();
            socket.release()->deleteLater();
        }
        sockets_.clear();
        return;
    }
    // With no binding, one on every local address and a port of the system's choice.
    const std::vector<TIdSocketHandle> bindings = bindings_.empty() ? std::vector<TIdSocketHandle>(1) : bindings_;
    // Sockets bound before a binding fails go when `bound` does.
    std::vector<std::unique_ptr<QUdpSocket>> bound;
    for (const TIdSocketHandle& binding : bindings) {
        UniqueFd fd = Bind(binding);
        QUdpSocket* socket = bound.emplace_back(std::make_unique<QUdpSocket>()).get();
        if (!socket->setSocketDescriptor(fd.Get(), QAbstractSocket::BoundState)) {
            const int code = SocketErrorCode(socket->error());
            throw ESocketError(UdpSocketErrorText(code, socket->errorString()), code);
        }
        static_cast<void>(fd.Release()); // the socket owns it from here on
        connect(socket, &QUdpSocket::readyRead, socket, [this, socket] { Receive(*socket); });
    }
    sockets_ = std::move(bound);
}

// Every datagram waiting, whole, in the order it came. The handler may
// deactivate the endpoint, which destroys the socket: reading stops then.
void TIdUDPServer::Receive(QUdpSocket& socket)
{
    const QPointer<QUdpSocket> alive(&socket);
    while (alive && socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket.receiveDatagram();
        if (!datagram.isValid())
            return;
        if (OnUDPRead)
            OnUDPRead(EndpointText(AddressText(datagram.senderAddress()), uint16_t(datagram.senderPort())),
                      datagram.data());
    }
}

uint16_t TIdUDPServer::LocalPort() const { return sockets_.empty() ? 0 : sockets_.front()->localPort(); }

void TIdUDPServer::SendDatagram(const QString& host, uint16_t port, const QByteArray& text)
{
    SetActive(true);
    if (text.size() > kMaxDatagram)
        throw ESocketError(QStringLiteral("Package Size Too Big."));
    const std::optional<QHostAddress> literal = LiteralAddress(host);
    if (literal && waiting_.empty()) {
        SendTo(*literal, port, text);
        return;
    }
    Waiting waiting{.host = host, .port = port, .text = text, .address = literal};
    if (!literal)
        waiting.lookup = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            const bool ipv6 = !sockets_.empty() && IsIPv6Socket(sockets_.front()->socketDescriptor());
            Found(info.lookupId(), FirstReachable(info, ipv6));
        });
    waiting_.push_back(std::move(waiting));
}

qint64 TIdUDPServer::WaitingBytes() const
{
    qint64 bytes = 0;
    for (const Waiting& waiting : waiting_)
        bytes += waiting.text.size();
    return bytes;
}

void TIdUDPServer::Found(int lookup, const std::optional<QHostAddress>& address)
{
    for (Waiting& waiting : waiting_)
        if (waiting.lookup == lookup) {
            waiting.lookup = -1;
            waiting.address = address;
            waiting.notFound = !address;
        }
    SendWaiting();
}

// Sends what waits, in order, up to the first datagram whose name is still
// being looked up. Each one that cannot go shows its error; the rest go on.
void TIdUDPServer::SendWaiting()
{
    while (!waiting_.empty() && waiting_.front().lookup < 0) {
        const Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        if (next.notFound) {
            ReportEndpointError(OnEndpointError, HOST_NOT_FOUND,
                                UdpSocketErrorText(HOST_NOT_FOUND, QStringLiteral("Host not found.")));
            continue;
        }
        try {
            SendTo(*next.address, next.port, next.text);
        } catch (const std::exception& error) {
            ReportEndpointError(OnEndpointError, error);
        }
    }
}

void TIdUDPServer::SendTo(const QHostAddress& address, uint16_t port, const QByteArray& text)
{
    const qintptr fd = sockets_.front()->socketDescriptor();
    const SocketAddress peer = SocketAddressIn(PeerFor(address, IsIPv6Socket(fd)), port);
    if (::sendto(int(fd), text.constData(), text.size(), 0, peer.Get(), peer.size) < 0)
        RaiseSystemError(errno);
    if (OnDatagramSent)
        OnDatagramSent(EndpointText(AddressText(address), port), text);
}

void TIdUDPServer::DropWaiting()
{
    for (const Waiting& waiting : waiting_)
        if (waiting.lookup >= 0)
            QHostInfo::abortHostLookup(waiting.lookup);
    waiting_.clear();
}
