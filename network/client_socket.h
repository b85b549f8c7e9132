#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "network/connection.h"

// TCP client. Setting Active true starts a name lookup and a connect and
// returns at once; Active reads true from OnConnect on. Setting it false on a
// connected client raises OnDisconnect, then closes; an attempt still under way
// is left alone. Every event arrives through the event loop. A connection that
// the server resets before the client has seen it made counts as refused.
class TClientSocket : public QObject {
public:
    explicit TClientSocket(QObject* parent = nullptr);
    ~TClientSocket() override;

    // Used by the next activation.
    QString Host;
    uint16_t Port = 0;
    KeepaliveTimes Keepalive;

    void SetActive(bool active);
    bool Active() const;
    // Drops an attempt asked for or under way, without events; a connection stays.
    void CancelAttempt();
    // The connection object (exists for the client's whole life).
    TCustomWinSocket* Socket() const { return socket_; }

    std::function<void(QObject* Sender, TCustomWinSocket* Socket)> OnConnect, OnDisconnect, OnRead;
    // A nonzero ErrorCode after the handler goes to OnEndpointError, with its code.
    std::function<void(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode)> OnError;
    // A failure that left one of the client's events.
    TEndpointErrorEvent OnEndpointError;

private:
    TCustomWinSocket* socket_;
    int attempt_ = 0;
};
