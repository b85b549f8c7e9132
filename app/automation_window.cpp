// The automation panel in the window (自动应答与命令): in the workbench it
// stands beside the pages while the operator wants it there; the original
// layout, where no pixel moves, opens it in a window of its own. The status
// bar's menu and Ctrl+Shift+A reach it in either layout. F1 to F12 send the
// first twelve saved commands wherever the focus is in the window or the
// panel's own. The lists are read from automation.json as the window starts.
#include <QDialog>
#include <QMenu>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/automation_panel.h"
#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "automation/automation_file.h"
#include "automation/saved_command.h"
#include "codec/send_form.h"
#include "codec/str_to_int.h"
#include "network/network_mode.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/serial_session.h"

namespace {

const QKeySequence kAutomationKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_A);

} // namespace

void TForm1::WireAutomation()
{
    Automation = new AutomationPanel(Tap, this);
    Automation->hide();
    RuleEngine& engine = Automation->Engine();
    engine.Reply = ReplyThroughSessions(Serial, Network);
    engine.LineEnding = [this](QStringView channel) {
        return LineEndingBytes(
            ChosenSendForm(channel == TrafficChannel::kSerial ? Side::Serial : Side::Network).lineEnding);
    };
    engine.OnRulesSet = [this] { Serial->SetQuickReads(Automation->Engine().Answers(TrafficChannel::kSerial)); };
    Automation->Send = [this](const SavedCommand& command) { return SendCommand(command); };
    Automation->OnStatus = [this](const QString& text) { StatusBar1->SetPanelText(0, text); };
    for (int i = 0; i < AutomationPanel::kKeyedCommands; ++i) {
        auto* key = new QShortcut(AutomationPanel::CommandKey(i), this);
        key->setContext(Qt::ApplicationShortcut); // in the panel's dialog too
        connect(key, &QShortcut::activated, this, Guarded(this, [this, i] { Automation->SendCommand(i); }));
    }
    connect(new QShortcut(kAutomationKeys, this), &QShortcut::activated, this,
            Guarded(this, [this] { ToggleAutomation(); }));
    if (const QString notice = Automation->Load(AutomationPath()); !notice.isEmpty())
        StatusBar1->SetPanelText(0, notice);
}

void TForm1::AddAutomationItem(QMenu& menu)
{
    QAction* item = menu.addAction(QStringLiteral("自动应答与命令"));
    item->setShortcut(kAutomationKeys);
    item->setCheckable(Layout() == WindowLayout::Workbench);
    item->setChecked(AutomationShown);
    connect(item, &QAction::triggered, this, Guarded(this, [this] { ToggleAutomation(); }));
}

void TForm1::ToggleAutomation()
{
    if (Layout() == WindowLayout::Workbench)
        ShowAutomationPanel(!AutomationShown);
    else
        ShowAutomationDialog();
}

// Shown, the panel widens the window where the screen has room.
void TForm1::ShowAutomationPanel(bool shown)
{
    AutomationShown = shown;
    if (Layout() != WindowLayout::Workbench)
        return;
    Automation->setVisible(shown);
    if (shown)
        WidenWorkbench();
}

// The panel moves into the dialog, and back to the window as the dialog
// closes; a dialog on its way out is not shown again.
void TForm1::ShowAutomationDialog()
{
    if (!AutomationDialog) {
        AutomationDialog = new QDialog(this);
        AutomationDialog->setAttribute(Qt::WA_DeleteOnClose);
        AutomationDialog->setWindowTitle(QStringLiteral("自动应答与命令"));
        AutomationDialog->setFont(font()); // the window's, as the panel has beside the pages
        (new QVBoxLayout(AutomationDialog))->addWidget(Automation);
        Automation->show();
        connect(AutomationDialog, &QDialog::finished, this, [this] {
            Automation->hide();
            Automation->setParent(this);
            AutomationDialog.clear();
        });
        AutomationDialog->resize(Automation->sizeHint().expandedTo({720, 420}));
    }
    AutomationDialog->show();
    AutomationDialog->raise();
    AutomationDialog->activateWindow();
}

// A command goes out as the side's send button sends: the serial port, or
// the network mode's endpoint (in UDP mode to Edit3 and Edit4).
Result TForm1::SendCommand(const SavedCommand& command)
{
    try {
        const QByteArray bytes = SavedCommandBytes(command);
        if (command.side == QStringLiteral("serial"))
            return Serial->Send(bytes);
        if (Network->Mode() == TcpServer && ServerSocket1->ConnectionCount() == 0)
            return Result::Failed(QStringLiteral("没有已连接的客户端"));
        if (Network->Mode() == Udp)
            Network->SetUdpPeer(Edit3->text(), PortFromText(Edit4->text()));
        return Network->Send(bytes);
    } catch (const std::exception& e) { // a text or a port that does not convert, a datagram that cannot go
        return Result::Failed(QString::fromUtf8(e.what()));
    }
}
