#pragma once
// The program's command line. With no option it opens the window as always.
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "service/metrics_address.h"

struct CommandLine {
    std::optional<QString> settingsFile; // instead of RegInfo.INI in the current directory
    std::optional<quint16> port;         // the TCP server's port
    bool start = false;                  // the window starts the TCP server as soon as it is shown
    bool headless = false;               // no window: the broadcast alone
    std::optional<int> total;            // total spaces (without a window 1500 when not given)
    std::optional<int> receiveLimit;     // Mi characters kept in each receive box; 0: no limit
    std::optional<QString> trafficLog;   // a file that every batch sent or received is appended to
    std::optional<int> trafficLogSize;   // MiB the traffic log's file grows to before a new one starts
    bool greet = false;                  // a display that connects gets the figure at once
    bool workbench = false;              // the window opens as the workbench, whatever tcpcom.conf says
    std::optional<MetricsAddress> metrics; // serve /metrics there (without a window only)
};

// What parsing asks for instead of a run: a text for standard output (help,
// version; exit 0) or for standard error (a usage error; exit 2).
struct CommandLineExit {
    QString text;
    int status;
};

// Parses the arguments (the program's name first).
std::variant<CommandLine, CommandLineExit> ParseCommandLine(const QStringList& arguments);
