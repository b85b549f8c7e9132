/*
 * Connects a socket and reads from it with bounded waits; no failure is reported here, so a test
 * checks the returned socket's state or the number of bytes.
 */
#include "tests/parking/loopback_display.h"

#include <QHostAddress>
#include <QTest>

namespace {

constexpr int kConnectWaitMs = 10000;

} // namespace

std::unique_ptr<QTcpSocket> ConnectDisplay(quint16 port, const QHostAddress& host)
{
    auto display = std::make_unique<QTcpSocket>();
    display->connectToHost(host, port);
    display->waitForConnected(kConnectWaitMs);
    return display;
}

QByteArray ReadBytes(QTcpSocket& display, qsizetype size, int timeoutMs)
{
    if (!QTest::qWaitFor([&] { return display.bytesAvailable() >= size; }, timeoutMs))
        return display.readAll();
    return display.read(size);
}
