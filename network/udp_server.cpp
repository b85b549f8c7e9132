#include "network/udp_server.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "network/ipv4_text.h"
#include "network/socket_error.h"

namespace {

// The largest payload of one IPv4 UDP datagram.
constexpr qsizetype kMaxDatagram = 65507;
// The receive buffer: longer datagrams are cut (they are dropped anyway).
constexpr qint64 kReceiveBuffer = 8192;

[[noreturn]] void RaiseSystemError(int error)
{
    throw ESocketError(UdpSocketErrorText(error, SystemErrorText(error)));
}

// A datagram socket bound to the binding's address and port, without address
// sharing: a port in use stays in use.
int Bind(const TIdSocketHandle& binding)
{
    uint32_t address = INADDR_ANY;
    if (!binding.IP.isEmpty()) {
        const std::optional<uint32_t> parsed = BindingAddress(binding.IP);
        if (!parsed)
            RaiseSystemError(EADDRNOTAVAIL);
        address = *parsed;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        RaiseSystemError(errno);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(binding.Port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE)
            throw ESocketError(QStringLiteral("Could not bind socket. Address and port are already in use."));
        RaiseSystemError(error);
    }
    return fd;
}

uint32_t DestinationAddress(const QString& host)
{
    if (host.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) == 0)
        return INADDR_LOOPBACK;
    if (const std::optional<uint32_t> dotted = ParseDottedIPv4(host))
        return *dotted;
    for (const QHostAddress& found : QHostInfo::fromName(host).addresses()) {
        bool isIPv4 = false;
        const uint32_t address = found.toIPv4Address(&isIPv4);
        if (isIPv4)
            return address;
    }
    throw ESocketError(UdpSocketErrorText(HOST_NOT_FOUND, QStringLiteral("Host not found.")));
}

} // namespace

TIdUDPServer::TIdUDPServer(QObject* parent) : QObject(parent) {}

TIdUDPServer::~TIdUDPServer() = default;

void TIdUDPServer::SetActive(bool active)
{
    if (active == Active())
        return;
    if (!active) {
        for (QUdpSocket* socket : sockets_)
            delete socket;
        sockets_.clear();
        return;
    }
    // With no binding, one on every local address and a port of the system's choice.
    const std::vector<TIdSocketHandle> bindings = bindings_.empty() ? std::vector<TIdSocketHandle>(1) : bindings_;
    std::vector<QUdpSocket*> bound;
    try {
        for (const TIdSocketHandle& binding : bindings) {
            const int fd = Bind(binding);
            auto* socket = new QUdpSocket(this);
            bound.push_back(socket);
            socket->setSocketDescriptor(fd, QAbstractSocket::BoundState);
            connect(socket, &QUdpSocket::readyRead, socket, [socket] {
                while (socket->hasPendingDatagrams())
                    socket->receiveDatagram(kReceiveBuffer);
            });
        }
    } catch (...) {
        for (QUdpSocket* socket : bound)
            delete socket;
        throw;
    }
    sockets_ = std::move(bound);
}

uint16_t TIdUDPServer::LocalPort() const { return sockets_.empty() ? 0 : sockets_.front()->localPort(); }

void TIdUDPServer::SendDatagram(const QString& host, uint16_t port, const QByteArray& text)
{
    SetActive(true);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(DestinationAddress(host));
    if (text.size() > kMaxDatagram)
        throw ESocketError(QStringLiteral("Package Size Too Big."));
    if (::sendto(sockets_.front()->socketDescriptor(), text.constData(), text.size(), 0,
                 reinterpret_cast<const sockaddr*>(&peer), sizeof peer)
        < 0)
        RaiseSystemError(errno);
}
