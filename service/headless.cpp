#include "service/headless.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "service/metrics_server.h"
#include "service/process_metrics.h"
#include "service/quit_on_termination.h"
#include "service/service_status.h"
#include "service/signal_handling.h"
#include "service/systemd_notify.h"
#include "network/server_socket.h"
#include "session/traffic_log.h"
#include "session/network_session.h"
#include "session/traffic_log_end.h"
#include "session/traffic_tap.h"
#include "parking/broadcast_log.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"

namespace {

// A count that hangs on the database cannot be interrupted; the process does
// not wait for it longer than this at its end.
constexpr int kLastCountWaitMs = 1500;

// Without a window the traffic log's failure goes to the program's log.
void LogTrafficTo(TrafficLog* traffic, TrafficTap& tap)
{
    if (!traffic)
        return;
    traffic->OnFailed = [](const QString& reason) {
        qCWarning(lcBroadcast).noquote() << "traffic log: writing failed:" << reason << "- nothing more is logged";
    };
    tap.SetLog(traffic);
}

// SIGHUP: a rotation from outside (logrotate) has moved the log away.
void ReopenTrafficLogOnHangUp(TrafficLog* traffic)
{
    OnSignal(SIGHUP, [traffic] {
        if (!traffic) {
            qCInfo(lcBroadcast) << "SIGHUP: there is no traffic log to reopen";
            return;
        }
        qCInfo(lcBroadcast) << "SIGHUP: the traffic log is reopened";
        traffic->Reopen();
    });
}

// Loads the database driver while descriptors are plenty: Qt looks for its
// plugins once, so a first load that failed for want of descriptors would fail
// every count after it. The driver stays loaded once a connection has used it.
void LoadDatabaseDriver() { const TADOConnection connection; }

// The figures /metrics serves now.
QByteArray Metrics(const TServerSocket& server, const SpaceBroadcast& broadcast, const ServiceStatus& status)
{
    const ServiceStatus::Totals& totals = status.SinceStart();
    BroadcastMetrics figures;
    figures.displays = server.ConnectionCount();
    figures.free = totals.free;
    figures.occupied = totals.occupied;
    figures.lastCount = totals.lastCount;
    figures.cycles = totals.cycles;
    figures.failures = totals.failures;
    figures.messagesSent = broadcast.MessagesSent();
    figures.databaseReconnects = broadcast.DatabaseReconnects();
    return MetricsText(figures, ReadProcessMetrics());
}

} // namespace

int RunHeadless(quint16 port, int total, const QString& connectionString, TrafficLog* traffic, bool greet,
                const std::optional<MetricsAddress>& metrics)
{
    TrafficTap tap; // what displays send is only logged
    NetworkSession network(tap);
    network.SetMode(TcpServer);
    TServerSocket& server = network.Server();
    // A failed connection only leaves (the log has it).
    server.OnClientError = [](QObject*, TCustomWinSocket*, TErrorEvent, int& code) { code = 0; };
    SpaceBroadcast broadcast(network);
    broadcast.GreetNewDisplays = greet;
    server.OnClientConnect = [&broadcast](QObject*, TCustomWinSocket* display) { broadcast.DisplayConnected(display); };
    LogTrafficTo(traffic, tap);
    ServiceStatus status;
    broadcast.OnCounted = [&status, &server](qint64 occupied, qint64 free) {
        status.Counted(occupied, free, server.ConnectionCount(), QDateTime::currentDateTime());
    };
    broadcast.OnCountFailed = [&status, &server](const QString&) { status.CountFailed(server.ConnectionCount()); };
    broadcast.Total = [total] { return double(total); };
    broadcast.ConnectionString = [connectionString] { return connectionString; };
    QObject::connect(broadcast.Timer(), &QTimer::timeout, &broadcast, [&broadcast] { broadcast.Tick(); });

    LoadDatabaseDriver(); // before anything is served
    try {
        network.Listen(port);
    } catch (const std::exception&) {
        return 1; // the log line says why
    }
    std::optional<MetricsServer> metricsServer; // made only when asked for
    if (metrics) {
        metricsServer.emplace([&] { return Metrics(server, broadcast, status); });
        const QString where = QStringLiteral("%1:%2").arg(metrics->address.protocol() == QAbstractSocket::IPv6Protocol
                                                              ? u'[' + metrics->address.toString() + u']'
                                                              : metrics->address.toString())
                                  .arg(metrics->port);
        try {
            metricsServer->Listen(metrics->address, metrics->port);
        } catch (const std::exception& error) {
            qCCritical(lcBroadcast).noquote() << "cannot serve metrics on" << where << "-" << error.what();
            return 1;
        }
        qCInfo(lcBroadcast).noquote() << "metrics at http://" + where + "/metrics";
    }
    broadcast.Switch(true);
    QuitOnTermination();
    ReopenTrafficLogOnHangUp(traffic);
    NotifyReady();
    // A count still running after the watchdog's interval is stuck (it gives
    // up by itself far sooner): systemd then restarts the service.
    StartWatchdog(&broadcast, [&broadcast](std::chrono::milliseconds interval) {
        return broadcast.RunningFor() >= interval;
    });
    QCoreApplication::exec();

    broadcast.Switch(false);
    network.StopListening(); // every display connection closes
    const QDeadlineTimer deadline(kLastCountWaitMs);
    while (broadcast.Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (broadcast.Busy()) {
        FinishTrafficLog(traffic, 0);
        std::fflush(stderr);
        std::_Exit(0); // the database connection goes with the process
    }
    return 0;
}
