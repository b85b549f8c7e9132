// Sending the send box and showing what arrives, against real peers on 127.0.0.1.
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "app/display_list.h"
#include "app/form1.h"
#include "codec/hex_form.h"
#include "session/traffic_log.h"
#include "network/server_socket.h"
#include "network/udp_server.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/common/traffic_lines.h"
#include "tests/network/loopback_peer.h"

namespace {

constexpr int kWaitMs = 20000;

// The window with both peer addresses on this machine, in the given mode.
struct Window {
    TForm1 form;
    explicit Window(int mode)
    {
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.ComboBox2->setCurrentIndex(mode);
        form.ComboBox2Change(form.ComboBox2);
    }
    // Clicks Button3 and returns the texts of the error boxes it showed, also
    // those of a UDP host name's lookup.
    QStringList Send(const QString& text)
    {
        form.Memo4->setPlainText(text);
        QStringList shown;
        for (const ShownBox& box : AnswerBoxes([&] {
                 form.Button3->click();
                 EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IdUDPServer1->Resolving(); }, kWaitMs));
             }))
            shown << box.text;
        return shown;
    }
};

// A TCP server on 127.0.0.1 at the window client's address and port.
struct ClientAndPeer : Window {
    Listener listener;

    ClientAndPeer() : Window(0) { form.Edit2->setText(QString::number(listener.Port())); }
    void Connect()
    {
        form.Button4->click();
        EXPECT_TRUE(listener.WaitForAccepted());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Button4->text() == QStringLiteral("断开"); }, kWaitMs));
    }
};

// The same with the window's client connected.
struct ClientToPeer : ClientAndPeer {
    ClientToPeer() { Connect(); }
};

QString LongText(qsizetype bytes)
{
    QString text;
    while (text.size() < bytes)
        text += QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    text.truncate(bytes);
    return text;
}

struct SendCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Send texts and the bytes they go out as, in every mode.
std::vector<SendCase> SendCases()
{
    return {
        {"one byte", QStringLiteral("A"), "A"},
        {"Chinese with line breaks", QStringLiteral("中文\n第二行\n"),
         "\xD6\xD0\xCE\xC4\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n"},
        {"hex digits stay text", QStringLiteral("41 42"), "41 42"},
        {"characters without a code go out as '?'", QString::fromUtf8("x\xED\x95\x9C\xF0\x9F\x98\x80y"), "x??y"},
        {"100,000 bytes", LongText(100000), LongText(100000).toLatin1()},
    };
}

// Texts of the send box with CheckBox1 ticked and the bytes they spell.
std::vector<SendCase> HexSendCases()
{
    QByteArray everyByte(256, Qt::Uninitialized);
    std::iota(everyByte.begin(), everyByte.end(), char(0));
    return {
        {"a request spaced by blanks", QStringLiteral("01 03 00 00 00 0A"), QByteArray("\x01\x03\x00\x00\x00\x0A", 6)},
        {"only separators: nothing over TCP, an empty datagram over UDP", QStringLiteral(" ,\t\n"), QByteArray()},
        {"joined, prefixed, comma-separated, either case", QStringLiteral("0102 0x0a,0XfF\n7f"), "\x01\x02\x0A\xFF\x7F"},
        {"hex digits are bytes, not text", QStringLiteral("41 42"), "AB"},
        {"every byte value in the hex form", HexForm(everyByte), everyByte},
    };
}

// Ticks CheckBox1 and sends every hex case; `expectNext` checks that the far
// end gets exactly the given bytes next. Then a bad token shows the error box
// and sends nothing: the next bytes the far end gets are the marker's.
void ExpectHexSends(Window& w, const std::function<void(const QByteArray&, const char*)>& expectNext)
{
    w.form.CheckBox1->setChecked(true);
    for (const SendCase& c : HexSendCases()) {
        EXPECT_TRUE(w.Send(c.text).isEmpty()) << c.name;
        expectNext(c.bytes, c.name);
    }
    EXPECT_EQ(w.Send(QStringLiteral("01 02 0g 03")),
              QStringList{QStringLiteral("'0g' 不是有效的十六进制数（第 3 项）")});
    EXPECT_TRUE(w.Send(QStringLiteral("7C")).isEmpty());
    expectNext("|", "the marker after a bad token");
}

