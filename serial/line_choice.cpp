// The serial line beside ComboBox3 in the workbench: data bits, parity, stop
// bits, flow control, DTR and RTS, the modem lines' lamps and 自动重连. The
// choices hold in both layouts and are kept in the preferences, with the send
// box's 十六进制发送; with none the port is 8N1 without flow control, DTR and
// RTS raised, and sends text, as always. The line's shape is chosen while the
// port is closed; DTR and RTS act at once.
#include <QFile>
#include <QSignalBlocker>

#include <sys/ioctl.h>

#include "app/form1.h"
#include "app/preferences.h"
#include "app/workbench_layout.h"
#include "serial/chosen_line.h"
#include "serial/comm.h"
#include "session/serial_session.h"

namespace {

constexpr int kLampMs = 200;
// In the order of the lamp names in CreateLineControls, since ShowLamps pairs the two by index.
constexpr int kLampBits[] = {TIOCM_CTS, TIOCM_DSR, TIOCM_CD, TIOCM_RI};

// The text is only shown. The value kept as item data is what ApplyLine and SaveLine read and
// Choose looks up, so a label can change without touching stored preferences.
QComboBox* Choices(QWidget* parent, const std::initializer_list<std::pair<QString, QVariant>>& items)
{
    auto* box = new QComboBox(parent);
    for (const auto& [text, value] : items)
        box->addItem(text, value);
    return box;
}

// A value that no item carries leaves the selection as it was.
void Choose(QComboBox* box, const QVariant& value)
{
    if (const int at = box->findData(value); at >= 0)
        box->setCurrentIndex(at);
}

// Grey for a state that cannot be read, green for a raised line, dark for a lowered one.
void Light(QLabel* lamp, std::optional<bool> on)
{
    const char* colour = !on ? "#c0c0c0" : *on ? "#00c000" : "#404040";
    lamp->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; padding: 0 3px; }").arg(colour));
}

} // namespace

// Nothing is connected yet, so the initial checks reach neither Comm1 nor the preferences. The
// first item of each list is the one selected at the start, which gives 8N1 without flow control.
void TForm1::CreateLineControls()
{
    LineControls& c = ComLine;
    c.DataBits = Choices(Panel1, {{"8", 8}, {"7", 7}, {"6", 6}, {"5", 5}});
    c.Parity = Choices(Panel1, {{QStringLiteral("无校验"), "none"},
                                {QStringLiteral("奇校验"), "odd"},
                                {QStringLiteral("偶校验"), "even"},
                                {QStringLiteral("Mark"), "mark"},
                                {QStringLiteral("Space"), "space"}});
    c.StopBits = Choices(Panel1, {{"1", "1"}, {"1.5", "1.5"}, {"2", "2"}});
    c.Flow = Choices(Panel1, {{QStringLiteral("无流控"), "none"},
                              {QStringLiteral("RTS/CTS"), "rtscts"},
                              {QStringLiteral("XON/XOFF"), "xonxoff"}});
    c.Dtr = new QCheckBox(QStringLiteral("DTR"), Panel1);
    c.Rts = new QCheckBox(QStringLiteral("RTS"), Panel1);
    c.Dtr->setChecked(true);
    c.Rts->setChecked(true);
    c.Reopen = new QCheckBox(QStringLiteral("自动重连"), Panel1);
    const char* const names[] = {"CTS", "DSR", "DCD", "RI"};
    for (int i = 0; i < 4; ++i) {
        c.Lamps[i] = new QLabel(QString::fromLatin1(names[i]), Panel1);
        Light(c.Lamps[i], std::nullopt);
    }
    for (QWidget* w : {static_cast<QWidget*>(c.DataBits), static_cast<QWidget*>(c.Parity),
                       static_cast<QWidget*>(c.StopBits), static_cast<QWidget*>(c.Flow),
                       static_cast<QWidget*>(c.Dtr), static_cast<QWidget*>(c.Rts), static_cast<QWidget*>(c.Reopen)})
        ShowInWorkbenchOnly(w);
    for (QLabel* lamp : c.Lamps)
        ShowInWorkbenchOnly(lamp);
    c.LampTimer = new QTimer(this);
    c.LampTimer->setInterval(kLampMs);
}

