#include "app/form1.h"
#include "app/preferences.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"

namespace {

const QString kCountFailed = QStringLiteral("车位统计失败，未发送。");
const QString kHeld = QStringLiteral("正在向客户端发送文件，车位信息在文件发完后发送。");

} // namespace

// The parking page shows what the broadcast's runs report: occupied and free
// in their fields, a count that could not be had in the status bar (nothing is
// sent then), cleared again by the next good run if it is still shown.
void TForm1::WireParking()
{
    Broadcast->OnCountdown = [this](int digit) {
        Countdown = digit;
        ShowCountdown();
        Label25->repaint();
    };
    Broadcast->Total = [this] { return DBNumberEditEh1->Value(); };
    Broadcast->ConnectionString = [this] { return Conn->ConnectionString(); };
    Broadcast->OnCountFailed = [this](const QString&) { StatusBar1->SetPanelText(0, kCountFailed); };
    Broadcast->OnHeld = [this] { StatusBar1->SetPanelText(0, kHeld); };
    Broadcast->OnCounted = [this](qint64 occupied, qint64 free) {
        if (StatusBar1->PanelText(0) == kCountFailed)
            StatusBar1->SetPanelText(0, QString());
        DBNumberEditEh2->SetValue(double(occupied));
        DBNumberEditEh3->SetValue(double(free));
    };
}

void TForm1::ShowCountdown()
{
    const bool workbench = Layout() == WindowLayout::Workbench;
    if (!Countdown)
        Label25->setText(workbench ? QString() : QStringLiteral("Label25"));
    else
        Label25->setText(workbench ? QStringLiteral("下次发送: %1 秒").arg(*Countdown) : QString::number(*Countdown));
}

// One count-and-send run, counted off the window's thread; a run asked for
// while one is in flight comes right after it.
void TForm1::SendSpaceCount()
{
    Broadcast->Run();
}

void TForm1::Button7Click(QObject*)
{
    SendSpaceCount();
}

// One tick of the countdown; the eleventh runs the count with Timer1 off.
void TForm1::Timer1Timer(QObject*)
{
    Broadcast->Tick();
}
