// A serial port shared over Telnet with the COM-PORT-OPTION (RFC 2217): the
// bytes a client sends and what it hears back, on a port opened on a real
// pseudo-terminal; then pyserial, a real client, driving the port through a
// the bridge itself.
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <string>

#include "cli/com_port_line.h"
#include "cli/telnet_com_port.h"
#include "serial/chosen_line.h"
#include "serial/comm.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/program_process.h"
#include "tests/serial/pty_pair.h"

namespace {

// Bytes written as hex, spaces between them for the eye.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// A serial session on one end of a pseudo-terminal, with no flow control (as a
// bridge target opens it).
struct PtyPort {
    // A constructor cannot stop a test with ASSERT, so the result of Open is kept in opened and
    // each test asserts it before using the session. The line settings go onto the port before it
    // opens; the rate goes in with Open.
    PtyPort()
    {
        ApplyChosenLine(session.Port(), ChosenLine{});
        opened = session.Open(QString::fromStdString(pair.Name()), 9600).Ok();
    }

    // The order of these members matters. The session is built with the tap, so the tap must come
    // first, and members are destroyed in reverse, so the session goes away while the tap and the
    // pseudo-terminal still exist.
    PtyPair pair;
    TrafficTap tap;
    SerialSession session{tap};
    bool opened = false;
};

// toPort is what FromNetwork returns, the data left once the Telnet commands are taken out;
// toClient is all that goes out through Reply. An empty array means that nothing may come out on
// that side.
struct ByteCase {
    const char* name;
    QByteArray fromClient;
    QByteArray toPort;
    QByteArray toClient;
};

// The client agrees to the COM-PORT-OPTION (IAC WILL 44); the server
// acknowledges (IAC DO 44) and tells the modem lines, none on a
// pseudo-terminal (NOTIFY-MODEMSTATE 0).
const QByteArray kAgree = Hex("ff fb 2c");
// The server's codes are the client's plus 100: modem state is 7 from the client and 107, hex 6b,
// from the server. In the same way the rate command 01 below is answered with 65 and the flow
// command 05 with 69.
const QByteArray kAgreed = Hex("ff fd 2c  ff fa 2c 6b 00 ff f0");

TEST(CliTelnetComPort, AnswersTheClientsBytes)
{
    // A command is framed as ff fa 2c, code, value, ff f0, and a rate is four bytes, high byte
    // first: 00 00 e1 00 is 57600. A value of 0 asks for the current setting, or 0d for inbound
    // flow, and changes nothing. An answer gives what is in force after the command, which need
    // not be what was asked: seven data bits are answered with 08 here. A 0xFF inside a value is
    // doubled in both directions, so the rate 00 01 00 ff travels as five bytes.
    const ByteCase cases[] = {
        {"data passes", Hex("41 42 00 0a"), Hex("41 42 00 0a"), {}},
        {"IAC IAC is one 0xFF, in runs too", Hex("01 ff ff ff ff ff ff 02"), Hex("01 ff ff ff 02"), {}},
        {"out of binary mode the NUL after a CR is dropped", Hex("0d 00 41 0d 0a 00"), Hex("0d 41 0d 0a 00"), {}},
        {"in binary mode it is data", Hex("ff fb 00 0d 00 41"), Hex("0d 00 41"), Hex("ff fd 00")},
        {"binary mode ends when the client says so", Hex("ff fb 00 ff fc 00 0d 00"), Hex("0d"),
         Hex("ff fd 00 ff fe 00")},
        {"an option already on is not answered again", Hex("ff fb 00 ff fb 00"), {}, Hex("ff fd 00")},
        {"suppress go-ahead both ways", Hex("ff fd 03 ff fb 03"), {}, Hex("ff fb 03 ff fd 03")},
        {"unsupported options are refused, refusals not answered",
         Hex("ff fd 01 ff fb 18 ff fe 01 ff fc 18"),
         {},
         Hex("ff fc 01 ff fe 18")},
        {"other commands carry nothing", Hex("41 ff f1 42 ff f3 43 ff f6"), Hex("41 42 43"), {}},
        {"a client that asks the server to WILL the option", Hex("ff fd 2c"), {}, Hex("ff fb 2c ff fa 2c 6b 00 ff f0")},
        {"a client that does both is served once",
         Hex("ff fb 2c ff fd 2c"),
         {},
         Hex("ff fd 2c ff fa 2c 6b 00 ff f0 ff fb 2c")},
        {"no port command before the option is agreed", Hex("ff fa 2c 01 00 00 e1 00 ff f0 41"), Hex("41"), {}},
        {"rate set, then asked for with 0",
         kAgree + Hex("ff fa 2c 01 00 00 e1 00 ff f0  ff fa 2c 01 00 00 00 00 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 65 00 00 e1 00 ff f0  ff fa 2c 65 00 00 e1 00 ff f0")},
        {"a rate with a 0xFF byte, escaped both ways",
         kAgree + Hex("ff fa 2c 01 00 01 00 ff ff ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 65 00 01 00 ff ff ff f0")},
        // A pseudo-terminal keeps eight data bits and no parity whatever it is
        // told: the answers say what is in force.
        {"data bits, parity and stop bits set",
         kAgree + Hex("ff fa 2c 02 07 ff f0 ff fa 2c 03 03 ff f0 ff fa 2c 04 02 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 66 08 ff f0 ff fa 2c 67 01 ff f0 ff fa 2c 68 02 ff f0")},
        {"and asked for",
         kAgree + Hex("ff fa 2c 04 02 ff f0 ff fa 2c 02 00 ff f0 ff fa 2c 03 00 ff f0 ff fa 2c 04 00 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 68 02 ff f0 ff fa 2c 66 08 ff f0 ff fa 2c 67 01 ff f0 ff fa 2c 68 02 ff f0")},
        {"one and a half stop bits are two with eight data bits",
         kAgree + Hex("ff fa 2c 04 03 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 68 02 ff f0")},
        {"a data size out of range changes nothing",
         kAgree + Hex("ff fa 2c 02 09 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 66 08 ff f0")},
        {"hardware flow, asked for both ways",
         kAgree + Hex("ff fa 2c 05 03 ff f0 ff fa 2c 05 00 ff f0 ff fa 2c 05 0d ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 69 03 ff f0 ff fa 2c 69 03 ff f0 ff fa 2c 69 10 ff f0")},
        {"XON/XOFF inbound only",
         kAgree + Hex("ff fa 2c 05 0f ff f0 ff fa 2c 05 00 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 69 0f ff f0 ff fa 2c 69 01 ff f0")},
        // A pseudo-terminal cannot tell its modem lines (ENOTTY): DTR and RTS
        // are as they were set, the lines it would read are down.
        {"DTR and RTS a device cannot tell are as set",
         kAgree + Hex("ff fa 2c 05 09 ff f0 ff fa 2c 05 0b ff f0 ff fa 2c 05 07 ff f0 ff fa 2c 07 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 69 09 ff f0 ff fa 2c 69 0b ff f0 ff fa 2c 69 09 ff f0 ff fa 2c 6b 00 ff f0")},
        {"modem state mask 255 and line state mask",
         kAgree + Hex("ff fa 2c 0b ff ff ff f0 ff fa 2c 0a 10 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 6f ff ff ff f0 ff fa 2c 6e 10 ff f0")},
        {"purge both ways", kAgree + Hex("ff fa 2c 0c 03 ff f0"), {}, kAgreed + Hex("ff fa 2c 70 03 ff f0")},
        {"the server's signature",
         kAgree + Hex("ff fa 2c 00 ff f0"),
         {},
         kAgreed + Hex("ff fa 2c 64") + "TCP-COM" + Hex("ff f0")},
        {"a subnegotiation cut by a command is dropped", kAgree + Hex("ff fa 2c 01 00 ff fd 03 41"), Hex("41"),
         kAgreed + Hex("ff fb 03")},
        {"data between commands", kAgree + Hex("41 ff fa 2c 02 00 ff f0 ff ff 42"), Hex("41 ff 42"),
         kAgreed + Hex("ff fa 2c 66 08 ff f0")},
    };
    for (const ByteCase& c : cases) {
        // Whole, then one byte a read: a command cut anywhere means the same.
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", whole"));
            // A new port and a new Telnet state for each run, because options agreed and settings
            // made in one run would change the answers in the next.
            PtyPort port;
            ASSERT_TRUE(port.opened);
            TelnetComPort telnet(port.session);
            QByteArray heard;
            // Reply is set before the first byte goes in, since answers come out during
            // FromNetwork. The lambda holds a reference to heard, which therefore has to live as
            // long as telnet is fed.
            telnet.Reply = [&heard](const QByteArray& bytes) { heard += bytes; };
            QByteArray toPort;
            if (byteByByte) {
                // The data may come out over many calls, so the pieces are joined before the
                // comparison. A call that ends inside a command returns nothing for it, and the
                // state waits for the next byte.
                for (qsizetype i = 0; i < c.fromClient.size(); ++i)
                    toPort += telnet.FromNetwork(c.fromClient.sliced(i, 1));
            } else {
                toPort = telnet.FromNetwork(c.fromClient);
            }
            // Compared as spaced hex so that a failure prints bytes that can be read against the
            // table.
            EXPECT_EQ(toPort.toHex(' '), c.toPort.toHex(' '));
            EXPECT_EQ(heard.toHex(' '), c.toClient.toHex(' '));
        }
    }
}

