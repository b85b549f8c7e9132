#pragma once
// The program built here, run as a child process the way a service manager
// runs it: no display (DISPLAY unset), a small environment of its own, and
// its log on standard error gathered line by line while the test's event loop
// runs.
#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

// The arguments of the broadcast without a window, counting with the
// connection string in `settingsFile` and listening on `port`.
QStringList HeadlessArguments(const QString& settingsFile, quint16 port);

class ProgramProcess {
public:
    enum class User {
        Same,         // the test's own user
        Unprivileged, // user nobody when the test runs as root, so that file modes hold
    };

    // How the program is started, besides its arguments.
    struct Start {
        User user = User::Same;
        QStringList environment;  // NAME=value, added to the program's small environment
        bool errorReaderGone = false; // standard error is a pipe whose reader has left
        int descriptorLimit = 0;      // the descriptors it may open, soft and hard limit alike; 0: the test's own
    };

    explicit ProgramProcess(const QStringList& arguments, User user = User::Same);
    ProgramProcess(const QStringList& arguments, const Start& start);
    ~ProgramProcess(); // kills it when it still runs
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const { return started_; }
    qint64 Pid() const { return process_.processId(); }
    // Its resident memory in KiB (VmRSS in /proc/PID/status), -1 when that cannot be read.
    long ResidentKiB() const;

    // Waits until the log says the server listens on `port`; false when it
    // did not within a few seconds.
    bool WaitUntilListening(quint16 port);
    // Waits at most timeoutMs for a complete log line that matches, looking at
    // the lines from the `from`th on; returns the line, or nothing.
    std::optional<QString> WaitForLine(const QRegularExpression& pattern, int timeoutMs, qsizetype from = 0);
    // The complete lines on standard error so far.
    QStringList LogLines() const;
    // What it wrote so far to standard error and to standard output, as it came.
    QByteArray ErrorOutput() const { return errors_; }
    QByteArray Output() const { return output_; }

    // Writes `bytes` to its standard input, then closes it.
    void Input(const QByteArray& bytes);
    void Signal(int number);
    // Waits at most timeoutMs for the program to end; false when it still runs.
    bool WaitForExit(int timeoutMs);
    QProcess::ExitStatus ExitStatus() const { return process_.exitStatus(); }
    int ExitCode() const { return process_.exitCode(); }

private:
    void Gather();

    QProcess process_;
    bool started_ = false;
    QByteArray errors_;
    QByteArray output_;
};
