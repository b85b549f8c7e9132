#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "network/socket_error.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUdpSocket;

// One local address and port for the UDP endpoint; IP empty binds every local
// IPv4 address. An IPv6 address binds an IPv6 socket, which on :: reaches
// IPv4 peers too.
struct TIdSocketHandle {
    QString IP;
    uint16_t Port = 0;
};

// UDP endpoint. Setting Active true binds one socket per binding, or raises
// ESocketError and stays inactive with the bindings kept. Each datagram that
// arrives goes whole to OnUDPRead (read and dropped when there is none).
class TIdUDPServer : public QObject {
public:
    explicit TIdUDPServer(QObject* parent = nullptr);
    ~TIdUDPServer() override;

    // Read at activation; change them only while inactive.
    std::vector<TIdSocketHandle>& Bindings() { return bindings_; }

    void SetActive(bool active);
    bool Active() const { return !sockets_.empty(); }
    // The port the first binding's socket is bound to (its Port, or the one chosen for 0).
    uint16_t LocalPort() const;

    // Sends the bytes as one datagram from the first binding's socket,
    // activating first if needed. "LOCALHOST" (any case) is 127.0.0.1, a dotted
    // address or an IPv6 address is used as it is (an IPv6 peer needs an IPv6
    // binding). Other names are looked up without waiting: the
    // datagram goes once the name is found, and a datagram asked for later waits
    // for it, so datagrams leave in the order asked for. Raises ESocketError;
    // a name not found, or a send after a lookup that fails, goes to
    // OnEndpointError. Deactivating drops what waits.
    void SendDatagram(const QString& host, uint16_t port, const QByteArray& text);
    // Whether a datagram waits for a name to be looked up.
    bool Resolving() const { return !waiting_.empty(); }
    // The bytes of the datagrams that wait for a name.
    qint64 WaitingBytes() const;

    // A failure of a datagram that waited for its name.
    TEndpointErrorEvent OnEndpointError;
    // Runs for each datagram received, with its source as "a.b.c.d:port" or "[address]:port".
    std::function<void(const QString& peer, const QByteArray& data)> OnUDPRead;
    // Runs after each datagram has gone, with the peer as "a.b.c.d:port" or "[address]:port".
    std::function<void(const QString& peer, const QByteArray& text)> OnDatagramSent;

private:
    struct Waiting {
        int lookup = -1; // the lookup's id, or -1 for a datagram behind one
        QString host;
        uint16_t port = 0;
        QByteArray text;
        std::optional<QHostAddress> address; // once known
        bool notFound = false;
    };
    void Receive(QUdpSocket& socket);
    void Found(int lookup, const std::optional<QHostAddress>& address);
    void SendWaiting();
    void SendTo(const QHostAddress& address, uint16_t port, const QByteArray& text);
    void DropWaiting();

    std::vector<TIdSocketHandle> bindings_;
    std::vector<std::unique_ptr<QUdpSocket>> sockets_; // owned here alone, without a Qt parent
    std::deque<Waiting> waiting_; // in the order asked for
};
