// tcpcom listen, run in the test's process: frames from real loopback peers,
// a line each, and a rules file that answers them.
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "cli/listen_command.h"
#include "tests/network/loopback_peer.h"

namespace {

// Runs RunListen in the test's own thread and collects its status and what it wrote to two
// buffers. The call blocks in an event loop, so the peer's part is put on a timer and sends its
// datagrams from inside that loop. Every run that is meant to listen has a --count, which ends it
// once the peer has sent enough.
struct ListenRun {
    int status;
    QByteArray output;
    QByteArray errors;
};

// Listens with `arguments` while `peer` plays its part once the loop runs.
ListenRun Listen(const QStringList& arguments, const std::function<void()>& peer = {})
{
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    if (peer)
        QTimer::singleShot(100, peer);
    const int status = RunListen(arguments, out, err);
    return {status, out.data(), err.data()};
}

} // namespace

TEST(CliListen, EachDatagramIsALineWithItsPeerInTextOrHex)
{
    const quint16 port = UnusedPort(); // free for TCP; UDP on the same number is very likely free too
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    const auto send = [&] {
        peer.writeDatagram("\xC4\xE3\xBA\xC3", QHostAddress::LocalHost, port); // 你好
        peer.writeDatagram("AB", QHostAddress::LocalHost, port);
    };
    ListenRun run = Listen({QStringLiteral("udp:127.0.0.1:%1").arg(port), "--count", "2"}, send);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    const QString from = QStringLiteral("127.0.0.1:%1").arg(peer.localPort());
    // The four bytes C4 E3 BA C3 are GBK for two characters; they are decoded and written out as
    // UTF-8, after the sender's address and port.
    EXPECT_EQ(QString::fromUtf8(run.output), QStringLiteral("%1 你好\n%1 AB\n").arg(from));

    // The same port serves again because the first run has returned; with --hex the bytes are
    // shown as they came, undecoded.
    run = Listen({QStringLiteral("udp:127.0.0.1:%1").arg(port), "--count", "2", "--hex"}, send);
    EXPECT_EQ(QString::fromUtf8(run.output), QStringLiteral("%1 C4 E3 BA C3\n%1 41 42\n").arg(from));
}

TEST(CliListen, ARulesFileAnswersWhatArrives)
{
    QTemporaryDir dir;
    const QString rules = dir.filePath(QStringLiteral("automation.json"));
    QFile file(rules);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"rules": [{"name": "who", "channel": "udp", "match": {"exact": "who"}, "reply": {"text": "me"}}]})");
    file.close();
    const quint16 port = UnusedPort();
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    QByteArray answer;
    const ListenRun run = Listen({QStringLiteral("udp:127.0.0.1:%1").arg(port), "--count", "2", "--rules", rules}, [&] {
        peer.writeDatagram("who", QHostAddress::LocalHost, port);
        // Leaves 200 ms for the rule's reply, then sends "bye" as the second frame, which
        // completes --count 2 and lets Listen return.
        QTimer::singleShot(200, [&] {
            // pendingDatagramSize() is -1 when nothing has come; the size is then 0, and the
            // comparison below fails instead of the resize.
            answer.resize(peer.pendingDatagramSize() > 0 ? peer.pendingDatagramSize() : 0);
            peer.readDatagram(answer.data(), answer.size());
            peer.writeDatagram("bye", QHostAddress::LocalHost, port);
        });
    });
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_EQ(answer, QByteArray("me"));

    EXPECT_EQ(Listen({"udp:0", "--rules", dir.filePath("none.json")}).status, 1);
    // A target without a port is a usage error, status 2, while the rules file that cannot be read
    // above gives 1.
    EXPECT_EQ(Listen({"udp", "--count", "1"}).status, 2);
}
