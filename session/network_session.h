#pragma once
// The network session: the mode (TCP client, TCP server, UDP), the client
// with its reconnecting, the server with its displays, the UDP endpoint. What
// any of them receives, and everything sent through them, passes the traffic
// tap once, whoever sends (the send box, 定时发送, a file, the broadcast). No
// widget: the window, the command line and the service each drive one.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "network/network_mode.h"

class FileSink;
class ReconnectSchedule;
class TClientSocket;
class TCustomWinSocket;
class TIdUDPServer;
class TrafficTap;
class TServerSocket;

class NetworkSession : public QObject {
public:
    explicit NetworkSession(TrafficTap& tap, QObject* parent = nullptr);
    ~NetworkSession() override;

    // The endpoints, for their settings and their events of coming and going;
    // what they receive the session takes.
    TClientSocket& Client() { return *client_; }
    TServerSocket& Server() { return *server_; }
    const TServerSocket& Server() const { return *server_; }
    TIdUDPServer& UdpServer() { return *udp_; }
    const TIdUDPServer& UdpServer() const { return *udp_; }
    ReconnectSchedule& Reconnect() { return *reconnect_; }

    // The mode whose endpoint Send and FileSinkOfMode use.
    NetworkMode Mode() const { return mode_; }
    void SetMode(NetworkMode mode) { mode_ = mode; }

    // The client connects to `host` and `port`; with reconnecting on, a lost
    // connection is tried again on the schedule's waits.
    void Connect(const QString& host, std::uint16_t port);
    void Disconnect();
    // Stops the client's retries and gives up an attempt under way; whether
    // retries were running.
    bool StopRetrying();
    // The server listens on every address on `port` (raises ESocketError when
    // it cannot); stopping closes every connection.
    void Listen(std::uint16_t port);
    void StopListening();
    // UDP is bound through UdpServer()'s bindings; this ends it.
    void Unbind();
    bool UdpBound() const;
    // Every endpoint stops; an attempt to connect under way is given up.
    void StopAll();

    // Queues the bytes on one TCP connection; false when it took nothing.
    bool SendOn(TCustomWinSocket* connection, QStringView channel, const QByteArray& bytes);
    // Where Send's datagrams go in UDP mode.
    void SetUdpPeer(const QString& host, std::uint16_t port);
    // The bytes through the mode's endpoint: the client's connection ("未连接"
    // when there is none, "发送失败" when it took nothing), every connection of
    // the server in accept order, or one datagram to the UDP peer ("UDP 未启动"
    // when unbound; a datagram that cannot go raises ESocketError).
    Result Send(const QByteArray& bytes);
    // The bytes back to whoever sent what the tap showed on `channel` from
    // `peer`: the client's connection, the server's connection from that peer,
    // or a datagram to that address and port. The connection may have gone
    // meanwhile ("连接已断开").
    Result SendBack(QStringView channel, const QString& peer, const QByteArray& bytes);
    // A file's way out through the mode's endpoint as it is now, the
    // connections or the UDP peer it has; none when nothing could take it.
    std::unique_ptr<FileSink> FileSinkOfMode();

private:
    void Received(TCustomWinSocket* connection, QStringView channel);

    TrafficTap& tap_;
    TClientSocket* client_;
    TServerSocket* server_;
    TIdUDPServer* udp_;
    ReconnectSchedule* reconnect_;
    NetworkMode mode_ = TcpClient;
    QString udpHost_;
    std::uint16_t udpPort_ = 0;
};
