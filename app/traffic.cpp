// The window's traffic log: every batch the serial port, the TCP client, the
// server's clients and the UDP endpoint send or receive, and the broadcast's
// messages; and the byte counters, which count the same batches.
#include <QPointer>
#include <QTimer>

#include "app/form1.h"
#include "session/traffic_log.h"
#include "app/preferences.h"
#include "network/udp_server.h"
#include "parking/space_broadcast.h"

namespace {

// The counters' text changes at most this often, however fast bytes flow.
constexpr int kCountersShownMs = 200;

} // namespace

void TForm1::WireTraffic()
{
    CountersDue = new QTimer(this);
    CountersDue->setSingleShot(true);
    CountersDue->setInterval(kCountersShownMs);
    connect(CountersDue, &QTimer::timeout, this, [this] { ShowCounters(); });
    IdUDPServer1->OnDatagramSent = [this](const QString& peer, const QByteArray& text) {
        LogTraffic(TrafficDirection::Sent, TrafficChannel::kUdp, peer, text);
    };
    Broadcast->OnMessageSent = [this](TCustomWinSocket* display, const QByteArray& message) {
        LogTraffic(TrafficDirection::Sent, TrafficChannel::kBroadcast, display->PeerEndpoint(), message);
    };
}

void TForm1::SetTrafficLog(TrafficLog* log)
{
    Traffic = log;
    log->OnFailed = [window = QPointer<TForm1>(this)](const QString& reason) {
        if (window) // the log may outlive the window
            window->StatusBar1->SetPanelText(0, QStringLiteral("流量日志写入失败（%1），已停止记录").arg(reason));
    };
}

void TForm1::LogTraffic(TrafficDirection direction, QStringView channel, QStringView peer, QByteArrayView bytes)
{
    Counters.Add(channel, direction, static_cast<std::uint64_t>(bytes.size()));
    if (direction == TrafficDirection::Sent) {
        NoteDisplaySend(channel, peer, bytes);
        EchoSent(channel, peer, bytes);
    }
    if (!CountersDue->isActive())
        CountersDue->start();
    if (Traffic)
        Traffic->Record(direction, channel, peer, bytes);
}

void TForm1::ResetCounters()
{
    Counters.Reset();
    ShowCounters();
}

// The original layout's second panel stays as it always was, empty and 50
// pixels wide, once the workbench has been seen; until then it is as wide as
// the hint it shows.
void TForm1::ShowCounters()
{
    if (Layout() == WindowLayout::Workbench) {
        StatusBar1->SetPanelText(1, Counters.Text());
        return;
    }
    const QString hint = WorkbenchOffered ? QStringLiteral("工作台: Ctrl+Shift+L 或右键此处") : QString();
    StatusBar1->SetSecondPanelFits(hint);
    StatusBar1->SetPanelText(1, hint);
}
