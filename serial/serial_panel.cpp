// The serial panel, the view of the serial session: Button1 opens and closes
// the port, Button2 sends Memo2, and what the port receives goes to Memo1. A
// device that goes away closes the port; the session opens it again once it is
// back when 自动重连 is ticked.
#include <QMessageBox>

#include <optional>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "app/received_display.h"
#include "codec/send_form.h"
#include "codec/str_to_int.h"
#include "serial/comm.h"
#include "session/serial_session.h"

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
    Serial->OnLost = Guarded(this, [this](const QString&) { Comm1RequestHangup(Comm1); });
    Serial->OnReopened = Guarded(this, [this](const QString& name) { Comm1Reopened(name); });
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
    Serial->Close();
    Shape1->SetBrushColor(clSilver);
    Button1->setText(kOpenPort);
    ComLine.LampTimer->stop();
    ShowLamps();
    for (QWidget* w : {ComLine.DataBits, ComLine.Parity, ComLine.StopBits, ComLine.Flow})
        w->setEnabled(true);
}

void TForm1::Button1Click(QObject*)
{
    if (Serial->Opened()) {
        ClosePortShown();
        return;
    }
    std::optional<QString> failure;
    try {
        const auto rate = static_cast<std::uint32_t>(StrToInt(ComboBox3->currentText()));
        if (const Result opened = Serial->Open(ChosenPortDevice(), rate); !opened.Ok())
            failure = opened.text;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure) {
        PortOpened();
        ShowRefusedSettings(QStringLiteral("%1 已打开").arg(ComboBox1->currentText()));
    } else {
        // The component's message says what failed, and for a device the user
        // may not open, what to do.
        StatusBar1->SetPanelText(0, QStringLiteral("%1 打开失败：%2").arg(ComboBox1->currentText(), *failure));
        ShowOpenFailure(this);
    }
}

void TForm1::Button2Click(QObject*) { SendSerialBox(); }

// Memo2's text as CP936 bytes with CR LF line breaks, or with
// chk_ComHexSend ticked the bytes it spells in hexadecimal, in the side's
// chosen form (escapes, checksum, line ending). With the port closed or
// nothing to send nothing goes out and nothing is shown; a text that does not
// convert raises EConvertError and sends nothing. A text longer than one write
// request goes out whole, as consecutive requests. What went out goes into
// Memo2's history.
QString TForm1::SendSerialBox()
{
    if (!Serial->Opened())
        return QStringLiteral("串口未打开");
    const QString box = Memo2->toPlainText();
    const QByteArray text = SendFormBytes(box, ChosenSendForm(Side::Serial));
    if (text.isEmpty())
        return QString();
    const Result sent = Serial->Send(text);
    if (sent.Ok())
        NoteSent(Side::Serial, box);
    return sent.text;
}

void TForm1::Comm1ReceiveData(TComm*, const void* Buffer, std::uint16_t BufferLength)
{
    AppendReceived(Memo1, QByteArrayView(static_cast<const char*>(Buffer), BufferLength), chk_ComHex->isChecked());
}

// The device went away (an adapter pulled, a terminal closed): the session
// closed the port, which frees the device; the panel shows it closed as
// Button1 leaves it, and the status bar says which port was lost. The next
// click opens it again once it is back.
void TForm1::Comm1RequestHangup(TComm*)
{
    ClosePortShown();
    StatusBar1->SetPanelText(0, QStringLiteral("串口 %1 已断开，设备已不可用").arg(Serial->Lost()));
}

void TForm1::Comm1Reopened(const QString& name)
{
    PortOpened();
    const QString reopened = QStringLiteral("串口 %1 已重新打开").arg(name);
    StatusBar1->SetPanelText(0, reopened);
    ShowRefusedSettings(reopened);
}

// The port is open, but the device kept some settings of its own (a
// pseudo-terminal takes neither 7 data bits nor parity): the status bar says
// the port is open and names them.
void TForm1::ShowRefusedSettings(const QString& opened)
{
    if (const QString refused = Comm1->RefusedSettings(); !refused.isEmpty())
        StatusBar1->SetPanelText(0, opened + QStringLiteral("；") + refused);
}
