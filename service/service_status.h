#pragma once
// What the broadcast without a window tells its service manager and its log
// about itself: after each cycle a status line for systemd ("systemctl
// status" shows it), every ten minutes a summary line in the log, and the
// totals since the start for the metrics.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class ServiceStatus : public QObject {
public:
    // Starts the summaries' timer; the status goes to systemd only where
    // systemd started the program (NOTIFY_SOCKET).
    ServiceStatus();

    // A cycle counted `occupied` and `free` spaces and sent them to `displays`
    // displays at `at`.
    void Counted(qint64 occupied, qint64 free, int displays, const QDateTime& at);
    // A cycle's count failed while `displays` displays were connected.
    void CountFailed(int displays);

    // The summary of the cycles since the last one, which starts a new period.
    QString TakeSummary();

    // Since the start: cycles, failed counts, and the last good count's
    // figures and time (none before the first).
    struct Totals {
        qint64 cycles = 0;
        qint64 failures = 0;
        std::optional<qint64> occupied;
        std::optional<qint64> free;
        std::optional<QDateTime> lastCount;
    };
    const Totals& SinceStart() const { return totals_; }

private:
    void Tell(const QString& status);

    QTimer summaries_;
    Totals totals_;
    int displays_ = 0;
    int cycles_ = 0;
    int failures_ = 0;
};