TEST(NetworkIo, ClientSendsTheSendBoxToItsServer)
{
    ClientToPeer w;
    for (const SendCase& c : SendCases()) {
        EXPECT_TRUE(w.Send(c.text).isEmpty()) << c.name;
        EXPECT_EQ(w.listener.Read(c.bytes.size()), c.bytes) << c.name;
    }
    // An empty send box sends nothing: the next byte the peer sees is the marker.
    EXPECT_TRUE(w.Send(QString()).isEmpty());
    w.Send(QStringLiteral("|"));
    EXPECT_EQ(w.listener.Read(1), "|");
    EXPECT_EQ(w.form.Memo3->toPlainText(), QString()); // sending shows nothing
}

TEST(NetworkIo, ClientWithTheHexBoxTickedSendsTheBytesTheTextSpells)
{
    ClientToPeer w;
    ExpectHexSends(w, [&](const QByteArray& bytes, const char* name) {
        EXPECT_EQ(w.listener.Read(bytes.size()), bytes) << name;
    });
}

TEST(NetworkIo, ClientNotConnectedSendsNothingAndShowsNothing)
{
    ClientAndPeer w;
    const QString status = w.form.StatusBar1->PanelText(0);
    EXPECT_TRUE(w.Send(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(w.form.StatusBar1->PanelText(0), status);
    EXPECT_EQ(w.form.Memo3->toPlainText(), QString());
    // Connected afterwards: the first byte the server gets is the marker.
    w.Connect();
    w.Send(QStringLiteral("|"));
    EXPECT_EQ(w.listener.Read(1), "|");
}

// The window's server on a port of the system's choice with `count` clients.
struct ServerWithClients : Window {
    std::vector<std::unique_ptr<RawPeer>> clients;

    explicit ServerWithClients(int count = 3) : Window(1)
    {
        form.Edit2->setText(QStringLiteral("0"));
        form.Button4->click();
        for (int i = 0; i < count; ++i)
            Join();
    }
    // One more client, taken by the server.
    RawPeer& Join()
    {
        clients.push_back(std::make_unique<RawPeer>(form.ServerSocket1->LocalPort()));
        const auto count = qsizetype(clients.size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == count; }, kWaitMs));
        return *clients.back();
    }
};

TEST(NetworkIo, ServerSendsTheSendBoxToEveryClient)
{
    ServerWithClients w;
    for (const SendCase& c : SendCases()) {
        EXPECT_TRUE(w.Send(c.text).isEmpty()) << c.name;
        for (auto& client : w.clients)
            EXPECT_EQ(client->Read(c.bytes.size()), c.bytes) << c.name;
    }
}

TEST(NetworkIo, ServerWithTheHexBoxTickedSendsTheBytesToEveryClient)
{
    ServerWithClients w;
    ExpectHexSends(w, [&](const QByteArray& bytes, const char* name) {
        for (auto& client : w.clients)
            EXPECT_EQ(client->Read(bytes.size()), bytes) << name;
    });
}

TEST(NetworkIo, ServerGoesOnPastAClientThatFailed)
{
    ServerWithClients w;
    w.clients[1]->Reset();
    w.Send(QStringLiteral("first\n"));
    w.Send(QStringLiteral("second\n"));
    for (const int i : {0, 2})
        EXPECT_EQ(w.clients[i]->Read(15), "first\r\nsecond\r\n") << "client " << i;
}

// The displays page lists every client of the server with the last message
// the send box sent it; one that reset stays listed with the reason.
TEST(NetworkIo, TheDisplaysPageListsEachClientWithItsLastMessageAndWhyOneWent)
{
    ServerWithClients w(2);
    const DisplayTable& table = *w.form.Displays;
    const auto cell = [&](int row, int column) { return table.data(table.index(row, column)).toString(); };
    ASSERT_EQ(table.rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cell(i, 0), w.form.ServerSocket1->ConnectionAt(i)->PeerEndpoint());
        EXPECT_TRUE(cell(i, 3).isEmpty()) << "nothing sent yet";
    }
    w.Send(QStringLiteral("/P02201212>"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cell(i, 3), QStringLiteral("/P02201212>"));
        EXPECT_FALSE(cell(i, 4).isEmpty()) << "when it was sent";
    }
    w.clients[1]->Reset();
    w.Send(QStringLiteral("again"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form.ServerSocket1->ConnectionCount() == 1; }, kWaitMs));
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("已连接"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("连接被重置"));
}

