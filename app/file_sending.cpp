// "发送文件…": a file's bytes through the serial session or the network
// session's current mode, with its progress and a cancel in the status bar.
// Every chunk is counted and logged as any other send is.
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <memory>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/workbench_layout.h"
#include "codec/str_to_int.h"
#include "parking/space_broadcast.h"
#include "session/file_send.h"
#include "session/file_sinks.h"
#include "session/network_session.h"
#include "session/serial_session.h"

namespace {

const QString kSendFile = QStringLiteral("发送文件…");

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
    if (side == Side::Serial) {
        if (!Serial->Opened()) {
            StatusBar1->SetPanelText(0, QStringLiteral("串口未打开，文件未发送"));
            return;
        }
        sink = std::make_unique<SerialSink>(*Serial);
    } else {
        // Datagrams go to Edit3 and Edit4 as they are now.
        if (Network->Mode() == Udp && Network->UdpBound())
            Network->SetUdpPeer(Edit3->text(), PortFromText(Edit4->text()));
        sink = Network->FileSinkOfMode();
        if (!sink) {
            StatusBar1->SetPanelText(0, QStringLiteral("没有可发送的连接，文件未发送"));
            return;
        }
    }

    const QString name = QFileInfo(path).fileName();
    const FileSink* way = sink.get(); // the send owns it, and outlives its end
    auto* send = new FileSend(std::move(sink), this);
    if (const QString reason = send->Start(path); !reason.isEmpty()) {
        delete send;
        StatusBar1->SetPanelText(0, QStringLiteral("无法打开文件 %1：%2").arg(name, reason));
        return;
    }
    Sending = send;
    // The displays' messages wait while a file goes to the server's clients.
    Broadcast->Hold(side == Side::Network && Network->Mode() == TcpServer);
    StatusBar1->SetPanelText(0, QStringLiteral("正在发送文件 %1（%2 字节）").arg(name).arg(send->Size()));
    StatusBar1->ShowProgress(0);
    send->OnProgress = [this](qint64 sent, qint64 size) {
        StatusBar1->ShowProgress(size > 0 ? static_cast<int>(sent * 1000 / size) : 1000);
    };
    const QString gone = side == Side::Serial ? QStringLiteral("串口已关闭") : QStringLiteral("连接已断开");
    send->OnFinished = [this, send, name, gone, way](FileSendEnd end, const QString& reason) {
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
                       .arg(name, way->Failure().isEmpty() ? gone : way->Failure(), progress);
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
