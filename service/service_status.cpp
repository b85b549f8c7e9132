/*
 * Keeps two sets of figures about the broadcast's cycles: totals since the start and counts for
 * the current summary period. Counted and CountFailed update both and send systemd a status line.
 * A repeating timer, which needs a running event loop, logs TakeSummary, and that clears the
 * period's counts alone.
 */
#include "service/service_status.h"

#include <systemd/sd-daemon.h>

#include "parking/broadcast_log.h"

namespace {

// TakeSummary's text says "10 minutes" in words, so the two must change together.
constexpr int kSummaryPeriodMs = 10 * 60 * 1000;

QString LastCount(const std::optional<QDateTime>& at)
{
    return at ? QStringLiteral("last count %1").arg(at->toString(QStringLiteral("hh:mm:ss")))
              : QStringLiteral("no count yet");
}

} // namespace

ServiceStatus::ServiceStatus()
{
    summaries_.setInterval(kSummaryPeriodMs);
    QObject::connect(&summaries_, &QTimer::timeout, this,
                     [this] { qCInfo(lcBroadcast).noquote() << TakeSummary(); });
    summaries_.start();
}

void ServiceStatus::Counted(qint64 occupied, qint64 free, int displays, const QDateTime& at)
{
    ++cycles_;
    ++totals_.cycles;
    displays_ = displays;
    totals_.occupied = occupied;
    totals_.free = free;
    totals_.lastCount = at;
    Tell(QStringLiteral("free %1, %2 displays, %3").arg(free).arg(displays).arg(LastCount(totals_.lastCount)));
}

void ServiceStatus::CountFailed(int displays)
{
    // The last good count's figures and time stay untouched, so the status still shows when it
    // came.
    ++cycles_;
    ++failures_;
    ++totals_.cycles;
    ++totals_.failures;
    displays_ = displays;
    Tell(QStringLiteral("count failed, %1 displays, %2").arg(displays).arg(LastCount(totals_.lastCount)));
}

QString ServiceStatus::TakeSummary()
{
    QString summary = QStringLiteral("last 10 minutes: %1 cycles, %2 failed counts, %3 displays, %4")
                          .arg(cycles_)
                          .arg(failures_)
                          .arg(displays_)
                          .arg(LastCount(totals_.lastCount));
    // displays_ is the latest reading, not a sum, so it carries over.
    cycles_ = 0;
    failures_ = 0;
    return summary;
}

void ServiceStatus::Tell(const QString& status)
{
    // The 0 keeps NOTIFY_SOCKET in the environment for later calls.
    sd_notify(0, ("STATUS=" + status.toUtf8()).constData());
}
