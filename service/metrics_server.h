#pragma once
// The metrics' HTTP endpoint: GET or HEAD of /metrics answers with the text
// the caller makes, in the Prometheus text format; any other path is 404 and
// any other method on /metrics 405. Nothing sent to it changes the program.
//
// libmicrohttpd speaks the HTTP, run from this thread's event loop, so the
// text is made on the thread that owns the figures. What peers can take of
// the program is bounded: a few connections at once (the others wait in the
// system's queue), a few per peer address, each closed after a few idle
// seconds; a request head of a few KiB (a longer one is answered 431) and no
// body (413); the next request on a connection is not read while an answer
// waits there unread. When the system refuses a connection, for want of
// descriptors, accepting rests a moment, as the display server's does.
#include <QByteArray>
#include <QHostAddress>
#include <QTimer>

#include <functional>
#include <memory>

#include "base/unique_fd.h"

class QSocketNotifier;
struct MHD_Daemon;

class MetricsServer {
public:
    explicit MetricsServer(std::function<QByteArray()> text);
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Listens on the address and port; raises std::runtime_error with the
    // system's reason when it cannot.
    void Listen(const QHostAddress& address, quint16 port);

private:
    struct StopDaemon {
        void operator()(MHD_Daemon* daemon) const;
    };

    // Takes connections waiting to be accepted, while there is room for them.
    void Accept();
    // Lets the library do what is due, then watches for what comes next.
    void Run();

    std::function<QByteArray()> text_;
    UniqueFd listening_;
    std::unique_ptr<MHD_Daemon, StopDaemon> daemon_;
    std::unique_ptr<QSocketNotifier> listener_; // the listening socket, while there is room
    std::unique_ptr<QSocketNotifier> events_;   // the library's epoll descriptor
    QTimer due_;                                // the library's next time-out
    QTimer rest_;                               // after the system refused a connection
};
