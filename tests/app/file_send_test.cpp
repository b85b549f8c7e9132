// "发送文件…" against real peers: TCP on 127.0.0.1 (the client's and the
// server's connections), UDP datagrams on 127.0.0.1, and the serial port on a
// pseudo-terminal; real files in a folder of the test's own.
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "app/form1.h"
#include "app/preferences.h"
#include "session/traffic_log.h"
#include "network/client_socket.h"
#include "network/server_socket.h"
#include "serial/comm.h"
#include "tests/common/config_home.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/network/loopback_peer.h"
#include "tests/serial/pty_pair.h"

namespace {

constexpr int kWaitMs = 60000;

// Bytes that differ from one offset to the next, so a chunk lost, doubled or
// out of order shows.
QByteArray RandomBytes(qsizetype count, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

class AppFileSend : public testing::Test {
protected:
    AppFileSend()
    {
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
    }

    void Mode(int mode)
    {
        form.ComboBox2->setCurrentIndex(mode);
        form.ComboBox2Change(form.ComboBox2);
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    bool WaitUntilEnded()
    {
        return QTest::qWaitFor([&] { return !form.FileSending(); }, kWaitMs);
    }

    QString Status() const { return form.StatusBar1->PanelText(0); }

    // The window's TCP client connected to the peer.
    bool ConnectClientTo(Listener& peer)
    {
        Mode(0);
        form.Edit2->setText(QString::number(peer.Port()));
        form.Button4->click();
        return peer.WaitForAccepted()
               && QTest::qWaitFor([&] { return form.ClientSocket1->Socket()->Connected(); }, kWaitMs);
    }

    // The window's server started on a port of the system's choice.
    uint16_t StartServer()
    {
        Mode(1);
        form.Edit2->setText(QStringLiteral("0"));
        form.Button4->click();
        form.Timer1->stop(); // no space count: nothing but the file goes to the peers
        return form.ServerSocket1->LocalPort();
    }

    QTemporaryDir folder;
    TForm1 form;
};

TEST_F(AppFileSend, FileGoesWholeToTheClientsPeer)
{
    Listener peer;
    ASSERT_TRUE(ConnectClientTo(peer));

    const QByteArray bytes = RandomBytes(5 * 1024 * 1024 + 321, 1);
    form.StartFileSend(Side::Network, WriteFile("whole.bin", bytes));
    EXPECT_TRUE(form.StatusBar1->ProgressShown());
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_EQ(peer.Read(bytes.size()), bytes);
    EXPECT_TRUE(Status().contains(QStringLiteral("已发送"))) << Status().toStdString();
    EXPECT_FALSE(form.StatusBar1->ProgressShown());
    EXPECT_EQ(form.Counters.Count(Side::Network, TrafficDirection::Sent), quint64(bytes.size()));
}

TEST_F(AppFileSend, FileGoesWholeToEveryClientOfTheServer)
{
    const uint16_t port = StartServer();
    RawPeer first(port), second(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == 2; }, kWaitMs));

    const QByteArray bytes = RandomBytes(2 * 1024 * 1024 + 7, 2);
    // The workbench's button, as the operator reaches it.
    form.ShowLayout(WindowLayout::Workbench);
    ASSERT_TRUE(form.NetworkFileButton->isVisible() || !form.isVisible());
    const QString path = WriteFile("every.bin", bytes);
    EXPECT_TRUE(AnswerBoxes([&] { form.NetworkFileButton->click(); }, path).empty());
    EXPECT_EQ(first.Read(bytes.size()), bytes);
    EXPECT_EQ(second.Read(bytes.size()), bytes);
    EXPECT_TRUE(WaitUntilEnded());
}

// A peer that reads nothing for a while: the send stops at the connection's
// window. Cancelled there, everything handed over still arrives, nothing
// more, and the connection stays up for the next send and the next file.
TEST_F(AppFileSend, CancelHalfWayClosesNothingAndLosesNothingQueued)
{
    const uint16_t port = StartServer();
    RawPeer peer(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == 1; }, kWaitMs));

    const QByteArray bytes = RandomBytes(qsizetype{64} * 1024 * 1024, 3);
    form.StartFileSend(Side::Network, WriteFile("large.bin", bytes));
    ASSERT_TRUE(form.FileSending());
    // Stuck against the peer's full buffers, with bytes queued in the window.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionAt(0)->BytesToWrite() > qint64{1024} * 1024; }, kWaitMs));

    QPushButton* cancel = nullptr;
    for (QPushButton* button : form.StatusBar1->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("取消"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(form.FileSending());
    EXPECT_TRUE(Status().contains(QStringLiteral("已取消"))) << Status().toStdString();
    const auto handedOver = static_cast<qsizetype>(form.Counters.Count(Side::Network, TrafficDirection::Sent));
    ASSERT_LT(handedOver, bytes.size());

    // The send box after it, then a second file: byte for byte behind the prefix.
    form.Memo4->setPlainText(QStringLiteral("END"));
    form.Button3->click();
    const QByteArray next = RandomBytes(qsizetype{100} * 1024, 4);
    form.StartFileSend(Side::Network, WriteFile("next.bin", next));
    const QByteArray expected = bytes.first(handedOver) + "END" + next;
    const QByteArray received = peer.Read(expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(WaitUntilEnded());
    EXPECT_EQ(form.ServerSocket1->ConnectionCount(), 1);
    EXPECT_TRUE(form.ServerSocket1->ConnectionAt(0)->Connected());
}

TEST_F(AppFileSend, PeerThatGoesAwayEndsTheSendWithAStatusText)
{
    const uint16_t port = StartServer();
    auto peer = std::make_unique<RawPeer>(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ServerSocket1->ConnectionCount() == 1; }, kWaitMs));
    form.StartFileSend(Side::Network, WriteFile("large.bin", RandomBytes(qsizetype{64} * 1024 * 1024, 5)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.Counters.Count(Side::Network, TrafficDirection::Sent) > std::uint64_t{1024} * 1024; }, kWaitMs));
    peer->Reset();
    ASSERT_TRUE(WaitUntilEnded());
    EXPECT_TRUE(Status().contains(QStringLiteral("发送中断"))) << Status().toStdString();
    EXPECT_FALSE(form.StatusBar1->ProgressShown());
}