TEST(NetworkIo, ServerWithoutClientsSendsNothing)
{
    ServerWithClients w(0);
    EXPECT_TRUE(w.Send(QStringLiteral("A")).isEmpty());
    EXPECT_EQ(w.form.ServerSocket1->ConnectionCount(), 0);
    // A client that comes afterwards gets the marker first.
    RawPeer& client = w.Join();
    w.Send(QStringLiteral("|"));
    EXPECT_EQ(client.Read(1), "|");
}

TEST(NetworkIo, ClientReadShowsTextThenHexInMemo3)
{
    ClientToPeer w;
    const auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return w.form.Memo3->toPlainText() == text; }, kWaitMs);
    };
    w.listener.accepted->write("\xB3");
    w.listener.accepted->flush();
    EXPECT_TRUE(shows(QString()));
    w.listener.accepted->write("\xB5\xCE\xBB\r\n");
    EXPECT_TRUE(shows(QStringLiteral("车位\n"))) << w.form.Memo3->toPlainText().toStdString();
    w.listener.accepted->write(QByteArray("A\0B", 3));
    EXPECT_TRUE(shows(QStringLiteral("车位\nAB")));
    w.form.chk_TcpHex->setChecked(true);
    w.listener.accepted->write(QByteArray("\x00\xFF\x0A", 3));
    EXPECT_TRUE(shows(QStringLiteral("车位\nAB00 FF 0A ")));
}

TEST(NetworkIo, ServerClientsSendingAtOnceAllLandInMemo3)
{
    ServerWithClients w;
    constexpr int kEach = 30000;
    for (int round = 0; round < 10; ++round)
        for (int i = 0; i < 3; ++i)
            w.clients[i]->Send(QByteArray(kEach / 10, char('a' + i)));
    // The box parts such long lines where it wraps them: those breaks are not received text.
    const auto shownText = [&] { return w.form.Memo3->toPlainText().remove(u'\n'); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText().size() >= 3 * qsizetype{kEach}; }, kWaitMs));
    const QString shown = shownText();
    EXPECT_EQ(shown.size(), 3 * kEach);
    for (const QChar letter : {u'a', u'b', u'c'})
        EXPECT_EQ(shown.count(letter), kEach) << char(letter.unicode());
}

// The window in UDP mode with a receiver on 127.0.0.1 at Edit3 and Edit4.
struct UdpAndReceiver : Window {
    QUdpSocket receiver;

    UdpAndReceiver() : Window(2)
    {
        EXPECT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
        form.Edit4->setText(QString::number(receiver.localPort()));
    }
    // Starts the window's endpoint on a port of the system's choice.
    void Start()
    {
        form.Edit2->setText(QStringLiteral("0"));
        form.Button4->click();
        EXPECT_EQ(form.Button4->text(), QStringLiteral("断开"));
    }
    // The next datagram, or nothing after the time limit.
    std::optional<QByteArray> Received()
    {
        if (!QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, kWaitMs))
            return std::nullopt;
        return receiver.receiveDatagram().data();
    }
};

// The same with the window's endpoint started.
struct UdpToReceiver : UdpAndReceiver {
    UdpToReceiver() { Start(); }
};

TEST(NetworkIo, UdpSendsOneDatagramToEdit3AndEdit4)
{
    UdpToReceiver w;
    std::vector<SendCase> cases = SendCases();
    cases.erase(cases.end() - 1); // longer than a datagram
    cases.push_back({"empty send box: an empty datagram", QString(), QByteArray()});
    cases.push_back({"largest datagram", LongText(65507), LongText(65507).toLatin1()});
    for (const SendCase& c : cases) {
        EXPECT_TRUE(w.Send(c.text).isEmpty()) << c.name;
        EXPECT_EQ(w.Received(), c.bytes) << c.name;
    }
    w.form.Edit3->setText(QStringLiteral("LocalHost"));
    w.Send(QStringLiteral("named"));
    EXPECT_EQ(w.Received(), "named");
}

