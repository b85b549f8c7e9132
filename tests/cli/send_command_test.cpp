// tcpcom send, run in the test's process against a real loopback peer that
// answers what it receives: the bytes that go out, what comes back, and the
// exit statuses.
#include <QBuffer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "cli/send_command.h"
#include "tests/network/loopback_peer.h"

namespace {

// A host that answers "OK\r\n" to whatever it receives, and keeps it.
struct AnsweringHost {
    QTcpServer server;
    QByteArray heard;
    AnsweringHost()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        // The host lives in the test's thread, so it accepts and answers while RunSend or qWaitFor
        // runs the event loop.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer] {
                // Appended, since a message may come in several pieces; each piece is also
                // answered with its own OK.
                heard += peer->readAll();
                peer->write("OK\r\n");
            });
        });
    }
    QString Target() const { return QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort()); }
};

struct SendRun {
    int status;
    QByteArray output;
    QByteArray errors;
};

// The input stands for standard input, used when the arguments carry no data.
SendRun Send(const QStringList& arguments, const QByteArray& input = {})
{
    QBuffer in, out, err;
    in.setData(input);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = RunSend(arguments, in, out, err);
    return {status, out.data(), err.data()};
}

} // namespace

TEST(CliSend, TheDataGoesOutAsTheSendBoxesWouldSendItAndTheReplyIsAwaited)
{
    AnsweringHost host;
    SendRun run = Send({host.Target(), "AT", "--line-ending", "crlf", "--until", "OK"});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output, QByteArray("OK\r\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.heard == "AT\r\n"; }, 5000)) << host.heard.toStdString();

    // Emptied before each run, because the host adds to what it heard and the next comparison is
    // with the whole of it.
    host.heard.clear();
    // The checksum adds C4 0B to the six bytes, and the awaited hex 4F 4B 0D 0A is the host's
    // "OK\r\n".
    run =
        Send({host.Target(), "01 03 00 00 00 02", "--hex", "--checksum", "crc16-modbus", "--until-hex", "4F 4B 0D 0A"});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.heard == QByteArray::fromHex("010300000002c40b"); }, 5000));

    host.heard.clear();
    // The program receives a literal backslash sequence: \x42 becomes B and \r a carriage return,
    // so "AB\r" goes out.
    run = Send({host.Target(), "--escapes"}, "A\\x42\\r");
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    // Without --until the command does not wait for an answer and may return before the host has
    // read, so the bytes are polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.heard == "AB\r"; }, 5000)) << "standard input, with escapes";
}

TEST(CliSend, EachFailureHasItsStatusAndSaysWhy)
{
    AnsweringHost host;
    // Status 3 is a reply that did not come in time, 2 covers bad arguments, such as the half byte
    // in "4F 4", and 1 is a connection that failed.
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{host.Target(), "AT", "--until", "NEVER", "--timeout", "0.3"}, 3, "did not come within 0.3 s"},
        {{"tcp:7799", "AT"}, 2, "expected tcp:HOST:PORT"},
        {{}, 2, "usage: tcpcom send TARGET"},
        {{host.Target(), "AT", "--checksum", "md5"}, 2, "'md5' is not a checksum"},
        {{host.Target(), "0G", "--hex"}, 2, "不是有效的十六进制数"},
        {{host.Target(), "x", "--until-hex", "4F 4"}, 2, "十六进制模式有误"},
        {{QStringLiteral("tcp:127.0.0.1:%1").arg(UnusedPort()), "AT"}, 1, "cannot connect to 127.0.0.1"},
    };
    for (const auto& c : cases) {
        const SendRun run = Send(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(run.errors).contains(QString::fromUtf8(c.says))) << run.errors.toStdString();
    }
}
