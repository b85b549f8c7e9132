// tcpcom bridge between a TCP server (a display connects to it) and a TCP
// client (to the controller), run in the test's process with real peers.
#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "cli/bridge_command.h"
#include "tests/network/loopback_peer.h"

// Joins two loopback peers through RunBridge and checks that bytes cross in both directions.
// RunBridge holds the thread until its two-second duration is over, so the peers act from a timer
// that fires inside its event loop. What they hear is kept in locals and compared after the bridge
// has returned.
TEST(CliBridge, BytesPassBothWays)
{
    QTcpServer controller;
    ASSERT_TRUE(controller.listen(QHostAddress::LocalHost));
    const quint16 port = UnusedPort();
    QByteArray displayHeard, controllerHeard;
    QTimer::singleShot(200, [&] {
        RawPeer display(port);
        display.Send("/P022012>");
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.hasPendingConnections(); }, 5000));
        QTcpSocket* far = controller.nextPendingConnection();
        // TCP may deliver in pieces, so the controller waits for all 9 bytes of "/P022012>" before
        // it reads and answers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return far->bytesAvailable() >= 9; }, 5000));
        controllerHeard = far->readAll();
        far->write("ACK");
        displayHeard = display.Read(3);
    });
    QBuffer output, errors;
    output.open(QIODevice::WriteOnly);
    errors.open(QIODevice::WriteOnly);
    const int status = RunBridge({QStringLiteral("tcp-server:127.0.0.1:%1").arg(port),
                                  QStringLiteral("tcp:127.0.0.1:%1").arg(controller.serverPort()), "--duration", "2"},
                                 output, errors);
    EXPECT_EQ(status, 0) << errors.data().toStdString();
    EXPECT_EQ(controllerHeard, QByteArray("/P022012>"));
    EXPECT_EQ(displayHeard, QByteArray("ACK"));
}
