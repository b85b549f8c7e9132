// The window's network modes: the toggle in every mode and caption, the socket
// events that drive caption, indicator and status, mode changes and closing,
// all against real peers on 127.0.0.1.
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <tuple>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/form1.h"
#include "network/client_socket.h"
#include "network/server_socket.h"
#include "network/udp_server.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/loopback_peer.h"
#include "tests/network/run_after.h"

namespace {

const QString kConnect = QStringLiteral("连接");
const QString kDisconnect = QStringLiteral("断开");
const QString kStart = QStringLiteral("启动");
const QString kStop = QStringLiteral("停止");

enum Mode { Client = 0, Server = 1, Udp = 2 };

// What the top row shows.
struct Look {
    QString caption;
    QColor shape;
    QString status;
    bool timer;
    bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look)
{
    return out << look.caption.toStdString() << " / " << look.shape.name().toStdString() << " / "
               << look.status.toStdString() << " / timer " << look.timer;
}

struct Window {
    TForm1 form;
    // Every status text the socket events left, in order.
    QStringList statuses;

    Window()
    {
        // Never the window's default addresses: only 127.0.0.1 is a target here.
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        RecordStatuses();
    }

    void Pick(int mode)
    {
        form.ComboBox2->setCurrentIndex(mode);
        emit form.ComboBox2->activated(mode);
    }

    // Clicks the toggle; returns the texts of the error boxes it showed.
    QStringList Click()
    {
        QStringList texts;
        for (const ShownBox& box : AnswerBoxes([&] { form.Button4->click(); }))
            texts << box.text;
        return texts;
    }

    Look Now() const
    {
        return {form.Button4->text(), form.Shape2->BrushColor(), form.StatusBar1->PanelText(0), form.Timer1->isActive()};
    }

    bool WaitForCaption(const QString& caption)
    {
        return QTest::qWaitFor([&] { return form.Button4->text() == caption; }, 20000);
    }

    bool WaitForStatuses(qsizetype count)
    {
        return QTest::qWaitFor([&] { return statuses.size() >= count; }, 20000);
    }

