// The serial panel: Button1 opens and closes Comm1, Button2 sends Memo2, and
// what the port receives goes to Memo1. Button1's caption is the port's state;
// a device that goes away closes the port.
#include <QMessageBox>

#include <optional>

#include "codec/cp936_codec.h"
#include "app/form1.h"
#include "app/handler_guard.h"
#include "codec/hex_text.h"
#include "app/preferences.h"
#include "app/received_display.h"
#include "session/traffic_log.h"
#include "codec/str_to_int.h"
#include "serial/comm.h"
#include "serial/port_names.h"
#include "serial/port_watch.h"

namespace {

const QString kOpenPort = QStringLiteral("打开串口");
const QString kClosePort = QStringLiteral("关闭串口");

// The one notice for every failed open; the status bar says what failed.
void ShowOpenFailure(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), QStringLiteral("未发现可用串口或被占用"),
                    QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

// Comm1's settings where they differ from the component's: no software flow
// control, so every byte value passes both ways, and a received batch ends after
// 10 ms without a byte. Port name and rate are set by Button1 before each open.
void TForm1::WireSerial()
{
    Comm1->SetTxContinueOnXoff(false);
    Comm1->SetOutx_XonXoffFlow(false);
    Comm1->SetInx_XonXoffFlow(false);
    Comm1->SetXonLimit(10);
    Comm1->SetXoffLimit(10);
    Comm1->SetReadIntervalTimeout(10);
    Comm1->OnReceiveData = Guarded(this, [this](TComm* sender, const void* buffer, std::uint16_t length) {
        Comm1ReceiveData(sender, buffer, length);
    });
    Comm1->OnRequestHangup = Guarded(this, [this](TComm* sender) { Comm1RequestHangup(sender); });
    WirePortList();
    WireLineControls();
}

// The panel shows the port open: the indicator, the caption, the modem lines'
// lamps; the line's shape waits until it is closed again.
void TForm1::PortOpened()
{
    Shape1->SetBrushColor(clGreen);
    Button1->setText(kClosePort);
    for (QWidget* w : {ComLine.DataBits, ComLine.Parity, ComLine.StopBits, ComLine.Flow})
        w->setEnabled(false);
    ShowLamps();
    ComLine.LampTimer->start();
    SaveLine();
}

void TForm1::ClosePortShown()
{
    StopRepeat(Side::Serial, QStringLiteral("串口已关闭"));
    Comm1->ClosePort();
    Shape1->SetBrushColor(clSilver);
    Button1->setText(kOpenPort);
    ComLine.LampTimer->stop();
    ShowLamps();
    for (QWidget* w : {ComLine.DataBits, ComLine.Parity, ComLine.StopBits, ComLine.Flow})
        w->setEnabled(true);
}

void TForm1::Button1Click(QObject*)
{
    if (Button1->text() != kOpenPort) {
        ClosePortShown();
        return;
    }
    std::optional<QString> failure;
    try {
        Comm1->SetCommName(ChosenPortDevice().toStdString());
        Comm1->SetBaudRate(static_cast<std::uint32_t>(StrToInt(ComboBox3->currentText())));
        Comm1->OpenPort();
        LostPort.clear();
        PortWatcher->Follow({});
        PortOpened();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure) {
        // The component's message says what failed, and for a device the user
        // may not open, what to do.
        StatusBar1->SetPanelText(0, QStringLiteral("%1 打开失败：%2").arg(ComboBox1->currentText(), *failure));
        ShowOpenFailure(this);
    }
}

void TForm1::Button2Click(QObject*) { SendSerialBox(); }

// Memo2's text as CP936 bytes with CR LF line breaks, or with
// chk_ComHexSend ticked the bytes it spells in hexadecimal, and the chosen
// line ending. With the port closed or nothing to send nothing goes out and
// nothing is shown; a text that is not hexadecimal raises EConvertError and
// sends nothing. A text longer than one write request goes out whole, as
// consecutive requests.
QString TForm1::SendSerialBox()
{
    if (!Comm1->Opened())
        return QStringLiteral("串口未打开");
    const QString box = Memo2->toPlainText();
    const QByteArray text =
        (chk_ComHexSend->isChecked() ? BytesFromHexText(box) : EncodeCp936(box)) + ChosenLineEnding(Side::Serial);
    if (text.isEmpty())
        return QString();
    if (!SendAll(*Comm1, text.constData(), static_cast<std::size_t>(text.size())))
        return QStringLiteral("串口 %1 写入失败").arg(QString::fromStdString(Comm1->CommName()));
    LogTraffic(TrafficDirection::Sent, TrafficChannel::kSerial, QString::fromStdString(Comm1->CommName()), text);
    return QString();
}

void TForm1::Comm1ReceiveData(TComm*, const void* Buffer, std::uint16_t BufferLength)
{
    const QByteArrayView bytes(static_cast<const char*>(Buffer), BufferLength);
    LogTraffic(TrafficDirection::Received, TrafficChannel::kSerial, QString::fromStdString(Comm1->CommName()), bytes);
    AppendReceived(Memo1, bytes, chk_ComHex->isChecked());
}

// The device went away (an adapter pulled, a terminal closed): the port is
// closed as Button1 closes it, which frees the device, and the status bar says
// which port was lost. The next click opens it again once it is back. Until
// then the port watch follows the links the name leads through, wherever they
// are, so that 自动重连 sees the device come back.
void TForm1::Comm1RequestHangup(TComm*)
{
    if (!Comm1->Opened())
        return;
    const QString name = QString::fromStdString(Comm1->CommName());
    ClosePortShown();
    LostPort = name; // 自动重连 opens it again when it is back
    PortWatcher->Follow(DevicePath(name.toStdString(), PortsFolder()));
    StatusBar1->SetPanelText(0, QStringLiteral("串口 %1 已断开，设备已不可用").arg(name));
}
