#include "cli/bridge_command.h"

#include <QEventLoop>
#include <QTimer>

#include <array>
#include <memory>

#include "cli/command_parser.h"
#include "cli/target_endpoint.h"
#include "network/connection.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/traffic_log.h"
#include "session/traffic_tap.h"

int RunBridge(const QStringList& arguments, QIODevice& output, QIODevice& errors)
{
    const QCommandLineOption shared(QStringLiteral("shared"),
                                    QStringLiteral("A TCP server side takes several clients: all read, all write. "
                                                   "Without it, one client at a time."));
    const QCommandLineOption logTraffic(QStringLiteral("log-traffic"),
                                        QStringLiteral("Log every byte with its direction to FILE, as the "
                                                       "window's traffic log."),
                                        QStringLiteral("file"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("End after S seconds."),
                                      QStringLiteral("s"));
    CommandParser parser({QStringLiteral("bridge"), QStringLiteral("A B [options]"),
                          QStringLiteral("Joins two targets and passes bytes both ways until SIGINT or SIGTERM, "
                                         "or --duration."),
                          2, 2},
                         {shared, logTraffic, duration}, output, errors);
    if (const std::optional<int> status = parser.Parse(arguments))
        return *status;
    std::array<std::optional<Target>, 2> targets;
    for (std::size_t i = 0; i < 2; ++i) {
        QString error;
        targets[i] = ParseTarget(parser.Positional()[int(i)], &error);
        if (!targets[i]) {
            parser.Say(error);
            return 2;
        }
    }
    const std::optional<double> seconds = parser.IsSet(duration) ? parser.Number(duration, 0) : 0.0;
    if (!seconds)
        return 2;
    std::unique_ptr<TrafficLog> log;
    if (parser.IsSet(logTraffic)) {
        try {
            log = std::make_unique<TrafficLog>(parser.Value(logTraffic));
        } catch (const std::exception& e) {
            parser.Say(QStringLiteral("%1: %2").arg(parser.Value(logTraffic), QString::fromLocal8Bit(e.what())));
            return 1;
        }
        log->OnFailed = [&parser](const QString& reason) {
            parser.Say(QStringLiteral("the traffic log stopped: %1").arg(reason));
        };
    }

    std::array<TrafficTap, 2> taps;
    std::array<std::unique_ptr<TargetEndpoint>, 2> ends;
    for (std::size_t i = 0; i < 2; ++i) {
        taps[i].SetLog(log.get());
        ends[i] = std::make_unique<TargetEndpoint>(*targets[i], taps[i]);
        if (const Result opened = ends[i]->Open(5000); !opened.Ok()) {
            parser.Say(opened.text);
            return 1;
        }
        // A server side takes one client at a time unless shared.
        if (targets[i]->kind != Target::Kind::TcpServer || parser.IsSet(shared))
            continue;
        TServerSocket& server = ends[i]->Network()->Server();
        server.OnClientConnect = [&server, &parser](QObject*, TCustomWinSocket* client) {
            if (server.ConnectionCount() == 1)
                return;
            parser.Say(QStringLiteral("%1 turned away: a client is already connected (--shared lets several in)")
                           .arg(client->PeerEndpoint()));
            client->Close();
        };
    }
    // What one side receives goes out through the other.
    for (std::size_t i = 0; i < 2; ++i)
        taps[i].Listen([&ends, &parser, i](const TrafficBatch& batch) {
            if (batch.direction != TrafficDirection::Received)
                return;
            if (const Result sent = ends[1 - i]->Send(batch.bytes.toByteArray()); !sent.Ok())
                parser.Say(sent.text);
        });
    QEventLoop loop;
    if (parser.IsSet(duration))
        QTimer::singleShot(int(*seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    ends = {};
    if (log)
        log->Finish();
    return 0;
}
