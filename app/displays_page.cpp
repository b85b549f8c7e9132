// The displays of the TCP server in the window: the workbench's fourth page
// "显示屏", and in the original layout a dialog that the status bar's context
// menu opens. The original layout keeps its three pages: the fourth one's tab
// shows only while the workbench is active.
#include <QDialog>
#include <QVBoxLayout>

#include "app/display_list.h"
#include "app/form1.h"
#include "session/traffic_log.h"

void TForm1::WireDisplays()
{
    Displays = new DisplayTable(*ServerSocket1, DisplayTable::kKeepGone, this);
    DisplaysPage = new DisplayList(Displays);
    PageControl1->setTabVisible(PageControl1->addTab(DisplaysPage, QStringLiteral("显示屏")), false);
}

void TForm1::ShowDisplaysPage(bool shown)
{
    PageControl1->setTabVisible(PageControl1->indexOf(DisplaysPage), shown);
    if (shown && DisplaysDialog)
        DisplaysDialog->close();
}

void TForm1::ShowDisplaysDialog()
{
    if (!DisplaysDialog) {
        DisplaysDialog = new QDialog(this);
        DisplaysDialog->setAttribute(Qt::WA_DeleteOnClose);
        DisplaysDialog->setWindowTitle(QStringLiteral("显示屏"));
        (new QVBoxLayout(DisplaysDialog))->addWidget(new DisplayList(Displays));
        DisplaysDialog->resize(640, 240);
    }
    DisplaysDialog->show();
    DisplaysDialog->raise();
    DisplaysDialog->activateWindow();
}

void TForm1::NoteDisplaySend(const TrafficBatch& batch)
{
    if (batch.channel == TrafficChannel::kServer || batch.channel == TrafficChannel::kBroadcast)
        Displays->Sent(batch.peer, batch.bytes);
}
