#include "service/metrics_server.h"

#include <QSocketNotifier>

#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>

#include "base/socket_address.h"

namespace {

// Connections served at once; the others wait in the system's queue.
constexpr unsigned int kMaxConnections = 16;
// Connections one peer address may hold, so that one peer cannot take them all.
constexpr unsigned int kMaxConnectionsPerPeer = 4;
// A connection idle this long is closed.
constexpr unsigned int kIdleSeconds = 5;
// The memory of one connection, which bounds the head of a request.
constexpr size_t kConnectionMemory = size_t{16} * 1024;
// Connections taken at one go, so that a peer that connects without end
// cannot keep the event loop from anything else.
constexpr int kAcceptsAtOnce = 64;
// How long accepting rests after the system refused a connection, for
// instance for want of descriptors, before it tries again.
constexpr int kAcceptRestMs = 500;

constexpr char kPath[] = "/metrics";
constexpr char kTextFormat[] = "text/plain; version=0.0.4; charset=utf-8";

[[noreturn]] void Fail(const char* api)
{
    const int error = errno;
    throw std::runtime_error(QStringLiteral("%1: %2").arg(QLatin1String(api), qt_error_string(error)).toStdString());
}

// A listening socket on the address and port, made here so that its failures
// read as the system's.
UniqueFd ListeningSocket(const QHostAddress& address, quint16 port)
{
    // The command line gives an IPv4 or an IPv6 address: only a link-local
    // address's scope can name no interface.
    const std::optional<SocketAddress> local = SocketAddressOf(address, port);
    if (!local)
        Fail("if_nametoindex");
    UniqueFd fd(::socket(local->Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        Fail("socket");
    const int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.Get(), local->Get(), local->size) != 0)
        Fail("bind");
    if (::listen(fd.Get(), SOMAXCONN) != 0)
        Fail("listen");
    return fd;
}

// Queues an answer with the status, a header and the body; the library sends
// it when the connection can take it. An answer to HEAD names the body's
// length and leaves the body out.
MHD_Result Reply(MHD_Connection* connection, unsigned int status, const char* header = nullptr,
                 const char* value = nullptr, QByteArray body = {})
{
    MHD_Response* response = MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO; // the library closes the connection
    if (header)
        MHD_add_response_header(response, header, value);
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

// Whether the request gives two lengths for its body: whichever one were
// taken, a request could hide in the body of another.
bool ConflictingLengths(MHD_Connection* connection)
{
    struct Lengths {
        const char* first = nullptr;
        bool conflict = false;
    } lengths;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* seen, MHD_ValueKind, const char* key, const char* value) {
            auto& found = *static_cast<Lengths*>(seen);
            if (qstricmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
                found.conflict = found.conflict || (found.first && qstrcmp(found.first, value) != 0);
                found.first = found.first ? found.first : value;
            }
            return MHD_YES;
        },
        &lengths);
    return lengths.conflict;
}

// Whether the request comes with a body.
bool HasBody(MHD_Connection* connection)
{
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return (length && qstrcmp(length, "0") != 0) ||
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
}

// The library's call for each request: once when its head has come (`state`
// still null), and once more when the request has come whole. A refusal is
// answered at once, and the connection closes after it instead of reading a
// body no one wants: no request here has one.
MHD_Result Answer(void* text, MHD_Connection* connection, const char* url, const char* method, const char* /*version*/,
                  const char* /*body*/, size_t* /*bodySize*/, void** state)
{
    if (!*state) {
        *state = connection; // the head has been seen
        if (ConflictingLengths(connection))
            return Reply(connection, MHD_HTTP_BAD_REQUEST);
        if (qstrcmp(url, kPath) != 0)
            return Reply(connection, MHD_HTTP_NOT_FOUND);
        if (qstrcmp(method, MHD_HTTP_METHOD_GET) != 0 && qstrcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
            return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        if (HasBody(connection))
            return Reply(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        return MHD_YES; // answered once the request has come whole
    }
    return Reply(connection, MHD_HTTP_OK, MHD_HTTP_HEADER_CONTENT_TYPE, kTextFormat,
                 (*static_cast<const std::function<QByteArray()>*>(text))());
}

unsigned int Connections(MHD_Daemon* daemon)
{
    return MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS)->num_connections;
}

} // namespace

void MetricsServer::StopDaemon::operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }

MetricsServer::MetricsServer(std::function<QByteArray()> text) : text_(std::move(text))
{
    due_.setSingleShot(true);
    QObject::connect(&due_, &QTimer::timeout, [this] { Run(); });
    rest_.setSingleShot(true);
    rest_.setInterval(kAcceptRestMs);
    QObject::connect(&rest_, &QTimer::timeout, [this] { Run(); });
}

MetricsServer::~MetricsServer() = default;

void MetricsServer::Listen(const QHostAddress& address, quint16 port)
{
    listening_ = ListeningSocket(address, port);
    // The connections come from Accept; the library polls them through an
    // epoll descriptor that this thread's event loop watches.
    daemon_.reset(MHD_start_daemon(MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr, &Answer, &text_,
                                   MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                                   kMaxConnectionsPerPeer, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
                                   MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_END));
    if (!daemon_)
        Fail("MHD_start_daemon");
    const int epoll = MHD_get_daemon_info(daemon_.get(), MHD_DAEMON_INFO_EPOLL_FD)->epoll_fd;
    events_ = std::make_unique<QSocketNotifier>(epoll, QSocketNotifier::Read);
    QObject::connect(events_.get(), &QSocketNotifier::activated, [this] { Run(); });
    listener_ = std::make_unique<QSocketNotifier>(listening_.Get(), QSocketNotifier::Read);
    QObject::connect(listener_.get(), &QSocketNotifier::activated, [this] { Accept(); });
}

void MetricsServer::Accept()
{
    for (int taken = 0; taken < kAcceptsAtOnce && Connections(daemon_.get()) < kMaxConnections; ++taken) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd =
            ::accept4(listening_.Get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EINTR || errno == ECONNABORTED))
            continue;
        if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (fd < 0) {
            // Refused, mostly for want of descriptors: the waiting connections
            // are taken after a rest, once some have gone. The listening socket
            // keeps signalling them meanwhile, so it is not watched during it.
            rest_.start();
            break;
        }
        // The library owns the socket from here on; it closes one it has no
        // room for, such as a peer's beyond its share.
        MHD_add_connection(daemon_.get(), fd, reinterpret_cast<const sockaddr*>(&peer), size);
    }
    Run();
}

void MetricsServer::Run()
{
    MHD_run(daemon_.get());
    // At the limit, or resting, new connections wait in the system's queue.
    listener_->setEnabled(Connections(daemon_.get()) < kMaxConnections && !rest_.isActive());
    MHD_UNSIGNED_LONG_LONG timeoutMs = 0;
    if (MHD_get_timeout(daemon_.get(), &timeoutMs) == MHD_YES)
        due_.start(int(std::min<MHD_UNSIGNED_LONG_LONG>(timeoutMs, INT_MAX)));
    else
        due_.stop();
}