// What a peer sends to the bound port shows in Memo3, a datagram to a batch,
// in text or hex as chk_TcpHex says and with its source when stamped, and is
// counted; the largest datagram arrives whole.
TEST(NetworkIo, UdpShowsEachDatagramItReceives)
{
    UdpToReceiver w;
    const QString source = QStringLiteral("127.0.0.1:%1").arg(w.receiver.localPort());
    const auto send = [&](const QByteArray& datagram) {
        ASSERT_EQ(w.receiver.writeDatagram(datagram, QHostAddress::LocalHost, w.form.IdUDPServer1->LocalPort()),
                  datagram.size());
    };
    const auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return w.form.Memo3->toPlainText() == text; }, kWaitMs);
    };
    send("\xB3\xB5\xCE\xBB"); // 车位 in code page 936
    EXPECT_TRUE(shows(QStringLiteral("车位"))) << w.form.Memo3->toPlainText().toStdString();
    w.form.chk_TcpHex->setChecked(true);
    send(QByteArray("\x00\xFF", 2));
    EXPECT_TRUE(shows(QStringLiteral("车位00 FF ")));
    w.form.chk_TcpHex->setChecked(false);
    w.form.TcpOptions.Stamps->setChecked(true);
    send("stamped");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form.Memo3->toPlainText().endsWith(u"stamped"); }, kWaitMs));
    const QString stampedLine = w.form.Memo3->toPlainText().split(u'\n').last();
    EXPECT_TRUE(stampedLine.endsWith(QStringLiteral("] %1 stamped").arg(source))) << stampedLine.toStdString();
    EXPECT_EQ(w.form.Counters.Count(Side::Network, TrafficDirection::Received), 4u + 2u + 7u);

    w.form.TcpOptions.Stamps->setChecked(false);
    w.form.Button6->click();
    const QByteArray largest(65507, 'u');
    send(largest);
    // The box parts so long a line where it wraps it: those breaks are not received text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form.Memo3->toPlainText().remove(u'\n').size() == largest.size(); },
                                kWaitMs));
}

// A name is looked up while the window goes on ("127.1" is one that needs no
// name server): Button3 returns before the datagram leaves, and datagrams
// asked for later, to an address, still leave after it.
TEST(NetworkIo, UdpToANameSendsOnceItIsFoundWithoutHoldingTheWindow)
{
    UdpToReceiver w;
    w.form.Memo4->setPlainText(QStringLiteral("to a name"));
    w.form.Edit3->setText(QStringLiteral("127.1"));
    EXPECT_TRUE(AnswerBoxes([&] {
                    w.form.Button3->click();
                    EXPECT_TRUE(w.form.IdUDPServer1->Resolving());
                    EXPECT_FALSE(w.receiver.hasPendingDatagrams());
                    w.form.Memo4->setPlainText(QStringLiteral("to an address"));
                    w.form.Edit3->setText(QStringLiteral("127.0.0.1"));
                    w.form.Button3->click();
                }).empty());
    EXPECT_EQ(w.Received(), "to a name");
    EXPECT_EQ(w.Received(), "to an address");
    EXPECT_FALSE(w.form.IdUDPServer1->Resolving());
}

TEST(NetworkIo, UdpWithTheHexBoxTickedSendsTheBytesAsOneDatagram)
{
    UdpToReceiver w;
    ExpectHexSends(w, [&](const QByteArray& bytes, const char* name) { EXPECT_EQ(w.Received(), bytes) << name; });
}

TEST(NetworkIo, UdpErrorsShowInTheErrorBoxAndSendNothing)
{
    const struct {
        const char* name;
        QString host;
        QString port;
        QString text;
        QString error;
        bool hex = false;
    } cases[] = {
        {"port not a number", QStringLiteral("127.0.0.1"), QStringLiteral("abc"), QStringLiteral("x"),
         QStringLiteral("'abc' is not a valid integer value")},
        // Of the endpoint's own errors (udp_server_test.cpp), one it raises and
        // one it reports after a lookup: the window's error box shows both.
        {"datagram too large", QStringLiteral("127.0.0.1"), QString(), LongText(65508),
         QStringLiteral("Package Size Too Big.")},
        {"unknown host", QStringLiteral("no such host"), QString(), QStringLiteral("x"),
         QStringLiteral("Host not found.")},
        {"bad hex token, read before the bad port", QStringLiteral("127.0.0.1"), QStringLiteral("abc"),
         QStringLiteral("01 0g"), QStringLiteral("'0g' 不是有效的十六进制数（第 2 项）"), true},
    };
    UdpToReceiver w;
    const QString port = w.form.Edit4->text();
    for (const auto& c : cases) {
        w.form.Edit3->setText(c.host);
        w.form.Edit4->setText(c.port.isNull() ? port : c.port);
        w.form.CheckBox1->setChecked(c.hex);
        const QStringList shown = w.Send(c.text);
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_TRUE(shown[0].contains(c.error)) << c.name << ": " << shown[0].toStdString();
        // Nothing went out: the next datagram is the marker.
        w.form.Edit3->setText(QStringLiteral("127.0.0.1"));
        w.form.Edit4->setText(port);
        w.form.CheckBox1->setChecked(false);
        w.Send(QStringLiteral("|"));
        EXPECT_EQ(w.Received(), "|") << c.name;
    }
}

