#pragma once
// The metrics' HTTP endpoint: GET or HEAD of /metrics answers with the text
// the caller makes, in the Prometheus text format; any other path is 404 and
// any other method on /metrics 405. Nothing sent to it changes the program.
#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>

#include <functional>

class MetricsServer {
public:
    explicit MetricsServer(std::function<QByteArray()> text);

    // Listens on the address and port; raises std::runtime_error with the
    // system's reason when it cannot.
    void Listen(const QHostAddress& address, quint16 port);

private:
    std::function<QByteArray()> text_;
    QHttpServer http_;
};
