#include "network/udp_server.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// A datagram socket of the address's family bound to it, without address
// sharing: a port in use stays in use.
UniqueFd BindTo(const sockaddr* local, socklen_t size)
{
    UniqueFd fd(::socket(local->sa_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        RaiseSystemError(errno);
    // An IPv6 socket on :: takes IPv4 peers too.
    const int off = 0;
    if (local->sa_family == AF_INET6)
        ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd.Get(), local, size) != 0) {
        const int error = errno;
        if (error == EADDRINUSE)
            throw ESocketError(QStringLiteral("Could not bind socket. Address and port are already in use."));
        RaiseSystemError(error);
    }
    return fd;
}

// An IPv6 address with the port; an IPv4 one as ::ffff:a.b.c.d.
sockaddr_in6 IPv6SocketAddress(const QHostAddress& address, uint16_t port)
{
    sockaddr_in6 socketAddress{};
    socketAddress.sin6_family = AF_INET6;
    socketAddress.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&socketAddress.sin6_addr, bytes.c, sizeof socketAddress.sin6_addr);
    return socketAddress;
}

sockaddr_in IPv4SocketAddress(uint32_t address, uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    socketAddress.sin_addr.s_addr = htonl(address);
    return socketAddress;
}

// The socket for a binding. An IPv6 address (a text with a colon) gives an
// IPv6 socket; any other text is read as an IPv4 address.
UniqueFd Bind(const TIdSocketHandle& binding)
{
    if (binding.IP.contains(u':')) {
        const QHostAddress address(binding.IP);
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            RaiseSystemError(EADDRNOTAVAIL);
        const sockaddr_in6 local = IPv6SocketAddress(address, binding.Port);
        return BindTo(reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    uint32_t address = INADDR_ANY;
    if (!binding.IP.isEmpty()) {
        const std::optional<uint32_t> parsed = BindingAddress(binding.IP);
        if (!parsed)
            RaiseSystemError(EADDRNOTAVAIL);
        address = *parsed;
    }
    const sockaddr_in local = IPv4SocketAddress(address, binding.Port);
    return BindTo(reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

bool IsIPv6Socket(qintptr fd)
{
    int family = AF_UNSPEC;
    socklen_t size = sizeof family;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &family, &size) == 0 && family == AF_INET6;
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

// An IPv6 socket reaches an IPv4 peer at ::ffff:a.b.c.d; an IPv4 socket
// cannot reach an IPv6 peer, which the system says.
void TIdUDPServer::SendTo(const QHostAddress& address, uint16_t port, const QByteArray& text)
{
    const qintptr fd = sockets_.front()->socketDescriptor();
    bool isIPv4 = false;
    const uint32_t ipv4 = address.toIPv4Address(&isIPv4);
    const sockaddr_in6 peer6 = IPv6SocketAddress(address, port);
    const sockaddr_in peer4 = IPv4SocketAddress(ipv4, port);
    const bool asIPv6 = IsIPv6Socket(fd) || !isIPv4;
    const auto* peer = asIPv6 ? reinterpret_cast<const sockaddr*>(&peer6) : reinterpret_cast<const sockaddr*>(&peer4);
    if (::sendto(int(fd), text.constData(), text.size(), 0, peer, asIPv6 ? sizeof peer6 : sizeof peer4) < 0)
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
