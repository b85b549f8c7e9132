// The window's traffic log: every batch the serial port, the TCP client, the
// server's clients and the UDP endpoint send or receive, and the broadcast's
// messages.
#include <QPointer>

#include "app/form1.h"
#include "app/traffic_log.h"
#include "network/udp_server.h"
#include "parking/space_broadcast.h"

void TForm1::SetTrafficLog(TrafficLog* log)
{
    Traffic = log;
    log->OnFailed = [window = QPointer<TForm1>(this)](const QString& reason) {
        if (window) // the log may outlive the window
            window->StatusBar1->SetPanelText(0, QStringLiteral("流量日志写入失败（%1），已停止记录").arg(reason));
    };
    IdUDPServer1->OnDatagramSent = [this](const QString& peer, const QByteArray& text) {
        LogTraffic(TrafficDirection::Sent, TrafficChannel::kUdp, peer, text);
    };
    Broadcast->OnMessageSent = [this](TCustomWinSocket* display, const QByteArray& message) {
        LogTraffic(TrafficDirection::Sent, TrafficChannel::kBroadcast, display->PeerEndpoint(), message);
    };
}

void TForm1::LogTraffic(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes)
{
    if (Traffic)
        Traffic->Record(direction, channel, peer, bytes);
}
