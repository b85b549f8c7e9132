/*
 * Drives a TCP client, a TCP server and a UDP endpoint behind one interface and reports their
 * traffic to a shared tap. Incoming bytes arrive through callbacks set in the constructor;
 * outgoing TCP bytes go through SendOn, outgoing datagrams through the UDP endpoint's own sent
 * callback. The mode chooses the endpoint for Send and FileSinkOfMode, while SendBack goes by the
 * channel and peer the tap was given. SetUdpPeer must come before a UDP Send, which uses the
 * stored host and port.
 */
#include "session/network_session.h"

#include "network/address_text.h"
#include "network/client_socket.h"
#include "network/reconnect_schedule.h"
#include "network/server_socket.h"
#include "network/socket_error.h"
#include "network/udp_server.h"
#include "session/file_sinks.h"
#include "session/traffic_tap.h"

NetworkSession::NetworkSession(TrafficTap& tap, QObject* parent)
    : QObject(parent),
      tap_(tap),
      client_(new TClientSocket(this)),
      server_(new TServerSocket(this)),
      udp_(new TIdUDPServer(this)),
      reconnect_(new ReconnectSchedule(this))
{
    client_->OnRead = [this](QObject*, TCustomWinSocket* connection) { Received(connection, TrafficChannel::kClient); };
    server_->OnClientRead = [this](QObject*, TCustomWinSocket* connection) {
        Received(connection, TrafficChannel::kServer);
    };
    // Each datagram is one batch, named by its source.
    udp_->OnUDPRead = [this](const QString& peer, const QByteArray& datagram) {
        tap_.Pass({TrafficDirection::Received, TrafficChannel::kUdp, peer, datagram});
    };
    // This is where sent datagrams reach the tap. Send, SendBack and UdpSink therefore don't pass
    // them on themselves, or each would be counted twice.
    udp_->OnDatagramSent = [this](const QString& peer, const QByteArray& datagram) {
        tap_.Pass({TrafficDirection::Sent, TrafficChannel::kUdp, peer, datagram});
    };
}

NetworkSession::~NetworkSession() = default;

void NetworkSession::Received(TCustomWinSocket* connection, QStringView channel)
{
    const QByteArray bytes = connection->ReceiveAll();
    const QString peer = connection->PeerEndpoint();
    tap_.Pass({TrafficDirection::Received, channel, peer, bytes});
}

void NetworkSession::Connect(const QString& host, std::uint16_t port)
{
    client_->Host = host;
    client_->Port = port;
    client_->SetActive(true);
    // Reached only if SetActive returns normally; an exception from it leaves the schedule
    // unstarted.
    reconnect_->Begin();
}

void NetworkSession::Disconnect() { client_->SetActive(false); }

bool NetworkSession::StopRetrying()
{
    // Read before Stop, because the caller is told whether retries were running beforehand. The
    // attempt is cancelled only in that case.
    const bool retrying = reconnect_->Retrying();
    reconnect_->Stop();
    if (retrying)
        client_->CancelAttempt();
    return retrying;
}

void NetworkSession::Listen(std::uint16_t port)
{
    server_->Port = port;
    server_->SetActive(true);
}

void NetworkSession::StopListening() { server_->SetActive(false); }

void NetworkSession::Unbind()
{
    udp_->SetActive(false);
    // UdpBound goes by this list alone, so emptying it is what makes Send, SendBack and a running
    // UdpSink see the endpoint as gone.
    udp_->Bindings().clear();
}

bool NetworkSession::UdpBound() const { return !udp_->Bindings().empty(); }

void NetworkSession::StopAll()
{
    client_->CancelAttempt();
    client_->SetActive(false);
    server_->SetActive(false);
    Unbind();
}

bool NetworkSession::SendOn(TCustomWinSocket* connection, QStringView channel, const QByteArray& bytes)
{
    // The tap hears of the bytes only after the connection took them, so a refused batch is
    // neither counted nor logged.
    if (connection->SendString(bytes) <= 0)
        return false;
    const QString peer = connection->PeerEndpoint();
    tap_.Pass({TrafficDirection::Sent, channel, peer, bytes});
    return true;
}

