/*
 * Answers HTTP requests with the metrics text. The constructor registers the route, and Listen
 * then opens a socket through the system's own calls and hands it to a QTcpServer that feeds the
 * HTTP server. The callback makes the text anew for each GET or HEAD, so nothing is kept between
 * requests. A failed system call leaves Listen as an exception that names the call and the
 * system's reason.
 */
#include "app/metrics_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/unique_fd.h"

namespace {

[[noreturn]] void Fail(const char* api)
{
    // Copied first, because building the message may itself change errno.
    const int error = errno;
    throw std::runtime_error(QStringLiteral("%1: %2").arg(QLatin1String(api), qt_error_string(error)).toStdString());
}

// A listening socket on the address and port, made here rather than by
// QTcpServer, whose texts are not the system's.
UniqueFd ListeningSocket(const QHostAddress& address, quint16 port)
{
    sockaddr_storage storage{};
    socklen_t size = 0;
    // Any address that is not IPv6 takes the IPv4 branch. IPv6 bytes are already in network order
    // and are copied as they are, while toIPv4Address gives a number in host order that needs
    // htonl.
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        size = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        size = sizeof in4;
    }
    UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        Fail("socket");
    // Lets a restarted program bind the port while connections of the previous run are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&storage), size) != 0)
        Fail("bind");
    if (::listen(fd.Get(), SOMAXCONN) != 0)
        Fail("listen");
    return fd;
}

} // namespace

MetricsServer::MetricsServer(std::function<QByteArray()> text) : text_(std::move(text))
{
    http_.route(QStringLiteral("/metrics"), [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        const QHttpServerRequest::Method method = request.method();
        if (method != QHttpServerRequest::Method::Get && method != QHttpServerRequest::Method::Head) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return;
        }
        // Made for HEAD as well, since its length goes into the header.
        const QByteArray body = text_();
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        responder.writeHeaders({{"Content-Type", "text/plain; version=0.0.4; charset=utf-8"},
                                {"Content-Length", QByteArray::number(body.size())}});
        // A HEAD answer names the length a GET would get and carries no body.
        responder.writeBody(method == QHttpServerRequest::Method::Head ? QByteArray() : body);
    });
}

void MetricsServer::Listen(const QHostAddress& address, quint16 port)
{
    UniqueFd fd = ListeningSocket(address, port);
    // http_ is the parent, so the listener is freed with it, also when the next step throws.
    auto* listener = new QTcpServer(&http_);
    if (!listener->setSocketDescriptor(fd.Get()))
        throw std::runtime_error(listener->errorString().toStdString());
    static_cast<void>(fd.Release()); // the listener owns it from here on
    http_.bind(listener);
}