    // Starts the server on a port of the system's choice; returns that port.
    uint16_t StartServer()
    {
        Pick(Server);
        form.Edit2->setText(QStringLiteral("0"));
        EXPECT_EQ(Click(), QStringList());
        return form.ServerSocket1->LocalPort();
    }

private:
    void RecordStatuses()
    {
        const auto record = [this] { statuses << form.StatusBar1->PanelText(0); };
        RunAfter(form.ClientSocket1->OnConnect, record);
        RunAfter(form.ClientSocket1->OnDisconnect, record);
        RunAfter(form.ClientSocket1->OnError, record);
        RunAfter(form.ServerSocket1->OnClientConnect, record);
        RunAfter(form.ServerSocket1->OnClientDisconnect, record);
        RunAfter(form.ServerSocket1->OnClientError, record);
    }
};

TEST(NetworkMode, ToggleInEveryModeAndCaption)
{
    const QString before = QStringLiteral("before");
    const Look unchanged{QString(), clGreen, before, true};
    const struct {
        Mode mode;
        QString caption;
        Look after; // an empty caption: the caption clicked
        bool udpShown;
    } cases[] = {
        {Client, kConnect, unchanged, false},
        {Client, kDisconnect, unchanged, false},
        {Client, kStart, unchanged, false},
        {Client, kStop, unchanged, false},
        {Server, kStart, {kStart, clGreen, QStringLiteral("服务已启动，等待连接..."), true}, false},
        {Server, kConnect, {kStart, clSilver, QStringLiteral("服务器已停止。"), false}, false},
        {Server, kDisconnect, {kStart, clSilver, QStringLiteral("服务器已停止。"), false}, false},
        {Server, kStop, {kStart, clSilver, QStringLiteral("服务器已停止。"), false}, false},
        {Udp, kConnect, {kDisconnect, clGreen, QStringLiteral("UDPServer已连接！"), true}, true},
        {Udp, kDisconnect, {kConnect, clSilver, QStringLiteral("UDPServer已断开！"), true}, false},
        {Udp, kStart, {kConnect, clSilver, QStringLiteral("UDPServer已断开！"), true}, false},
        {Udp, kStop, {kConnect, clSilver, QStringLiteral("UDPServer已断开！"), true}, false},
    };
    for (const auto& c : cases) {
        Window w;
        w.Pick(c.mode);
        w.form.Button4->setText(c.caption);
        w.form.Shape2->SetBrushColor(clGreen);
        w.form.StatusBar1->SetPanelText(0, before);
        w.form.Timer1->start();
        // Nothing listens there: a connect attempt is refused.
        w.form.Edit2->setText(c.mode == Client ? QString::number(UnusedPort()) : QStringLiteral("0"));
        EXPECT_EQ(w.Click(), QStringList());
        Look expected = c.after;
        if (expected.caption.isEmpty())
            expected.caption = c.caption;
        const auto label = &c - cases;
        EXPECT_EQ(w.Now(), expected) << label;
        EXPECT_EQ(!w.form.Edit3->isHidden(), c.udpShown) << label;
        EXPECT_EQ(!w.form.Edit4->isHidden(), c.udpShown) << label;
        EXPECT_EQ(w.form.ServerSocket1->Active(), c.mode == Server && c.caption == kStart) << label;
        EXPECT_EQ(w.form.IdUDPServer1->Active(), c.mode == Udp && c.caption == kConnect) << label;
        EXPECT_EQ(w.form.IdUDPServer1->Bindings().size(), c.mode == Udp && c.caption == kConnect ? 1u : 0u) << label;
    }
}

TEST(NetworkMode, ClientConnectsAndEndsEachWay)
{
    // How the connection ends: by the button, the peer closing, or the peer resetting.
    for (int end = 0; end < 3; ++end) {
        Window w;
        Listener peer;
        w.form.Edit2->setText(QString::number(peer.Port()));
        w.Click();
        ASSERT_TRUE(w.WaitForCaption(kDisconnect));
        EXPECT_EQ(w.Now(), (Look{kDisconnect, clGreen, QStringLiteral("已经连接到 127.0.0.1"), false}));
        if (end == 0) {
            w.Click();
        } else {
            ASSERT_TRUE(peer.WaitForAccepted());
            if (end == 2) {
                const linger reset{1, 0};
                setsockopt(int(peer.accepted->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            peer.accepted->abort();
        }
        ASSERT_TRUE(w.WaitForCaption(kConnect)) << end;
        EXPECT_EQ(w.Now(), (Look{kConnect, clSilver, QStringLiteral("已经断开与 127.0.0.1 的连接。"), false})) << end;
        if (end == 0) {
            EXPECT_TRUE(peer.WaitForClosed());
        }
    }
}

TEST(NetworkMode, ClientConnectFailuresShowTheirTexts)
{
    // The original text, then the host, the port and the reason.
    const QString error = QStringLiteral("与服务器端的连接发生错误！（%1:%2：%3）");
    const struct {
        QString host;
        QString reason;
        bool disconnects; // a disconnect event follows the error's
    } cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("连接被拒绝"), false},
        // A host not found has no peer to name: the error's text stays through
        // the disconnect event, where a blank address once took its place.
        {QStringLiteral("no such host"), QStringLiteral("找不到主机"), true},
        {QString(), QStringLiteral("找不到主机"), true},
    };
    for (const auto& c : cases) {
        Window w;
        w.form.Edit1->setText(c.host);
        const uint16_t port = UnusedPort();
        w.form.Edit2->setText(QString::number(port));
        const QString text = error.arg(c.host).arg(port).arg(c.reason);
        const QStringList statuses = c.disconnects ? QStringList{text, text} : QStringList{text};
        QStringList boxes;
        for (const ShownBox& box : AnswerBoxes([&] {
                 w.form.Button4->click();
                 ASSERT_TRUE(w.WaitForStatuses(statuses.size()));
             }))
            boxes << box.text;
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(w.statuses, statuses) << c.host.toStdString();
        EXPECT_EQ(w.Now(), (Look{kConnect, clSilver, statuses.back(), false}));
        // The operator can try again; nothing more of the failed attempt comes
        // before the new connection's status.
        Listener peer;
        w.form.Edit1->setText(QStringLiteral("127.0.0.1"));
        w.form.Edit2->setText(QString::number(peer.Port()));
        EXPECT_TRUE(AnswerBoxes([&] {
                        w.form.Button4->click();
                        EXPECT_TRUE(w.WaitForCaption(kDisconnect));
                    }).empty());
        EXPECT_EQ(w.statuses.size(), statuses.size() + 1) << w.statuses.join(u'|').toStdString();
    }
}

// An IPv6 address is often written in brackets, and pasted with spaces.
TEST(NetworkMode, ClientTakesAnIPv6AddressInBrackets)
{
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHostIPv6));
    for (const QString& typed : {QStringLiteral("[::1]"), QStringLiteral(" ::1 ")}) {
        Window w;
        w.form.Edit1->setText(typed);
        w.form.Edit2->setText(QString::number(peer.serverPort()));
        w.Click();
        ASSERT_TRUE(w.WaitForCaption(kDisconnect)) << w.statuses.join(u'|').toStdString();
        EXPECT_EQ(w.Now(), (Look{kDisconnect, clGreen, QStringLiteral("已经连接到 ::1"), false}));
    }
}

