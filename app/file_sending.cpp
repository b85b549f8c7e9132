// "发送文件…": a file's bytes through the serial port or the current network
// mode's endpoint, with its progress and a cancel in the status bar. Every
// chunk goes to LogTraffic as any other send does.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <vector>

#include "session/file_send.h"
#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/workbench_layout.h"
#include "session/traffic_log.h"
#include "codec/str_to_int.h"
#include "network/client_socket.h"
#include "network/network_mode.h"
#include "network/server_socket.h"
#include "network/udp_server.h"
#include "parking/space_broadcast.h"
#include "serial/comm.h"

namespace {

const QString kSendFile = QStringLiteral("发送文件…");

// A TCP connection takes chunks of this size while fewer than kTcpWindow
// bytes wait in it.
constexpr qsizetype kTcpChunk = qsizetype{64} * 1024;
constexpr qint64 kTcpWindow = qint64{4} * 1024 * 1024;
// The largest UDP payload that fits one Ethernet frame unfragmented.
constexpr qsizetype kUdpChunk = 1472;
// Datagrams leave as soon as they are handed over; this many go per step, so
// a receiver on this machine keeps up.
constexpr qint64 kUdpWindow = 32 * kUdpChunk;
constexpr qsizetype kSerialChunk = 4096;

// The port's write queue holds a quarter of a second of bytes at its rate, at
// least one chunk: a cancel leaves little behind it.
class SerialSink : public FileSink {
public:
    explicit SerialSink(TForm1& form) : form_(form) {}
    bool Write(QByteArrayView chunk) override
    {
        if (!SendAll(*form_.Comm1, chunk.data(), static_cast<std::size_t>(chunk.size())))
            return false;
        form_.LogTraffic(TrafficDirection::Sent, TrafficChannel::kSerial,
                         QString::fromStdString(form_.Comm1->CommName()), chunk);
        return true;
    }
    qint64 Pending() const override
    {
        return form_.Comm1->Opened() ? static_cast<qint64>(form_.Comm1->PendingBytes()) : -1;
    }
    qsizetype ChunkSize() const override { return kSerialChunk; }
    qint64 Window() const override { return std::max<qint64>(kSerialChunk, form_.Comm1->BaudRate() / 40); }

private:
    TForm1& form_;
};

// The network mode the send started in; a change of mode ends it.
class NetworkSink : public FileSink {
public:
    explicit NetworkSink(TForm1& form) : form_(form), mode_(form.ComboBox2->currentIndex()) {}

protected:
    bool SameMode() const { return form_.ComboBox2->currentIndex() == mode_; }
    TForm1& form_;

private:
    const int mode_;
};

// The TCP connections the send started with, the client's own or every client
// of the server; one that leaves is dropped, and the send ends once none is
// left.
class TcpSink : public NetworkSink {
public:
    TcpSink(TForm1& form, QStringView channel, const std::vector<TCustomWinSocket*>& connections)
        : NetworkSink(form), channel_(channel), connections_(connections.begin(), connections.end())
    {
    }
    bool Write(QByteArrayView chunk) override
    {
        const QByteArray bytes = chunk.toByteArray(); // the connection keeps it, not a copy
        bool sent = false;
        for (TCustomWinSocket* connection : Open())
            if (connection->SendString(bytes) > 0) {
                form_.LogTraffic(TrafficDirection::Sent, channel_, connection->PeerEndpoint(), chunk);
                sent = true;
            }
        return sent;
    }
    qint64 Pending() const override
    {
        qint64 most = -1;
        for (TCustomWinSocket* connection : Open())
            most = std::max(most, connection->BytesToWrite());
        return most;
    }
    qsizetype ChunkSize() const override { return kTcpChunk; }
    qint64 Window() const override { return kTcpWindow; }

private:
    std::vector<TCustomWinSocket*> Open() const
    {
        std::vector<TCustomWinSocket*> open;
        if (SameMode())
            for (const QPointer<TCustomWinSocket>& connection : connections_)
                if (connection && connection->Connected())
                    open.push_back(connection);
        return open;
    }

    const QStringView channel_;
    const std::vector<QPointer<TCustomWinSocket>> connections_;
};

// Datagrams to Edit3 and Edit4 as they were at the start. A datagram that
// cannot go ends the send; its reason is kept for the status text.
class UdpSink : public NetworkSink {
public:
    UdpSink(TForm1& form, QString host, uint16_t port) : NetworkSink(form), host_(std::move(host)), port_(port) {}
    bool Write(QByteArrayView chunk) override
    {
        try {
            form_.IdUDPServer1->SendDatagram(host_, port_, chunk.toByteArray());
            return true;
        } catch (const std::exception& error) {
            failure_ = QString::fromUtf8(error.what());
            return false;
        }
    }
    qint64 Pending() const override { return Bound() ? form_.IdUDPServer1->WaitingBytes() : -1; }
    qsizetype ChunkSize() const override { return kUdpChunk; }
    qint64 Window() const override { return kUdpWindow; }
    const QString& Failure() const { return failure_; }

private:
    bool Bound() const { return SameMode() && !form_.IdUDPServer1->Bindings().empty(); }

    const QString host_;
    const uint16_t port_;
    QString failure_;
};

QString Progress(qint64 sent, qint64 size) { return QStringLiteral("已发送 %1 / %2 字节").arg(sent).arg(size); }

} // namespace

