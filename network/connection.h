#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "network/keepalive.h"
#include "network/socket_error.h"

class ConnectWatch;
class QTcpSocket;

// What went wrong, as an error event reports it.
enum TErrorEvent : int { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// What a connection tells the endpoint that owns it.
enum TSocketEvent { seConnect, seRead, seDisconnect };

// Why a connection ended: the peer closed it in order (drNone), it reset it
// while bytes waited for it, the bytes could not be delivered in time, the
// keepalive probes went unanswered, or sending failed otherwise. The system
// reports a reset that finds nothing waiting as an orderly close.
enum class TDropReason { drNone, drReset, drTimeout, drKeepalive, drSendError };

// "connection reset", "time-out", "keepalive", "send error"; empty for drNone.
QString DropReasonText(TDropReason reason);

// One TCP connection: the TCP client's own, or one client of the TCP server.
// Sends are queued whole: bytes the peer cannot take yet wait in order.
class TCustomWinSocket : public QObject {
public:
    // Takes ownership of the socket, connected (an accepted client) or not.
    // The connection gets the keepalive times given.
    TCustomWinSocket(QTcpSocket* socket, QObject* parent, const KeepaliveTimes& keepalive = {});
    ~TCustomWinSocket() override;

    // Every byte that has arrived and was not read yet, possibly none.
    QByteArray ReceiveAll();
    // Queues the bytes for sending; nothing when not connected. Returns the
    // number of bytes queued.
    int SendString(const QByteArray& text);
    // Bytes queued by SendString that have not gone to the system yet.
    qint64 BytesToWrite() const;
    // The peer's address while connected, also inside the disconnect event:
    // an IPv4 peer in dotted form (never "::ffff:a.b.c.d"), an IPv6 peer in
    // its short form; empty otherwise.
    QString PeerAddress() const;
    // Address and port, "a.b.c.d:port" or "[address]:port" for an IPv6 peer,
    // for the log; as PeerAddress, also inside the disconnect event.
    QString PeerEndpoint() const;
    bool Connected() const;
    // Why the connection ended, also inside the disconnect event; drNone while
    // connected and after an orderly close.
    TDropReason DropReason() const { return dropReason_; }

    // Starts a lookup and a connect; an attempt still under way is dropped.
    // The connection it makes gets the keepalive times given.
    void Open(const QString& host, uint16_t port, const KeepaliveTimes& keepalive);
    // Drops an attempt still under way, without events; a connection stays.
    void CancelAttempt();
    // When connected: raises seDisconnect, then closes after every queued byte
    // has left. Otherwise nothing.
    void Close();

    // Set by the owning endpoint. After OnErrorEvent a nonzero ErrorCode goes to
    // OnEndpointError as "Asynchronous socket error <code>".
    std::function<void(TCustomWinSocket* Socket, TSocketEvent Event)> OnSocketEvent;
    std::function<void(TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode)> OnErrorEvent;
    // A failure that left one of the connection's events, such as that error code.
    TEndpointErrorEvent OnEndpointError;

private:
    void Attach(QTcpSocket* socket);
    void BecomeConnected();
    void Notify(TSocketEvent event);
    void OnConnected();
    void Readable();
    void ConnectEnded();
    void Failed(QAbstractSocket::SocketError error);
    void Disconnected_();

    QTcpSocket* socket_ = nullptr;
    ConnectWatch* connectWatch_ = nullptr; // the socket's connects; none for an accepted one
    QString peer_;
    quint16 peerPort_ = 0;
    bool connected_ = false;
    KeepaliveTimes keepalive_;
    TDropReason dropReason_ = TDropReason::drNone;
};
