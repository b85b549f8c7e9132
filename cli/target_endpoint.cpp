/*
 * Opens a target as a serial or a network session and sends through it. The constructor makes one
 * of the two sessions by the target's kind and the other pointer stays null, so a set serial_
 * marks a serial target from then on. Open prepares the session for its kind and turns socket
 * exceptions into a failed Result. Only a TCP client is waited for in a nested event loop, so
 * other events of the thread are handled while Open runs.
 */
#include "cli/target_endpoint.h"

#include <QEventLoop>
#include <QTimer>

#include <cstring>

#include "network/client_socket.h"
#include "network/server_socket.h"
#include "network/socket_error.h"
#include "network/udp_server.h"
#include "serial/chosen_line.h"
#include "session/file_sinks.h"
#include "session/network_session.h"
#include "session/serial_session.h"

TargetEndpoint::TargetEndpoint(Target target, TrafficTap& tap, QObject* parent)
    : QObject(parent), target_(std::move(target))
{
    if (target_.kind == Target::Kind::Serial)
        serial_ = std::make_unique<SerialSession>(tap);
    else
        network_ = std::make_unique<NetworkSession>(tap);
}

TargetEndpoint::~TargetEndpoint() = default;

Result TargetEndpoint::Open(int timeoutMs)
{
    switch (target_.kind) {
    case Target::Kind::Serial:
        // The frame and flow control are set before the port opens; Open itself is given only the
        // device and the rate.
        ApplyChosenLine(serial_->Port(),
                        {target_.dataBits, target_.parity, target_.stopBits, target_.flow, true, true});
        // A read ends 1 ms after its last byte, not the port's 100 ms: what a
        // device sends reaches the other side of a bridge at once, and a
        // frame's 20 ms gap means what it says.
        serial_->SetQuickReads(true);
        return serial_->Open(target_.device, target_.rate);
    case Target::Kind::TcpServer:
        network_->SetMode(TcpServer);
        network_->Server().Address = target_.host;
        try {
            network_->Listen(target_.port);
        } catch (const ESocketError& e) {
            return Result::Failed(QString::fromUtf8(e.what()));
        }
        return {};
    case Target::Kind::Udp: {
        network_->SetMode(Udp);
        TIdSocketHandle& binding = network_->UdpServer().Bindings().emplace_back();
        binding.IP = target_.host;
        binding.Port = target_.port;
        try {
            network_->UdpServer().SetActive(true);
        } catch (const ESocketError& e) {
            return Result::Failed(QString::fromUtf8(e.what()));
        }
        // Without to= this passes an empty host and port 0; Send and Sink test for that port and
        // refuse.
        network_->SetUdpPeer(target_.toHost, target_.toPort);
        return {};
    }
    case Target::Kind::TcpClient:
        break;
    }
    network_->SetMode(TcpClient);
    QEventLoop wait;
    // Starts as the timeout's failure. Only the handlers below replace it, so it stands when the
    // timer ends the wait.
    Result result = Result::Failed(QStringLiteral("no connection within %1 ms").arg(timeoutMs));
    TClientSocket& client = network_->Client();
    client.OnConnect = [&](QObject*, TCustomWinSocket*) {
        result = {};
        wait.quit();
    };
    client.OnError = [&](QObject*, TCustomWinSocket*, TErrorEvent, int& code) {
        result = Result::Failed(QStringLiteral("cannot connect to %1:%2: %3")
                                    .arg(target_.host)
                                    .arg(target_.port)
                                    .arg(QString::fromLocal8Bit(std::strerror(code))),
                                code);
        // Cleared only after the message and the Result have taken the code.
        code = 0;
        wait.quit();
    };
    // The loop is the timer's context object, so a timer still pending when Open returns goes away
    // with it.
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    network_->Connect(target_.host, target_.port);
    wait.exec();
    // Both handlers hold references to locals of this call; left in place, a later event would
    // reach variables that no longer exist.
    client.OnConnect = nullptr;
    client.OnError = nullptr;
    // After a timeout the attempt may still be under way, so the session is stopped before the
    // failure is returned.
    if (!result.Ok())
        network_->StopAll();
    return result;
}

std::uint16_t TargetEndpoint::LocalPort() const
{
    switch (target_.kind) {
    case Target::Kind::TcpServer:
        return network_->Server().LocalPort();
    case Target::Kind::Udp:
        return network_->UdpServer().LocalPort();
    default:
        return 0;
    }
}

std::unique_ptr<FileSink> TargetEndpoint::Sink()
{
    if (serial_)
        return std::make_unique<SerialSink>(*serial_);
    if (target_.kind == Target::Kind::Udp && target_.toPort == 0)
        return nullptr;
    return network_->FileSinkOfMode();
}

Result TargetEndpoint::Send(const QByteArray& bytes)
{
    if (serial_)
        return serial_->Send(bytes);
    if (target_.kind == Target::Kind::Udp && target_.toPort == 0)
        return Result::Failed(QStringLiteral("a UDP target sends only with to=HOST:PORT"));
    try {
        return network_->Send(bytes);
    } catch (const ESocketError& e) {
        return Result::Failed(QString::fromUtf8(e.what()));
    }
}
