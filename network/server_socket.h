#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/unique_fd.h"
#include "network/connection.h"

class QSocketNotifier;

// TCP server on every local address: on :: for IPv6 and IPv4 peers alike, or
// on 0.0.0.0 where the host has no IPv6; or on the one Address given. Setting Active true binds and listens
// (with the longest queue the system allows) before it returns, or raises ESocketError and stays inactive.
// Setting it false closes every connection and the listener with no
// OnClientDisconnect. OnClientConnect sees the new connection already counted;
// OnClientDisconnect sees the leaving one still counted, which is released once
// the event loop runs again. A client the system will not let the server take
// (no descriptor left) waits, and is taken once there is room again.
class TServerSocket : public QObject {
public:
    explicit TServerSocket(QObject* parent = nullptr);
    ~TServerSocket() override;

    // Used by the next activation; an empty Address is every address.
    QString Address;
    uint16_t Port = 0;
    // The times of the connections accepted from now on.
    KeepaliveTimes Keepalive;

    void SetActive(bool active);
    bool Active() const;
    // The port actually listened on (Port, or the one chosen for Port 0).
    uint16_t LocalPort() const;

    // The connections in accept order; ConnectionAt(i) for 0 <= i < ConnectionCount().
    int ConnectionCount() const;
    TCustomWinSocket* ConnectionAt(int index) const;

    std::function<void(QObject* Sender, TCustomWinSocket* Socket)> OnClientConnect, OnClientDisconnect,
        OnClientRead;
    // A nonzero ErrorCode after the handler goes to OnEndpointError, with its code.
    std::function<void(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode)>
        OnClientError;
    // A failure that left an event of the server or of one of its connections.
    TEndpointErrorEvent OnEndpointError;

private:
    // Takes every connection waiting on the listening socket.
    void Accept();
    void Event(TCustomWinSocket* connection, TSocketEvent event);
    void Close();

    UniqueFd listening_; // the listening socket
    QSocketNotifier* listener_ = nullptr; // watches it
    std::vector<TCustomWinSocket*> connections_;
};
