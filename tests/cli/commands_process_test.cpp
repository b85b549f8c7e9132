// The commands as a user runs them: the program built here as a child process
// with no display, against real peers (socat, a pseudo-terminal playing a
// modem, Qt sockets on loopback), with every exit status.
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <signal.h>

#include "tests/network/loopback_peer.h"
#include "tests/parking/program_process.h"
#include "tests/serial/pty_pair.h"

namespace {

// Starts the program as a child process for each check and judges it by its exit status, standard
// output and standard error. Short runs go through RunTcpcom, which starts the child, feeds its
// input and waits; tests that talk to a running child keep the ProgramProcess themselves and call
// Finish at the end. Peers have to be ready before the child needs them, and a listening child has
// to be seen to listen before peers rely on it, hence the polling with qWaitFor.
constexpr int kWaitMs = 20000;

struct Finished {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// Waits before it reads the status and both outputs, so they belong to an ended process. A timeout
// is recorded as a failure, yet the result is still returned for the caller's own messages.
Finished Finish(ProgramProcess& program)
{
    EXPECT_TRUE(program.WaitForExit(kWaitMs));
    return {program.ExitCode(), program.Output(), program.ErrorOutput()};
}

Finished RunTcpcom(const QStringList& arguments, const QByteArray& input = {})
{
    ProgramProcess program(arguments);
    program.Input(input);
    return Finish(program);
}

// A peer started as its own process, ended with the test.
struct Peer {
    QProcess process;
    explicit Peer(const QStringList& arguments)
    {
        process.start(QStringLiteral("socat"), arguments);
        EXPECT_TRUE(process.waitForStarted());
    }
    // A peer still running when a test leaves early is killed, then waited for, since destroying a
    // QProcess that still runs makes Qt warn.
    ~Peer()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

// The README's example: a modem on a serial port answers AT with OK.
TEST(CliProcess, SendFromStandardInputWaitsForTheAwaitedReply)
{
    PtyPair modem;
    ProgramProcess program(
        {"send", QStringLiteral("serial:%1,115200").arg(QString::fromStdString(modem.Name())), "--until", "OK"});
    program.Input("AT\r");
    // The modem answers after it has read the command, so the reply cannot arrive ahead of the
    // request.
    EXPECT_EQ(modem.Read(3), QByteArray("AT\r"));
    modem.Write("\r\nOK\r\n");
    const Finished run = Finish(program);
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    // The output holds the whole reply, including the line ends around the awaited OK.
    EXPECT_EQ(run.output, QByteArray("\r\nOK\r\n")) << run.errors.toStdString() << run.status;
}

TEST(CliProcess, EachStatusSaysWhatHappened)
{
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString quiet = QStringLiteral("tcp:127.0.0.1:%1").arg(silent.serverPort());
    // Nothing listens on this port, so a connection is refused at once instead of timing out.
    const QString closed = QStringLiteral("tcp:127.0.0.1:%1").arg(UnusedPort());
    // In these cases status 3 is an awaited reply that did not come, 2 is arguments that cannot be
    // used, and 1 is a target or file that cannot be opened.
    const struct {
        QStringList arguments;
        int status;
        const char* says; // on standard error
    } cases[] = {
        {{"send", quiet, "AT", "--until", "OK", "--timeout", "0.3"}, 3, "did not come within 0.3 s"},
        {{"send", quiet, "01 0G", "--hex"}, 2, "tcpcom send:"},
        {{"send", closed, "AT"}, 1, "Connection refused"},
        {{"send", "tcp:127.0.0.1", "AT"}, 2, "expected tcp:HOST:PORT"},
        {{"send", quiet, "AT", "--checksum", "md5"}, 2, "'md5' is not a checksum"},
        {{"send", quiet, "AT", "--frobnicate"}, 2, "frobnicate"},
        {{"send", "serial:/dev/tcpcom-no-such-port", "AT"}, 1, "tcpcom send:"},
        {{"listen", "udp:127.0.0.1:0", "--rules", "/nonexistent/automation.json"}, 1, "/nonexistent/automation.json"},
        {{"listen"}, 2, "usage: tcpcom listen TARGET"},
        {{"bridge", quiet}, 2, "usage: tcpcom bridge A B"},
        {{"help", "frobnicate"}, 2, "usage: tcpcom help"},
    };
    for (const auto& c : cases) {
        const Finished run = RunTcpcom(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.says))
            << c.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
        // Failures leave standard output empty, so a script that reads the data never takes a
        // message for it.
        EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    }
}

TEST(CliProcess, HelpNamesEveryOptionOfTheCommand)
{
    for (const QStringList& arguments : {QStringList{"help", "send"}, QStringList{"send", "--help"}}) {
        const Finished run = RunTcpcom(arguments);
        EXPECT_EQ(run.status, 0);
        for (const char* option : {"--hex", "--encoding", "--line-ending", "--escapes", "--checksum", "--file",
                                   "--repeat", "--interval", "--wait", "--until", "--until-hex", "--timeout"})
            EXPECT_TRUE(run.output.contains(option)) << option;
    }
    EXPECT_TRUE(RunTcpcom({"help", "bridge"}).output.contains("--shared"));
    EXPECT_TRUE(RunTcpcom({"listen", "--help"}).output.contains("--rules"));
}

// A file far larger than any buffer on the way arrives whole and in order,
// then the program ends with every byte gone.
TEST(CliProcess, SendFileStreamsEveryByte)
{
    QTemporaryDir dir;
    const QString sent = dir.filePath(QStringLiteral("sent")), heard = dir.filePath(QStringLiteral("heard"));
    // 25,165,831 bytes: the odd 7 keeps the size from being a multiple of a power-of-two buffer,
    // so the end of the file travels as a partial block.
    const QByteArray bytes = Pattern(24 * 1024 * 1024 + 7);
    QFile file(sent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const quint16 port = UnusedPort();
    // With -u socat copies one way, from the socket to the file, and exits when the sender closes.
    // It has no fork option, so it takes a single connection.
    Peer sink({QStringLiteral("-u"), QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
               QStringLiteral("CREATE:%1").arg(heard)});
    // Tries to bind the port rather than connect to it: a trial connection would use up the one
    // that socat accepts. The bind fails once socat holds the port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QTcpSocket().bind(QHostAddress::LocalHost, port) == false; }, kWaitMs));
    const Finished run = RunTcpcom({"send", QStringLiteral("tcp:127.0.0.1:%1").arg(port), "--file", sent});
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    // The program can end while socat is still writing, so the file is read after socat has
    // exited.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink.process.state() == QProcess::NotRunning; }, kWaitMs));
    QFile arrived(heard);
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 24 MB of data.
    EXPECT_TRUE(arrived.readAll() == bytes);
}

// Datagrams from two senders, each a line with its sender; SIGTERM ends the
// listening with status 0.
TEST(CliProcess, ListenShowsEachFrameWithItsPeerUntilTerminated)
{
    const quint16 port = UnusedPort();
    ProgramProcess program({"listen", QStringLiteral("udp:127.0.0.1:%1").arg(port), "--hex"});
    QUdpSocket first, second;
    ASSERT_TRUE(first.bind(QHostAddress::LocalHost, 0) && second.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A datagram sent before the child has bound its port is lost, so it is sent again on
            // each poll until its hex shows up. The line may therefore appear more than once,
            // which is why the checks use contains.
            first.writeDatagram("\x01\xFF", QHostAddress::LocalHost, port);
            return program.Output().contains("01 FF");
        },
        kWaitMs));
    // The child is known to be listening by now, so sending this one once is enough.
    second.writeDatagram("OK", QHostAddress::LocalHost, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.Output().contains("4F 4B"); }, kWaitMs))
        << program.Output().toStdString() << program.ErrorOutput().toStdString();
    EXPECT_TRUE(program.Output().contains(QStringLiteral("127.0.0.1:%1 01 FF").arg(first.localPort()).toUtf8()))
        << program.Output().toStdString();
    EXPECT_TRUE(program.Output().contains(QStringLiteral("127.0.0.1:%1 4F 4B").arg(second.localPort()).toUtf8()));
    program.Signal(SIGTERM);
    EXPECT_EQ(Finish(program).status, 0);

    // Port 0: the port the system chose is said, for the peers to use.
    const Finished chosen = RunTcpcom({"listen", "udp:127.0.0.1:0", "--duration", "0.2"});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_TRUE(chosen.errors.contains("tcpcom listen: listening on port ")) << chosen.errors.toStdString();
}

