#pragma once
// What the broadcast without a window tells its service manager and its log
// about itself: after each cycle a status line for systemd ("systemctl
// status" shows it), and every ten minutes a summary line in the log.
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <optional>

class ServiceStatus : public QObject {
public:
    // Starts the summaries' timer; the status goes to systemd only where
    // systemd started the program (NOTIFY_SOCKET).
    ServiceStatus();

    // A cycle counted `free` spaces and sent them to `displays` displays at `at`.
    void Counted(qint64 free, int displays, QTime at);
    // A cycle's count failed while `displays` displays were connected.
    void CountFailed(int displays);

    // The summary of the cycles since the last one, which starts a new period.
    QString TakeSummary();

private:
    void Tell(const QString& status);

    QTimer summaries_;
    std::optional<QTime> lastCount_;
    int displays_ = 0;
    int cycles_ = 0;
    int failures_ = 0;
};