void NetworkSession::SetUdpPeer(const QString& host, std::uint16_t port)
{
    udpHost_ = host;
    udpPort_ = port;
}

Result NetworkSession::Send(const QByteArray& bytes)
{
    switch (mode_) {
    case TcpClient: {
        TCustomWinSocket* connection = client_->Socket();
        if (!connection->Connected())
            return Result::Failed(QStringLiteral("未连接"));
        // SendOn treats a result of 0 as a refusal, so an empty batch skips it and succeeds
        // instead of being reported as failed.
        if (!bytes.isEmpty() && !SendOn(connection, TrafficChannel::kClient, bytes))
            return Result::Failed(QStringLiteral("发送失败"));
        return {};
    }
    case TcpServer:
        // Each connection's result is ignored: one that takes nothing does not keep the bytes from
        // the rest, and the call succeeds even with no client connected.
        for (int i = 0; i < server_->ConnectionCount(); ++i)
            SendOn(server_->ConnectionAt(i), TrafficChannel::kServer, bytes);
        return {};
    case Udp:
        if (!UdpBound())
            return Result::Failed(QStringLiteral("UDP 未启动"));
        udp_->SendDatagram(udpHost_, udpPort_, bytes); // OnDatagramSent passes it on once it went
        return {};
    }
    return {};
}

Result NetworkSession::SendBack(QStringView channel, const QString& peer, const QByteArray& bytes)
{
    if (channel == TrafficChannel::kUdp) {
        if (!UdpBound())
            return Result::Failed(QStringLiteral("UDP 未启动"));
        // "a.b.c.d:port" or "[address]:port", as the tap names the source
        const qsizetype colon = peer.lastIndexOf(u':');
        // The last colon splits the text, since an IPv6 address has its own: "[fe80::1]:8080"
        // splits at index 9 into "[fe80::1]" and 8080. An ESocketError becomes a failed Result
        // here, whereas Send lets it through.
        try {
            udp_->SendDatagram(HostFromText(peer.left(colon)), peer.sliced(colon + 1).toUShort(), bytes);
        } catch (const ESocketError& e) {
            return Result::Failed(QString::fromUtf8(e.what()));
        }
        return {};
    }
    TCustomWinSocket* connection = nullptr;
    if (channel == TrafficChannel::kClient && client_->Socket()->Connected() &&
        client_->Socket()->PeerEndpoint() == peer)
        connection = client_->Socket();
    // The channel test sits in the loop condition, so for the client channel no server connection
    // is looked at, even one with the same endpoint text.
    for (int i = 0; channel == TrafficChannel::kServer && i < server_->ConnectionCount(); ++i)
        if (server_->ConnectionAt(i)->PeerEndpoint() == peer)
            connection = server_->ConnectionAt(i);
    if (!connection)
        return Result::Failed(QStringLiteral("连接已断开"));
    if (!SendOn(connection, channel, bytes))
        return Result::Failed(QStringLiteral("发送失败"));
    return {};
}

std::unique_ptr<FileSink> NetworkSession::FileSinkOfMode()
{
    std::unique_ptr<FileSink> sink;
    std::vector<TCustomWinSocket*> connections;
    switch (mode_) {
    case TcpClient:
        if (client_->Socket()->Connected())
            connections.push_back(client_->Socket());
        sink = std::make_unique<TcpSink>(*this, TrafficChannel::kClient, connections);
        break;
    case TcpServer:
        for (int i = 0; i < server_->ConnectionCount(); ++i)
            connections.push_back(server_->ConnectionAt(i));
        sink = std::make_unique<TcpSink>(*this, TrafficChannel::kServer, connections);
        break;
    case Udp:
        if (UdpBound())
            sink = std::make_unique<UdpSink>(*this, udpHost_, udpPort_);
        break;
    }
    // The sink itself judges whether it can send: a TcpSink built from an empty list has no open
    // connection, reports -1 and is dropped, so the caller gets null.
    if (sink && sink->Pending() < 0)
        sink.reset();
    return sink;
}