TEST(NetworkMode, ServerFollowsItsClientsAndOnlyTheLastLeavingShows)
{
    Window w;
    const uint16_t port = w.StartServer();
    EXPECT_EQ(w.Now(), (Look{kStart, clSilver, QStringLiteral("服务已启动，等待连接..."), true}));
    auto first = std::make_unique<RawPeer>(port);
    ASSERT_TRUE(w.WaitForCaption(kStop));
    const Look joined{kStop, clGreen, QStringLiteral("已经监听到客户端 127.0.0.1"), true};
    EXPECT_EQ(w.Now(), joined);
    RawPeer second(port);
    ASSERT_TRUE(w.WaitForStatuses(2));
    first.reset();
    ASSERT_TRUE(w.WaitForStatuses(3));
    EXPECT_EQ(w.Now(), joined);
    EXPECT_EQ(w.form.ServerSocket1->ConnectionCount(), 1);
    second.Close();
    ASSERT_TRUE(w.WaitForCaption(kStart));
    // The server still listens and the timer still runs.
    EXPECT_EQ(w.Now(), (Look{kStart, clSilver, QStringLiteral("服务器断开与客户端连接。"), true}));
    RawPeer third(port);
    EXPECT_TRUE(w.WaitForCaption(kStop));
}

TEST(NetworkMode, RestartingTheServerLeavesTheRunningTimerAlone)
{
    Window w;
    w.StartServer();
    ASSERT_TRUE(w.form.Timer1->isActive());
    QTest::qWait(200);
    const int remaining = w.form.Timer1->remainingTime();
    // No client came, so the caption still reads "启动": the click restarts the listener.
    EXPECT_EQ(w.Click(), QStringList());
    EXPECT_TRUE(w.form.ServerSocket1->Active());
    // Enabling a running timer does not begin its period anew.
    EXPECT_LE(w.form.Timer1->remainingTime(), remaining);
}

