#include "app/headless.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <cstdlib>

#include "app/quit_on_termination.h"
#include "app/systemd_notify.h"
#include "parking/space_broadcast.h"

namespace {

// A count that hangs on the database cannot be interrupted; the process does
// not wait for it longer than this at its end.
constexpr int kLastCountWaitMs = 1500;

} // namespace

int RunHeadless(quint16 port, int total, const QString& connectionString)
{
    TServerSocket server;
    // A failed connection only leaves (the log has it); what displays send is not used.
    server.OnClientError = [](QObject*, TCustomWinSocket*, TErrorEvent, int& code) { code = 0; };
    server.OnClientRead = [](QObject*, TCustomWinSocket* socket) { socket->ReceiveAll(); };
    SpaceBroadcast broadcast(server);
    broadcast.Total = [total] { return double(total); };
    broadcast.ConnectionString = [connectionString] { return connectionString; };
    QObject::connect(broadcast.Timer(), &QTimer::timeout, &broadcast, [&broadcast] { broadcast.Tick(); });

    server.Port = port;
    try {
        server.SetActive(true);
    } catch (const std::exception&) {
        return 1; // the log line says why
    }
    broadcast.Switch(true);
    QuitOnTermination();
    NotifyReady();
    StartWatchdog(&broadcast);
    QCoreApplication::exec();

    broadcast.Switch(false);
    server.SetActive(false); // every display connection closes
    const QDeadlineTimer deadline(kLastCountWaitMs);
    while (broadcast.Busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (broadcast.Busy()) {
        std::fflush(stderr);
        std::_Exit(0); // the database connection goes with the process
    }
    return 0;
}
