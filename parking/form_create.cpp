#include "app/form1.h"
#include "network/client_socket.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "parking/settings_file.h"

// Reads the connection string from SettingsFile (RegInfo.INI, found as main
// looks for it, unless the command line names another) and checks that it
// connects; when it does the window is in TCP Server mode, ready to be started.
// The check runs on the count's thread, so the window shows at once even when
// the server does not answer for seconds; the mode is preset when the answer
// comes, unless the operator has chosen a mode or connected in the meantime.
// Every failure is silent and leaves the window in its design state. The
// check's connection is closed again: the counts run on a connection of their
// own.
void TForm1::FormCreate(QObject*)
{
    const std::optional<QString> line = ReadSettingsLine(SettingsFile);
    if (!line)
        return; // Conn keeps its built-in connection string
    Conn->SetConnected(false);
    Conn->SetConnectionString(*line); // the counts use it, whatever the check finds
    Broadcast->CheckDatabase(*line, [this](bool connected) {
        const bool asDesigned = ComboBox2->currentIndex() == 0 && Button4->text() == QStringLiteral("连接")
                                && !ClientSocket1->Active();
        if (!connected || !asDesigned)
            return;
        ComboBox2->setCurrentIndex(1); // "TCP Server"; the mode-change handler does not run
        Button4->setText(QStringLiteral("启动"));
    });
}
