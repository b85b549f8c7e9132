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
    throw ESocketError(UdpSocketErrorText(error, SystemErrorText(error)), error);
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

// The address a host text stands for without a lookup.
std::optional<uint32_t> LiteralAddress(const QString& host)
{
    if (host.compare(QLatin1String("LOCALHOST"), Qt::CaseInsensitive) == 0)
        return INADDR_LOOPBACK;
    return ParseDottedIPv4(host);
}

// The first IPv4 address a lookup found.
std::optional<uint32_t> FirstIPv4(const QHostInfo& info)
{
    for (const QHostAddress& found : info.addresses()) {
        bool isIPv4 = false;
        const uint32_t address = found.toIPv4Address(&isIPv4);
        if (isIPv4)
            return address;
    }
    return std::nullopt;
}

ESocketError HostNotFound()
{
    return ESocketError(UdpSocketErrorText(HOST_NOT_FOUND, QStringLiteral("Host not found.")), HOST_NOT_FOUND);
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
        sockets_.clear();
        return;
    }
    // With no binding, one on every local address and a port of the system's choice.
    const std::vector<TIdSocketHandle> bindings = bindings_.empty() ? std::vector<TIdSocketHandle>(1) : bindings_;
    // Sockets bound before a binding fails go when `bound` does.
    std::vector<std::unique_ptr<QUdpSocket>> bound;
    for (const TIdSocketHandle& binding : bindings) {
        const int fd = Bind(binding);
        QUdpSocket* socket = bound.emplace_back(std::make_unique<QUdpSocket>()).get();
        socket->setSocketDescriptor(fd, QAbstractSocket::BoundState);
        connect(socket, &QUdpSocket::readyRead, socket, [socket] {
            while (socket->hasPendingDatagrams())
                socket->receiveDatagram(kReceiveBuffer);
        });
    }
    sockets_ = std::move(bound);
}

uint16_t TIdUDPServer::LocalPort() const { return sockets_.empty() ? 0 : sockets_.front()->localPort(); }

void TIdUDPServer::SendDatagram(const QString& host, uint16_t port, const QByteArray& text)
{
    SetActive(true);
    if (text.size() > kMaxDatagram)
        throw ESocketError(QStringLiteral("Package Size Too Big."));
    const std::optional<uint32_t> literal = LiteralAddress(host);
    if (literal && waiting_.empty()) {
        SendTo(*literal, port, text);
        return;
    }
    Waiting waiting{.host = host, .port = port, .text = text, .address = literal};
    if (!literal)
        waiting.lookup = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
            Found(info.lookupId(), FirstIPv4(info));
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

void TIdUDPServer::Found(int lookup, std::optional<uint32_t> address)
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
        try {
            if (next.notFound)
                throw HostNotFound();
            SendTo(*next.address, next.port, next.text);
        } catch (const std::exception& error) {
            ReportEndpointError(OnEndpointError, error);
        }
    }
}

void TIdUDPServer::SendTo(uint32_t address, uint16_t port, const QByteArray& text)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address);
    if (::sendto(sockets_.front()->socketDescriptor(), text.constData(), text.size(), 0,
                 reinterpret_cast<const sockaddr*>(&peer), sizeof peer)
        < 0)
        RaiseSystemError(errno);
    if (OnDatagramSent)
        OnDatagramSent(QStringLiteral("%1:%2").arg(QHostAddress(address).toString()).arg(port), text);
}

void TIdUDPServer::DropWaiting()
{
    for (const Waiting& waiting : waiting_)
        if (waiting.lookup >= 0)
            QHostInfo::abortHostLookup(waiting.lookup);
    waiting_.clear();
}