TEST(CliTelnetComPort, EscapesThePortsBytes)
{
    // Each 0xFF is doubled, so three become six, or the client would take it for the start of a
    // command. A NUL after a CR passes as it is, with nothing added or removed. The function is
    // static and depends on no agreed option.
    EXPECT_EQ(TelnetComPort::ToNetwork(Hex("00 ff 41 ff ff 0d 00")).toHex(' '), "00 ff ff 41 ff ff ff ff 0d 00");
    EXPECT_EQ(TelnetComPort::ToNetwork(QByteArray(3, '\xff')), QByteArray(6, '\xff'));
    EXPECT_EQ(TelnetComPort::ToNetwork({}), QByteArray());
}

TEST(CliTelnetComPort, HoldsWhatTheClientSuspendedUntilItResumes)
{
    PtyPort port;
    ASSERT_TRUE(port.opened);
    TelnetComPort telnet(port.session);
    QByteArray heard;
    telnet.Reply = [&heard](const QByteArray& bytes) { heard += bytes; };
    // Command 08 suspends the sending to the client and 09 below resumes it. The option has to be
    // agreed in the same breath, as port commands are ignored before that.
    telnet.FromNetwork(kAgree + Hex("ff fa 2c 08 ff f0"));
    // Drops the answers to the agreement, so that what follows shows only what comes out after the
    // suspension.
    heard.clear();
    // Both kinds of output are held: the port's data and the answer to an option request. They
    // come out on resuming in the order they arose, with the data already escaped: ff 01 becomes
    // ff ff 01, then ff fb 03 follows.
    telnet.FromPort(Hex("ff 01"));
    telnet.FromNetwork(Hex("ff fd 03"));
    EXPECT_EQ(heard.toHex(' '), "");
    telnet.FromNetwork(Hex("ff fa 2c 09 ff f0"));
    EXPECT_EQ(heard.toHex(' '), "ff ff 01 ff fb 03");
    // After the resume nothing is held any more, and the port's bytes go out at once.
    telnet.FromPort(Hex("02"));
    EXPECT_EQ(heard.toHex(' '), "ff ff 01 ff fb 03 02");
}

