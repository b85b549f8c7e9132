/*
 * Opens two targets and, inside a Qt event loop, sends what either receives out through the other.
 * Each end has its own traffic tap, and the tap's listener does the forwarding. With --rfc2217 the
 * bytes also go through a Telnet conversation per client, kept in a map that the connect,
 * disconnect and tap callbacks share. The result is 2 for arguments it cannot use, 1 when the log
 * or a target does not open, and 0 once the loop has ended.
 */
#include "cli/bridge_command.h"

#include <QEventLoop>
#include <QTimer>

#include <array>
#include <map>
#include <memory>

#include "cli/command_parser.h"
#include "cli/target_endpoint.h"
#include "cli/telnet_com_port.h"
#include "network/connection.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_log.h"
#include "session/traffic_tap.h"

int RunBridge(const QStringList& arguments, QIODevice& output, QIODevice& errors)
{
    const QCommandLineOption shared(QStringLiteral("shared"),
                                    QStringLiteral("A TCP server side takes several clients: all read, all write. "
                                                   "Without it, one client at a time."));
    const QCommandLineOption rfc2217(QStringLiteral("rfc2217"),
                                     QStringLiteral("Between a serial port and a TCP server: speak Telnet's "
                                                    "COM-PORT-OPTION (RFC 2217), so that a client sets the port's "
                                                    "rate, frame, flow control and lines."));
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
                         {shared, rfc2217, logTraffic, duration}, output, errors);
    if (const std::optional<int> status = parser.Parse(arguments))
        return *status;
    std::array<std::optional<Target>, 2> targets;
    for (std::size_t i = 0; i < 2; ++i)
        if (!(targets[i] = parser.TargetAt(int(i))))
            return 2;
    const bool comPort = parser.IsSet(rfc2217);
    // With RFC 2217: which side is the serial port, which the server.
    std::size_t port = 0, server = 1;
    if (comPort) {
        // The two may be given in either order: for a TCP server first and a serial port second,
        // port becomes 1 and server 0. Two serial ports are swapped as well, but then fail the
        // check below.
        if (targets[1]->kind == Target::Kind::Serial)
            std::swap(port, server);
        if (targets[port]->kind != Target::Kind::Serial || targets[server]->kind != Target::Kind::TcpServer) {
            parser.Say(QStringLiteral("--rfc2217 joins a serial port and a TCP server: serial:DEVICE tcp-server:PORT"));
            return 2;
        }
    }
    // The 0.0 only keeps the optional filled when the option is absent, so that an empty one means
    // a number that could not be used. Whether a timer runs is decided later by the option itself.
    const std::optional<double> seconds = parser.IsSet(duration) ? parser.Number(duration, 0) : 0.0;
    if (!seconds)
        return 2;
    // Declared ahead of the taps and ends that use it, so it outlives them on every return path.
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

    // One tap per side, so a listener knows from its index where a batch came from; both write to
    // the same log, or to none when the pointer is null.
    std::array<TrafficTap, 2> taps;
    std::array<std::unique_ptr<TargetEndpoint>, 2> ends;
    for (std::size_t i = 0; i < 2; ++i) {
        taps[i].SetLog(log.get());
        ends[i] = std::make_unique<TargetEndpoint>(*targets[i], taps[i]);
        if (!parser.Open(*ends[i], *targets[i], 5000))
            return 1;
        if (SerialSession* serial = ends[i]->Serial()) {
            // A device that goes away is opened again once it is back.
            serial->ReopenLost = true;
            serial->OnLost = [&parser](const QString& name) { parser.Say(QStringLiteral("%1 went away").arg(name)); };
            serial->OnReopened = [&parser](const QString& name) { parser.Say(QStringLiteral("%1 is back").arg(name)); };
        }
    }
    // Each client of the port has its own Telnet conversation, by peer.
    std::map<QString, std::unique_ptr<TelnetComPort>> telnets;
    for (std::size_t i = 0; i < 2; ++i) {
        if (targets[i]->kind != Target::Kind::TcpServer)
            continue;
        NetworkSession& network = *ends[i]->Network();
        TServerSocket& listener = network.Server();
        listener.OnClientConnect = [&, comPort](QObject*, TCustomWinSocket* client) {
            // A server side takes one client at a time unless shared.
            if (!parser.IsSet(shared) && listener.ConnectionCount() > 1) {
                parser.Say(QStringLiteral("%1 turned away: a client is already connected (--shared lets several in)")
                               .arg(client->PeerEndpoint()));
                client->Close();
                return;
            }
            if (!comPort)
                return;
            const QString peer = client->PeerEndpoint();
            auto telnet = std::make_unique<TelnetComPort>(*ends[port]->Serial());
            // The peer is captured by value because the local string ends with this handler, while
            // the reply is called for as long as the client stays. It is set before Greet so that
            // the greeting has a way out.
            telnet->Reply = [&network, peer](const QByteArray& bytes) {
                network.SendBack(TrafficChannel::kServer, peer, bytes);
            };
            telnet->Greet();
            telnets[peer] = std::move(telnet);
        };
        listener.OnClientDisconnect = [&telnets](QObject*, TCustomWinSocket* client) {
            telnets.erase(client->PeerEndpoint());
        };
    }
    // What one side receives goes out through the other; with RFC 2217 the
    // bytes pass through each client's Telnet conversation on the way.
    for (std::size_t i = 0; i < 2; ++i)
        taps[i].Listen([&, i](const TrafficBatch& batch) {
            // Passing on what this side itself sent would return the bytes to the end they came
            // from.
            if (batch.direction != TrafficDirection::Received)
                return;
            if (comPort && i == port) {
                // Every client gets the port's bytes through its own conversation, which answers
                // by its Reply and not by the Send below. With no client connected the bytes are
                // dropped.
                for (const auto& [peer, telnet] : telnets)
                    telnet->FromPort(batch.bytes);
                return;
            }
            QByteArray bytes = batch.bytes.toByteArray();
            if (comPort) {
                // A peer without a conversation, such as a client that was turned away, gets
                // nothing through to the port.
                const auto telnet = telnets.find(batch.peer.toString());
                if (telnet == telnets.end())
                    return;
                bytes = telnet->second->FromNetwork(bytes);
                // Input that leaves no data for the port after the conversation has handled it
                // ends here.
                if (bytes.isEmpty())
                    return;
            }
            // 1 - i is the opposite end: 0 sends to 1 and 1 to 0. A failed send is reported and
            // the bridge keeps running.
            if (const Result sent = ends[1 - i]->Send(bytes); !sent.Ok())
                parser.Say(sent.text);
        });
    QEventLoop loop;
    // Seconds become whole milliseconds, so 1.5 gives 1500. A duration of 0 still starts the timer
    // and ends the loop at once, unlike leaving the option out.
    if (parser.IsSet(duration))
        QTimer::singleShot(int(*seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    // The order matters: conversations go before the sessions they use, and the ends close before
    // the log is finished, so no traffic reaches it afterwards. A disconnect raised while the ends
    // close finds an empty but still living map.
    telnets.clear();
    ends = {};
    if (log)
        log->Finish();
    return 0;
}
