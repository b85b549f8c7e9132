// "断线重连": the client's reconnecting, chosen with the workbench's check box
// or with the item in Memo3's context menu and kept in the preferences.
#include <QMenu>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "network/client_socket.h"
#include "network/reconnect_schedule.h"

void TForm1::WireReconnect()
{
    Reconnect->OnTry = Guarded(this, [this](int attempt) { RetryClient(attempt); });
    connect(chk_Reconnect, &QCheckBox::toggled, this, Guarded(this, [this](bool on) { SetReconnect(on); }));
}

void TForm1::SetReconnect(bool on)
{
    if (!on && Reconnect->Retrying())
        StopReconnecting();
    Reconnect->SetEnabled(on);
    chk_Reconnect->setChecked(on);
    if (Prefs)
        Prefs->SetReconnect(on);
}

void TForm1::AddReconnectItem(QMenu& menu)
{
    QAction* item = menu.addAction(chk_Reconnect->text());
    item->setCheckable(true);
    item->setChecked(Reconnect->Enabled());
    item->setEnabled(chk_Reconnect->isEnabled()); // the TCP client's alone
    connect(item, &QAction::toggled, this, Guarded(this, [this](bool on) { SetReconnect(on); }));
}
