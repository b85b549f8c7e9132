#include "app/form1.h"
#include "parking/database.h"
#include "parking/settings_file.h"

// Reads the connection string from SettingsFile (RegInfo.INI in the current
// directory unless the command line names another) and
// connects; when that works the window opens in TCP Server mode, ready to be
// started. Every failure is silent and leaves the window in its design state.
// The connection only checks the database: the counts run on a connection of
// their own, so this one is closed again rather than left idle.
void TForm1::FormCreate(QObject*)
{
    const std::optional<QString> line = ReadSettingsLine(SettingsFile);
    if (!line)
        return; // Conn keeps its built-in connection string
    try {
        Conn->SetConnected(false);
        Conn->SetConnectionString(*line);
        Conn->SetConnected(true);
        Conn->SetConnected(false);
    } catch (const std::exception&) {
        return; // Conn keeps the line and tries again at each count
    }
    ComboBox2->setCurrentIndex(1); // "TCP Server"; the mode-change handler does not run
    Button4->setText(QStringLiteral("启动"));
}