TEST(NetworkIo, UdpNeverStartedSendsNothing)
{
    UdpAndReceiver w;
    const QString port = w.form.Edit4->text();
    w.form.Edit4->setText(QStringLiteral("abc")); // not even read
    EXPECT_TRUE(w.Send(QStringLiteral("A")).isEmpty());
    w.form.Edit4->setText(port);
    EXPECT_TRUE(w.Send(QStringLiteral("B")).isEmpty());
    EXPECT_FALSE(w.form.IdUDPServer1->Active());
    // Started afterwards: the first datagram the receiver gets is the marker.
    w.Start();
    w.Send(QStringLiteral("|"));
    EXPECT_EQ(w.Received(), "|");
}

// One line per batch on each network channel, with the peer's address and port.
TEST(NetworkIo, EveryBatchOnEachChannelGoesToTheTrafficLog)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    TrafficLog log(path);
    const auto shows = [](Window& w, const QString& text) {
        return QTest::qWaitFor([&] { return w.form.Memo3->toPlainText().endsWith(text); }, kWaitMs);
    };
    QString serverPeer;
    QStringList clientPeers; // in the order the server took them
    QString udpPeer;
    {
        ClientToPeer w;
        w.form.SetTrafficLog(&log);
        serverPeer = QStringLiteral("127.0.0.1:%1").arg(w.listener.Port());
        w.Send(QStringLiteral("to the server"));
        EXPECT_EQ(w.listener.Read(13), "to the server");
        w.listener.accepted->write("from the server");
        EXPECT_TRUE(shows(w, QStringLiteral("from the server")));
    }
    {
        ServerWithClients w;
        w.form.SetTrafficLog(&log);
        for (int i = 0; i < 3; ++i)
            clientPeers << w.form.ServerSocket1->ConnectionAt(i)->PeerEndpoint();
        w.Send(QStringLiteral("to each client"));
        for (auto& client : w.clients)
            EXPECT_EQ(client->Read(14), "to each client");
        w.clients[1]->Send("from a client");
        EXPECT_TRUE(shows(w, QStringLiteral("from a client")));
    }
    {
        UdpToReceiver w;
        w.form.SetTrafficLog(&log);
        udpPeer = QStringLiteral("127.0.0.1:%1").arg(w.receiver.localPort());
        w.Send(QStringLiteral("a datagram"));
        EXPECT_EQ(w.Received(), "a datagram");
        w.receiver.writeDatagram("a reply", QHostAddress::LocalHost, w.form.IdUDPServer1->LocalPort());
        EXPECT_TRUE(shows(w, QStringLiteral("a reply")));
    }
    log.Finish();

    const QString tx = QStringLiteral("TX");
    const QString rx = QStringLiteral("RX");
    const QString client = QStringLiteral("tcp-client");
    const QString server = QStringLiteral("tcp-server");
    ASSERT_EQ(clientPeers.size(), 3);
    const std::vector<TrafficLine> expected{
        {tx, client, serverPeer, "to the server"},
        {rx, client, serverPeer, "from the server"},
        {tx, server, clientPeers[0], "to each client"},
        {tx, server, clientPeers[1], "to each client"},
        {tx, server, clientPeers[2], "to each client"},
        {rx, server, clientPeers[1], "from a client"},
        {tx, QStringLiteral("udp"), udpPeer, "a datagram"},
        {rx, QStringLiteral("udp"), udpPeer, "a reply"},
    };
    EXPECT_EQ(ReadTrafficLines(path), expected);
    for (const QString& peer : clientPeers)
        EXPECT_TRUE(peer.startsWith(QLatin1String("127.0.0.1:"))) << peer.toStdString();
    clientPeers.removeDuplicates();
    EXPECT_EQ(clientPeers.size(), 3);
}

} // namespace