TEST(CliTelnetComPort, GreetsWithBinaryAndTheOptionAndTakesTheAnswersQuietly)
{
    PtyPort port;
    ASSERT_TRUE(port.opened);
    TelnetComPort telnet(port.session);
    QByteArray heard;
    telnet.Reply = [&heard](const QByteArray& bytes) { heard += bytes; };
    telnet.Greet();
    // The greeting offers binary mode (WILL 0), asks for it (DO 0), offers to suppress go-ahead
    // (WILL 3) and asks the client for the port option (DO 44, hex 2c).
    EXPECT_EQ(heard.toHex(' '), "ff fb 00 ff fd 00 ff fb 03 ff fd 2c");
    heard.clear();
    // The answers to the server's own requests are not answered again.
    EXPECT_EQ(telnet.FromNetwork(Hex("ff fd 00 ff fb 00 ff fd 03 ff fb 2c 0d 00")).toHex(' '), "0d 00");
    // Only the modem state comes out. The DO 44 was already sent in the greeting, so the client's
    // WILL 44 completes the agreement and is not acknowledged again. The client's WILL 0 also
    // turned on binary mode, which is why the NUL after the CR was kept above.
    EXPECT_EQ(heard.toHex(' '), "ff fa 2c 6b 00 ff f0");
}