TEST_F(AppFileSend, FileGoesAsDatagramsOfAtMost1472Bytes)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    QByteArray received;
    qsizetype largest = 0;
    QObject::connect(&receiver, &QUdpSocket::readyRead, [&] {
        while (receiver.hasPendingDatagrams()) {
            const QByteArray datagram = receiver.receiveDatagram().data();
            largest = std::max(largest, datagram.size());
            received += datagram;
        }
    });
    Mode(2);
    form.Edit2->setText(QStringLiteral("0"));
    form.Button4->click(); // binds
    form.Edit4->setText(QString::number(receiver.localPort()));

    const QByteArray bytes = RandomBytes(300 * 1024 + 5, 6);
    form.StartFileSend(Side::Network, WriteFile("datagrams.bin", bytes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= bytes.size(); }, kWaitMs));
    EXPECT_TRUE(received == bytes);
    EXPECT_EQ(largest, 1472);
    EXPECT_TRUE(WaitUntilEnded());
}

TEST_F(AppFileSend, FileGoesWholeThroughTheSerialPort)
{
    PtyPair pair;
    ConfigHome config;
    config.Link("COM1", pair.Name());
    EXPECT_TRUE(AnswerBoxes([&] { form.Button1->click(); }).empty());
    ASSERT_TRUE(form.Comm1->Opened());

    const QByteArray bytes = RandomBytes(200 * 1024 + 3, 7);
    form.StartFileSend(Side::Serial, WriteFile("serial.bin", bytes));
    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += pair.Read(bytes.size() - received.size(), 10);
            return received.size() >= bytes.size();
        },
        kWaitMs));
    EXPECT_TRUE(received == bytes);
    EXPECT_TRUE(WaitUntilEnded());
    EXPECT_TRUE(Status().contains(QStringLiteral("已发送"))) << Status().toStdString();
    EXPECT_EQ(form.Counters.Count(Side::Serial, TrafficDirection::Sent), quint64(bytes.size()));
}

// The buttons are the workbench's alone: the original layout keeps its pixels.
TEST_F(AppFileSend, ButtonsShowInTheWorkbenchOnly)
{
    form.show();
    const auto shown = [&] {
        return std::pair(!form.SerialFileButton->isHidden(), !form.NetworkFileButton->isHidden());
    };
    EXPECT_EQ(shown(), std::pair(false, false));
    form.ShowLayout(WindowLayout::Workbench);
    EXPECT_EQ(shown(), std::pair(true, true));
    form.ShowLayout(WindowLayout::Original);
    EXPECT_EQ(shown(), std::pair(false, false));
}

// Nothing to send to: no file is read and the status bar says why.
// Only a regular file is sent. A FIFO with no writer is refused at once (it
// held the window in open() before), and so are a device and a folder; the
// status bar says why and nothing reaches the peer.
TEST_F(AppFileSend, WhatIsNotARegularFileIsRefusedAtOnce)
{
    Listener peer;
    ASSERT_TRUE(ConnectClientTo(peer));

    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        QString status;
    } cases[] = {
        {fifo, QStringLiteral("无法打开文件 pipe：不是普通文件")},
        {QStringLiteral("/dev/zero"), QStringLiteral("无法打开文件 zero：不是普通文件")},
        {folder.path(), QStringLiteral("无法打开文件 %1：不是普通文件").arg(QFileInfo(folder.path()).fileName())},
        {folder.filePath(QStringLiteral("missing")), QStringLiteral("无法打开文件 missing：No such file or directory")},
    };
    for (const auto& c : cases) {
        form.StartFileSend(Side::Network, c.path);
        EXPECT_FALSE(form.FileSending()) << c.path.toStdString();
        EXPECT_EQ(Status(), c.status) << c.path.toStdString();
    }
    QTest::qWait(200);
    EXPECT_EQ(peer.received, QByteArray());
    EXPECT_EQ(form.Counters.Count(Side::Network, TrafficDirection::Sent), 0u);
}

TEST_F(AppFileSend, WithoutAnEndpointNothingStarts)
{
    const QString path = WriteFile("small.bin", "abc");
    struct Case {
        Side side;
        int mode;
        QString text;
    };
    const Case cases[] = {
        {Side::Serial, 0, QStringLiteral("串口未打开，文件未发送")},
        {Side::Network, 0, QStringLiteral("没有可发送的连接，文件未发送")},
        {Side::Network, 1, QStringLiteral("没有可发送的连接，文件未发送")},
        {Side::Network, 2, QStringLiteral("没有可发送的连接，文件未发送")},
    };
    for (const Case& c : cases) {
        Mode(c.mode);
        form.StartFileSend(c.side, path);
        EXPECT_FALSE(form.FileSending());
        EXPECT_EQ(Status(), c.text);
        EXPECT_FALSE(form.StatusBar1->ProgressShown());
    }
}

} // namespace