// Runs after CreateLineControls, whose controls it connects. The closing ApplyLine hands Comm1 the
// choices made before any signal was connected.
void TForm1::WireLineControls()
{
    LineControls& c = ComLine;
    for (QComboBox* box : {c.DataBits, c.Parity, c.StopBits, c.Flow})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            ComLine.Rts->setEnabled(ComLine.Flow->currentData() != "rtscts"); // RTS is the handshake's then
            ApplyLine();
            SaveLine();
        });
    // These two act on the port only: SaveLine does not store them.
    for (QCheckBox* box : {c.Dtr, c.Rts})
        connect(box, &QCheckBox::toggled, this, [this] { ApplyLine(); });
    for (QCheckBox* box : {c.Reopen, chk_ComHexSend})
        connect(box, &QCheckBox::toggled, this, [this] { SaveLine(); });
    connect(c.Reopen, &QCheckBox::toggled, this, [this](bool on) { Serial->ReopenLost = on; });
    connect(c.LampTimer, &QTimer::timeout, this, [this] { ShowLamps(); });
    ApplyLine();
}

void TForm1::ApplyLine()
{
    const LineControls& c = ComLine;
    // The values follow the order of ChosenLine's fields. Parity, stop bits and flow are all
    // strings, so swapping two of them would still compile.
    ApplyChosenLine(*Comm1,
                    {c.DataBits->currentData().toInt(), c.Parity->currentData().toString(),
                     c.StopBits->currentData().toString(), c.Flow->currentData().toString(), c.Dtr->isChecked(),
                     c.Rts->isChecked()});
}

// The choices in the preferences, shown and given to Comm1; nothing is
// written back.
void TForm1::ApplyLinePreferences()
{
    const SerialLine line = Prefs->Line();
    LineControls& c = ComLine;
    {
        // Without the blockers the first Choose would run SaveLine while the other boxes still
        // hold their old values, and those would overwrite the preferences. The handlers' other
        // work is therefore done by hand: ReopenLost here, the RTS box and ApplyLine after the
        // block, when every choice is in place.
        const QSignalBlocker a(c.DataBits), b(c.Parity), d(c.StopBits), e(c.Flow), f(c.Reopen), g(chk_ComHexSend);
        Choose(c.DataBits, line.dataBits);
        Choose(c.Parity, line.parity);
        Choose(c.StopBits, line.stopBits);
        Choose(c.Flow, line.flow);
        c.Reopen->setChecked(line.reopen);
        Serial->ReopenLost = line.reopen;
        chk_ComHexSend->setChecked(line.hexSend);
    }
    c.Rts->setEnabled(line.flow != "rtscts");
    ApplyLine();
    if (line.port.isEmpty())
        return;
    // SaveLine stores the item's data or, when that is empty, its text, so both are tried in that
    // order. A port that is not in the list leaves the selection alone.
    int at = ComboBox1->findData(line.port);
    if (at < 0)
        at = ComboBox1->findText(line.port);
    if (at >= 0)
        ComboBox1->setCurrentIndex(at);
}

void TForm1::SaveLine()
{
    if (!Prefs)
        return;
    const LineControls& c = ComLine;
    // Starting from the stored record keeps its port when the branch below does not set one.
    SerialLine line = Prefs->Line();
    line.dataBits = c.DataBits->currentData().toInt();
    line.parity = c.Parity->currentData().toString();
    line.stopBits = c.StopBits->currentData().toString();
    line.flow = c.Flow->currentData().toString();
    line.reopen = c.Reopen->isChecked();
    line.hexSend = chk_ComHexSend->isChecked();
    // Only an open port is remembered, so changing a choice while it is closed does not replace
    // the stored port with whatever the list happens to show.
    if (Comm1->Opened()) {
        const QString device = ComboBox1->currentData().toString();
        line.port = device.isEmpty() ? ComboBox1->currentText() : device;
    }
    Prefs->SetLine(line);
}

void TForm1::ShowLamps()
{
    // One reading serves all four lamps. If only TIOCM_CTS is set, CTS turns green and the others
    // dark; without a reading all four turn grey.
    const std::optional<int> bits = Comm1->ModemStatus();
    for (int i = 0; i < 4; ++i)
        Light(ComLine.Lamps[i], bits ? std::optional<bool>((*bits & kLampBits[i]) != 0) : std::nullopt);
}