// A serial device shared on a TCP port: every byte value passes both ways
// unchanged, and a second client is turned away while the first is in.
TEST(CliProcess, BridgeJoinsASerialPortToATcpServerOneClientAtATime)
{
    PtyPair device;
    const quint16 port = UnusedPort();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    ProgramProcess program({"bridge", QStringLiteral("serial:%1,115200").arg(QString::fromStdString(device.Name())),
                            QStringLiteral("tcp-server:127.0.0.1:%1").arg(port), "--log-traffic", log});
    // The port can no longer be bound once the bridge listens on it; a trial connection would take
    // the place of the one client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QTcpSocket().bind(QHostAddress::LocalHost, port) == false; }, kWaitMs));
    RawPeer client(port);
    const QByteArray every = Pattern(4096);
    client.Send(every);
    EXPECT_TRUE(device.Read(every.size()) == every);
    device.Write(every);
    EXPECT_TRUE(client.Read(every.size()) == every);

    RawPeer second(port);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.ErrorOutput().contains("turned away"); }, kWaitMs))
        << program.ErrorOutput().toStdString();
    bool closed = false;
    // Returns when the bridge closes the connection; the flag tells that from a read that merely
    // gave up.
    second.ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
    // Turning the second client away must leave the first one joined: these 17 bytes still reach
    // it.
    device.Write("still the first's");
    EXPECT_EQ(client.Read(17), QByteArray("still the first's"));

    // SIGINT ends the bridge with status 0, and the log is read after the exit, when nothing more
    // is written to it.
    program.Signal(SIGINT);
    EXPECT_EQ(Finish(program).status, 0);
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    EXPECT_TRUE(lines.contains(" RX ") && lines.contains(" TX ")) << lines.left(400).toStdString();
}