TEST(NetworkMode, StoppingTheServerClosesItsClientsWithoutTheirTexts)
{
    Window w;
    const uint16_t port = w.StartServer();
    RawPeer first(port);
    RawPeer second(port);
    ASSERT_TRUE(w.WaitForStatuses(2));
    EXPECT_EQ(w.Click(), QStringList());
    EXPECT_EQ(w.Now(), (Look{kStart, clSilver, QStringLiteral("服务器已停止。"), false}));
    for (RawPeer* peer : {&first, &second}) {
        bool closed = false;
        peer->ReadUntilClosed(&closed);
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(w.statuses.size(), 2);
    EXPECT_FALSE(RawPeer(port).Connected());
}

TEST(NetworkMode, ClientFailingMidSendShowsTheErrorThenTheLeaving)
{
    Window w;
    const uint16_t port = w.StartServer();
    RawPeer peer(port);
    ASSERT_TRUE(w.WaitForStatuses(1));
    peer.Reset();
    QStringList boxes;
    for (const ShownBox& box : AnswerBoxes([&] {
             w.form.ServerSocket1->ConnectionAt(0)->SendString(QByteArray(16 << 20, 'x'));
             ASSERT_TRUE(w.WaitForStatuses(3));
         }))
        boxes << box.text;
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(w.statuses.mid(1), (QStringList{QStringLiteral("客户端的连接发生错误！"),
                                              QStringLiteral("服务器断开与客户端连接。")}));
    EXPECT_EQ(w.Now(), (Look{kStart, clSilver, QStringLiteral("服务器断开与客户端连接。"), true}));
}

TEST(NetworkMode, PortTextsThatAreNotIntegersShowTheConversionError)
{
    for (const Mode mode : {Client, Server, Udp}) {
        for (const char* text : {"", "abc", "99999999999"}) {
            Window w;
            w.Pick(mode);
            const Look before = w.Now();
            w.form.Edit2->setText(QString::fromLatin1(text));
            EXPECT_EQ(w.Click(), QStringList{QStringLiteral("'%1' is not a valid integer value").arg(text)})
                << mode << text;
            EXPECT_EQ(w.Now(), before) << mode << text;
            EXPECT_FALSE(w.form.ServerSocket1->Active());
            EXPECT_FALSE(w.form.IdUDPServer1->Active());
            if (mode == Udp) {
                // The binding was added with the address before the port failed.
                ASSERT_EQ(w.form.IdUDPServer1->Bindings().size(), 1u);
                EXPECT_EQ(w.form.IdUDPServer1->Bindings()[0].IP, QStringLiteral("127.0.0.1"));
                EXPECT_EQ(w.form.IdUDPServer1->Bindings()[0].Port, 0);
            }
        }
    }
}

TEST(NetworkMode, PortTextsUseTheirLow16Bits)
{
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"-1", 65535}, {"70000", 4464}, {"7799", 7799}};
    for (const auto& c : cases) {
        Window w;
        w.form.Edit2->setText(QString::fromLatin1(c.text));
        // Whether these ports are free here does not matter: a box saying
        // one is in use is no failure of this test.
        std::ignore = AnswerBoxes([&] { w.form.Button4->click(); });
        EXPECT_EQ(w.form.ClientSocket1->Port, c.port) << c.text;
        w.Pick(Server);
        std::ignore = AnswerBoxes([&] { w.form.Button4->click(); });
        EXPECT_EQ(w.form.ServerSocket1->Port, c.port) << c.text;
        w.Pick(Udp);
        w.form.Button4->setText(kConnect);
        std::ignore = AnswerBoxes([&] { w.form.Button4->click(); });
        ASSERT_EQ(w.form.IdUDPServer1->Bindings().size(), 1u);
        EXPECT_EQ(w.form.IdUDPServer1->Bindings()[0].Port, c.port) << c.text;
    }
}

