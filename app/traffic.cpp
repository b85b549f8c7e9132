// The window's side of the traffic: what the sessions pass shows in the
// receive boxes, in the displays table and in the byte counters, and the
// traffic log's failure in the status bar.
#include <QPointer>
#include <QTimer>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "session/traffic_log.h"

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
    Tap.Listen(Guarded(this, [this](const TrafficBatch& batch) { ShowTraffic(batch); }));
}

void TForm1::ShowTraffic(const TrafficBatch& batch)
{
    if (batch.direction == TrafficDirection::Sent) {
        NoteDisplaySend(batch);
        EchoSent(batch);
    } else if (batch.channel == TrafficChannel::kSerial) {
        Comm1ReceiveData(Comm1, batch.bytes.data(), static_cast<std::uint16_t>(batch.bytes.size()));
    } else {
        ShowNetworkReceived(batch);
    }
    if (!CountersDue->isActive())
        CountersDue->start();
}

void TForm1::SetTrafficLog(TrafficLog* log)
{
    Traffic = log;
    Tap.SetLog(log);
    log->OnFailed = [window = QPointer<TForm1>(this)](const QString& reason) {
        if (window) // the log may outlive the window
            window->StatusBar1->SetPanelText(0, QStringLiteral("流量日志写入失败（%1），已停止记录").arg(reason));
    };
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
