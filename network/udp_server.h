#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

class QUdpSocket;

// One local address and port for the UDP endpoint; IP empty binds every local address.
struct TIdSocketHandle {
    QString IP;
    uint16_t Port = 0;
};

// UDP endpoint. Setting Active true binds one socket per binding, or raises
// ESocketError and stays inactive with the bindings kept. Datagrams that
// arrive are read and dropped.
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
    // address is used as it is, other names are looked up. Raises ESocketError.
    void SendDatagram(const QString& host, uint16_t port, const QByteArray& text);

private:
    std::vector<TIdSocketHandle> bindings_;
    std::vector<QUdpSocket*> sockets_;
};