// A port that another socket holds: the window shows the endpoint's reason in
// the error box (the texts are the endpoints', server_socket_test.cpp and
// udp_server_test.cpp) and stays as it was.
TEST(NetworkMode, PortInUseShowsTheReasonAndChangesNothing)
{
    QTcpServer tcpHolder;
    ASSERT_TRUE(tcpHolder.listen(QHostAddress::AnyIPv4, 0));
    QUdpSocket udpHolder;
    ASSERT_TRUE(udpHolder.bind(QHostAddress::LocalHost, 0));
    const struct {
        Mode mode;
        uint16_t port;
        QString reason;
    } cases[] = {
        {Server, tcpHolder.serverPort(),
         QStringLiteral("Windows socket error: %1 (%2), on API 'bind'")
             .arg(QString::fromLocal8Bit(std::strerror(EADDRINUSE)))
             .arg(EADDRINUSE)},
        {Udp, udpHolder.localPort(), QStringLiteral("Could not bind socket. Address and port are already in use.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Window w;
        w.Pick(c.mode);
        const Look before = w.Now();
        w.form.Edit2->setText(QString::number(c.port));
        EXPECT_EQ(w.Click(), QStringList{c.reason});
        EXPECT_EQ(w.Now(), before);
        EXPECT_FALSE(w.form.ServerSocket1->Active());
        EXPECT_FALSE(w.form.IdUDPServer1->Active());
        EXPECT_TRUE(w.form.Edit3->isHidden());
        if (c.mode == Udp) {
            EXPECT_EQ(w.form.IdUDPServer1->Bindings().size(), 1u);
        }
    }
}

// A mode change stops whatever runs, UDP included, and shows the new mode
// idle: nothing of the old mode stays open (its peer sees the close, its port
// can be taken again), and the lamp, caption and status say so. Timer1 keeps
// running after the server.
TEST(NetworkMode, PickingAModeStopsEveryEndpointAndShowsTheNewModeIdle)
{
    const QString modeText[] = {QStringLiteral("TCP Client"), QStringLiteral("TCP Server"), QStringLiteral("UDP")};
    const QString idleCaption[] = {kConnect, kStart, kConnect};
    for (const Mode from : {Client, Server, Udp})
        for (const Mode to : {Client, Server, Udp}) {
            if (from == to)
                continue;
            const std::string label = std::to_string(from) + " -> " + std::to_string(to);
            Window w;
            Listener listener; // the client's server
            std::unique_ptr<RawPeer> client; // the server's client
            uint16_t port = 0;
            switch (from) {
            case Client:
                w.form.Edit2->setText(QString::number(listener.Port()));
                w.Click();
                ASSERT_TRUE(w.WaitForCaption(kDisconnect)) << label;
                break;
            case Server:
                port = w.StartServer();
                client = std::make_unique<RawPeer>(port);
                ASSERT_TRUE(w.WaitForCaption(kStop)) << label;
                break;
            case Udp:
                w.Pick(Udp);
                w.form.Edit2->setText(QStringLiteral("0"));
                w.Click();
                port = w.form.IdUDPServer1->LocalPort();
                ASSERT_EQ(w.Now().shape, clGreen) << label;
                break;
            }
            w.Pick(to);

            EXPECT_EQ(w.Now(), (Look{idleCaption[to], clSilver, QStringLiteral("已切换到 %1 模式。").arg(modeText[to]),
                                     from == Server}))
                << label;
            EXPECT_TRUE(w.form.Edit3->isHidden()) << label;
            EXPECT_TRUE(w.form.Edit4->isHidden()) << label;
            EXPECT_FALSE(w.form.ClientSocket1->Active()) << label;
            EXPECT_FALSE(w.form.ServerSocket1->Active()) << label;
            EXPECT_FALSE(w.form.IdUDPServer1->Active()) << label;
            if (from == Client) {
                EXPECT_TRUE(listener.WaitForClosed()) << label;
            } else if (from == Server) {
                bool closed = false;
                client->ReadUntilClosed(&closed);
                EXPECT_TRUE(closed) << label;
                QTcpServer again;
                EXPECT_TRUE(again.listen(QHostAddress::Any, port)) << label;
            } else {
                QUdpSocket again;
                EXPECT_TRUE(again.bind(QHostAddress::Any, port)) << label;
            }
        }
}

// An attempt to connect still under way is given up: it never turns the lamp
// green in another mode.
TEST(NetworkMode, AModeChangeEndsAConnectAttemptUnderWay)
{
    Window w;
    Listener peer;
    w.form.Edit2->setText(QString::number(peer.Port()));
    w.Click();
    w.Pick(Server);
    QTest::qWait(300);
    EXPECT_EQ(w.Now(), (Look{kStart, clSilver, QStringLiteral("已切换到 TCP Server 模式。"), false}));
    EXPECT_FALSE(w.form.ClientSocket1->Active());
}

// 断线重连 is the TCP client's alone; the workbench labels the address box by mode.
TEST(NetworkMode, TheModesOwnWordsAndChoices)
{
    Window w;
    const struct {
        Mode mode;
        QString address;
        bool reconnect;
    } cases[] = {
        {Server, QStringLiteral("本地地址"), false},
        {Udp, QStringLiteral("本地地址"), false},
        {Client, QStringLiteral("远程地址"), true},
    };
    for (const auto& c : cases) {
        w.Pick(c.mode);
        EXPECT_EQ(w.form.lbl_Address->text(), c.address) << c.mode;
        EXPECT_EQ(w.form.chk_Reconnect->isEnabled(), c.reconnect) << c.mode;
    }
    // Set without the handler, as the settings file's start-up does.
    w.form.ComboBox2->setCurrentIndex(Server);
    EXPECT_FALSE(w.form.chk_Reconnect->isEnabled());
}

TEST(NetworkMode, ClosingTheWindowShutsBothTcpEndpoints)
{
    Window w;
    // Both TCP endpoints at once: the server started by hand, the client by the button.
    w.form.ServerSocket1->SetActive(true);
    RawPeer second(w.form.ServerSocket1->LocalPort());
    ASSERT_TRUE(w.WaitForCaption(kStop));
    Listener peer;
    w.form.Edit2->setText(QString::number(peer.Port()));
    w.form.Button4->setText(kConnect);
    w.Click();
    ASSERT_TRUE(w.WaitForCaption(kDisconnect));
    const qsizetype shown = w.statuses.size();
    w.form.close();
    EXPECT_EQ(w.Now().status, QStringLiteral("已经断开与 127.0.0.1 的连接。"));
    EXPECT_EQ(w.Now().caption, kConnect);
    EXPECT_EQ(w.statuses.size(), shown + 1);
    EXPECT_TRUE(peer.WaitForClosed());
    bool closed = false;
    second.ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.form.ServerSocket1->Active());
}

} // namespace
