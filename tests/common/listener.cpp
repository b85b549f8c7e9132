/*
 * Collects a client's bytes through socket signals, while the Wait methods and Read run the event
 * loop until their condition holds or 20 seconds pass.
 */
#include "tests/common/listener.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 20000;

} // namespace

Listener::Listener()
{
    // Port 0 lets the system pick a free one, which Port() reports.
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
        QTcpSocket* socket = server.nextPendingConnection();
        accepted = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { received += socket->readAll(); });
    });
}

bool Listener::WaitForAccepted()
{
    return QTest::qWaitFor([&] { return accepted != nullptr; }, kWaitMs);
}

QByteArray Listener::Read(qsizetype count)
{
    static_cast<void>(QTest::qWaitFor([&] { return received.size() >= count; }, kWaitMs));
    QByteArray bytes = received.left(count);
    // Bytes beyond count stay for the next Read.
    received.remove(0, bytes.size());
    return bytes;
}

bool Listener::WaitForClosed()
{
    return QTest::qWaitFor([&] { return accepted && accepted->state() == QAbstractSocket::UnconnectedState; },
                           kWaitMs);
}