TEST(CliTelnetComPort, TellsWhichModemLinesChanged)
{
    struct DeltaCase {
        const char* name;
        std::uint8_t before, now, deltas;
    };
    // The lines sit in the high four bits and their changes in the low four, each four places
    // lower: carrier 0x80 gives 0x08, DSR 0x20 gives 0x02, CTS 0x10 gives 0x01. Thus 0x00 to 0x30
    // yields 0x03. Ring differs from the others, as only its end counts: 0x40 to 0x00 yields 0x04,
    // the reverse nothing.
    const DeltaCase cases[] = {
        {"nothing changed", 0xB0, 0xB0, 0x00},        {"carrier came", 0x00, 0x80, 0x08},
        {"carrier went", 0x80, 0x00, 0x08},           {"DSR and CTS came", 0x00, 0x30, 0x03},
        {"a ring began: no delta", 0x00, 0x40, 0x00}, {"a ring ended", 0x40, 0x00, 0x04},
    };
    for (const DeltaCase& c : cases)
        EXPECT_EQ(ModemDeltas(c.before, c.now), c.deltas) << c.name;
}

TEST(CliTelnetComPort, NumbersTheLineAsTheOptionDoes)
{
    struct LineCase {
        const char* name;
        ChosenLine chosen;
        ComPortLine expected;
    };
    const auto chosen = [](int bits, const char* parity, const char* stop, const char* flow) {
        return ChosenLine{bits, QString::fromLatin1(parity), QString::fromLatin1(stop), QString::fromLatin1(flow)};
    };
    // The expected numbers are rate, data size, parity, stop size, outbound flow and inbound flow.
    // Parity counts none, odd, even, mark, space from 1. Stop size 2 means two bits and 3 means
    // one and a half, which holds only with five data bits; with six it turns into 2. Inbound flow
    // has its own numbers, 14 to 16, for what outbound flow calls 1 to 3.
    const LineCase cases[] = {
        {"8N1", chosen(8, "none", "1", "none"), {19200, 8, 1, 1, 1, 14}},
        {"7E2 with XON/XOFF", chosen(7, "even", "2", "xonxoff"), {19200, 7, 3, 2, 2, 15}},
        {"6O1 with hardware flow", chosen(6, "odd", "1", "rtscts"), {19200, 6, 2, 1, 3, 16}},
        {"mark parity", chosen(8, "mark", "1", "none"), {19200, 8, 4, 1, 1, 14}},
        {"space parity", chosen(8, "space", "1", "none"), {19200, 8, 5, 1, 1, 14}},
        {"one and a half stop bits with five data bits", chosen(5, "none", "1.5", "none"), {19200, 5, 1, 3, 1, 14}},
        {"and two with more", chosen(6, "none", "1.5", "none"), {19200, 6, 1, 2, 1, 14}},
    };
    for (const LineCase& c : cases) {
        // A closed port: the settings as the device would have them.
        TComm port;
        // The rate is set by itself because the chosen line carries only data bits, parity, stop
        // bits and flow.
        port.SetBaudRate(19200);
        ApplyChosenLine(port, c.chosen);
        const ComPortLine got = LineInForce(port);
        EXPECT_EQ(got.rate, c.expected.rate) << c.name;
        EXPECT_EQ(got.dataSize, c.expected.dataSize) << c.name;
        EXPECT_EQ(got.parity, c.expected.parity) << c.name;
        EXPECT_EQ(got.stopSize, c.expected.stopSize) << c.name;
        EXPECT_EQ(got.outboundFlow, c.expected.outboundFlow) << c.name;
        EXPECT_EQ(got.inboundFlow, c.expected.inboundFlow) << c.name;
    }
}