void TForm1::WireFileSend()
{
    SerialFileButton = new QPushButton(kSendFile, GroupBox2);
    NetworkFileButton = new QPushButton(kSendFile, GroupBox4);
    const std::pair<QPushButton*, Side> buttons[] = {{SerialFileButton, Side::Serial},
                                                     {NetworkFileButton, Side::Network}};
    for (const auto& [button, side] : buttons) {
        ShowInWorkbenchOnly(button);
        // Captured by a copy: clang before 16 cannot capture a structured binding.
        connect(button, &QPushButton::clicked, this, Guarded(this, [this, sent = side] { SendFile(sent); }));
    }
    QWidget::setTabOrder(Button2, SerialFileButton);
    QWidget::setTabOrder(Button3, NetworkFileButton);
    StatusBar1->OnCancel = [this] { CancelFileSend(); };
}

// The send boxes' context menus offer it in every layout.
void TForm1::AddSendFileItem(QMenu* menu, Side side)
{
    connect(menu->addAction(kSendFile), &QAction::triggered, this, Guarded(this, [this, side] { SendFile(side); }));
}

void TForm1::SendFile(Side side)
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("发送文件"));
    if (!path.isEmpty())
        StartFileSend(side, path);
}

bool TForm1::FileSending() const { return Sending && Sending->Running(); }

void TForm1::CancelFileSend()
{
    if (Sending)
        Sending->Cancel();
}

void TForm1::StartFileSend(Side side, const QString& path)
{
    if (FileSending()) {
        StatusBar1->SetPanelText(0, QStringLiteral("已有文件正在发送"));
        return;
    }
    // The endpoint the send goes through, or why there is none.
    std::unique_ptr<FileSink> sink;
    UdpSink* udp = nullptr;
    if (side == Side::Serial) {
        if (!Comm1->Opened()) {
            StatusBar1->SetPanelText(0, QStringLiteral("串口未打开，文件未发送"));
            return;
        }
        sink = std::make_unique<SerialSink>(*this);
    } else {
        std::vector<TCustomWinSocket*> connections;
        switch (ComboBox2->currentIndex()) {
        case TcpClient:
            if (ClientSocket1->Socket()->Connected())
                connections.push_back(ClientSocket1->Socket());
            sink = std::make_unique<TcpSink>(*this, TrafficChannel::kClient, connections);
            break;
        case TcpServer:
            for (int i = 0; i < ServerSocket1->ConnectionCount(); ++i)
                connections.push_back(ServerSocket1->ConnectionAt(i));
            sink = std::make_unique<TcpSink>(*this, TrafficChannel::kServer, connections);
            break;
        case Udp:
            if (!IdUDPServer1->Bindings().empty()) {
                auto made = std::make_unique<UdpSink>(*this, Edit3->text(), PortFromText(Edit4->text()));
                udp = made.get();
                sink = std::move(made);
            }
            break;
        default:
            break;
        }
        if (!sink || sink->Pending() < 0) {
            StatusBar1->SetPanelText(0, QStringLiteral("没有可发送的连接，文件未发送"));
            return;
        }
    }

    const QString name = QFileInfo(path).fileName();
    auto* send = new FileSend(std::move(sink), this);
    if (const QString reason = send->Start(path); !reason.isEmpty()) {
        delete send;
        StatusBar1->SetPanelText(0, QStringLiteral("无法打开文件 %1：%2").arg(name, reason));
        return;
    }
    Sending = send;
    // The displays' messages wait while a file goes to the server's clients.
    Broadcast->Hold(side == Side::Network && ComboBox2->currentIndex() == TcpServer);
    StatusBar1->SetPanelText(0, QStringLiteral("正在发送文件 %1（%2 字节）").arg(name).arg(send->Size()));
    StatusBar1->ShowProgress(0);
    send->OnProgress = [this](qint64 sent, qint64 size) {
        StatusBar1->ShowProgress(size > 0 ? static_cast<int>(sent * 1000 / size) : 1000);
    };
    const QString gone = side == Side::Serial ? QStringLiteral("串口已关闭") : QStringLiteral("连接已断开");
    send->OnFinished = [this, send, name, gone, udp](FileSendEnd end, const QString& reason) {
        const QString progress = Progress(send->Sent(), send->Size());
        QString text;
        switch (end) {
        case FileSendEnd::Done:
            text = QStringLiteral("文件 %1 已发送，共 %2 字节").arg(name).arg(send->Size());
            break;
        case FileSendEnd::Cancelled:
            text = QStringLiteral("文件 %1 已取消发送（%2）").arg(name, progress);
            break;
        case FileSendEnd::EndpointGone:
            text = QStringLiteral("文件 %1 发送中断：%2（%3）")
                       .arg(name, udp && !udp->Failure().isEmpty() ? udp->Failure() : gone, progress);
            break;
        case FileSendEnd::ReadFailed:
            text = QStringLiteral("文件 %1 读取失败：%2（%3）").arg(name, reason, progress);
            break;
        }
        StatusBar1->SetPanelText(0, text);
        StatusBar1->HideProgress();
        Broadcast->Hold(false); // a message that waited goes now, after the file
        send->deleteLater();    // it is still in the step that ended it
    };
}