// The port's rate as stty reads it on the far end of the pseudo-terminal.
QByteArray SttySpeed(const std::string& device)
{
    // Asks a separate program, so the check does not rest on the code under test. If stty cannot
    // run, the output is empty and the comparison with a rate fails.
    QProcess stty;
    stty.start(QStringLiteral("stty"), {QStringLiteral("-F"), QString::fromStdString(device), QStringLiteral("speed")});
    stty.waitForFinished();
    return stty.readAllStandardOutput().trimmed();
}

// tcpcom bridge serial:PTY tcp-server:PORT --rfc2217, the program itself,
// driven by pyserial as a remote program drives a shared port.
TEST(CliTelnetComPort, PyserialDrivesThePortThroughTheBridge)
{
    PtyPair device;
    const quint16 port = UnusedPort();
    ProgramProcess bridge({"bridge", QStringLiteral("serial:%1,9600").arg(QString::fromStdString(device.Name())),
                           QStringLiteral("tcp-server:127.0.0.1:%1").arg(port), "--rfc2217"});
    // Waits until the bridge listens without connecting to it: as long as this bind succeeds the
    // port is still free, and the temporary socket gives it back at once. The first bind that
    // fails shows that the port is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QTcpSocket().bind(QHostAddress::LocalHost, port) == false; }, 20000));
    QProcess client;
    client.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TCPCOM_SOURCE_DIR "/tests/cli/rfc2217_client.py"), QString::number(port)});
    // Waits up to 20 seconds for a whole line while events keep running, and returns a marker
    // instead of an empty line, so a silent client shows up plainly in the failed comparison.
    const auto said = [&client] {
        if (!QTest::qWaitFor([&client] { return client.canReadLine(); }, 20000))
            return QByteArray("(nothing)");
        return client.readLine().trimmed();
    };
    // Reads the settings anew at each call, since the client changes them between the checks.
    const auto line = [&device] {
        termios t{};
        tcgetattr(device.Slave(), &t);
        return t;
    };
    // Only the character size, parity, stop bits and hardware flow are compared; the other control
    // bits are masked out. The comparisons are for equality, so a parity bit left on fails as well
    // as a missing flow bit.
    const tcflag_t frame = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

    EXPECT_EQ(said(), "opened") << client.readAllStandardError().toStdString();
    EXPECT_EQ(SttySpeed(device.Name()), "9600");

    // A newline on the client's input comes before each next step, so the device can be examined
    // between one step and the next. The client's line is read first, as only then are its changes
    // known to be made.
    client.write("\n");
    EXPECT_EQ(said(), "lines 0 0 0 0 refused 1 1") << client.readAllStandardError().toStdString();
    EXPECT_EQ(SttySpeed(device.Name()), "57600");
    EXPECT_EQ(line().c_cflag & frame, tcflag_t(CS8 | CSTOPB | CRTSCTS));

    client.write("\n");
    const QByteArray wrote = said();
    ASSERT_TRUE(wrote.startsWith("wrote ")) << client.readAllStandardError().toStdString();
    // The second stop bit and hardware flow seen in the step before must be gone again.
    EXPECT_EQ(line().c_cflag & frame, tcflag_t(CS8));
    // Skips the six characters of "wrote "; the rest of the line is the payload in hex.
    const QByteArray payload = QByteArray::fromHex(wrote.mid(6));
    QByteArray heard;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The bytes may arrive in several pieces, so each turn asks only for what is still
            // missing and adds it on. If some never come, the wait ends after ten seconds and the
            // comparison below shows how far it got.
            heard += device.Read(payload.size() - heard.size(), 0);
            return heard.size() >= payload.size();
        },
        10000));
    EXPECT_EQ(heard.toHex(' '), payload.toHex(' '));

    // The device answers with the same bytes backwards.
    QByteArray answer = payload;
    // Reversed so that the client cannot pass by hearing its own payload echoed back.
    std::reverse(answer.begin(), answer.end());
    // Written before the newline that lets the client go on, so the answer is already on its way
    // when the client is asked for it.
    device.Write(answer);
    client.write("\n");
    EXPECT_EQ(said(), "read " + answer.toHex()) << client.readAllStandardError().toStdString();
    // The exit code means something only once the process has ended by itself.
    EXPECT_TRUE(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_FALSE(bridge.ErrorOutput().contains("tcpcom bridge:")) << bridge.ErrorOutput().toStdString();
}

} // namespace
