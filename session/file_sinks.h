#pragma once
// The ways out a file send writes to: the serial port, TCP connections, a UDP
// peer. Each goes through its session's one way to send, so every chunk is
// counted and logged as any other send is.
#include <QPointer>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

#include "network/connection.h"
#include "network/network_mode.h"
#include "session/file_send.h"

class NetworkSession;
class SerialSession;

// The port's write queue holds a quarter of a second of bytes at its rate, at
// least one chunk: a cancel leaves little behind it.
class SerialSink : public FileSink {
public:
    explicit SerialSink(SerialSession& session) : session_(session) {}
    bool Write(QByteArrayView chunk) override;
    qint64 Pending() const override;
    qsizetype ChunkSize() const override;
    qint64 Window() const override;

private:
    SerialSession& session_;
};

// The network mode the send started in; a change of mode ends it.
class NetworkSink : public FileSink {
public:
    explicit NetworkSink(NetworkSession& session);

protected:
    bool SameMode() const;
    NetworkSession& session_;

private:
    const NetworkMode mode_;
};

// The TCP connections the send started with, the client's own or every client
// of the server; one that leaves is dropped, and the send ends once none is
// left.
class TcpSink : public NetworkSink {
public:
    TcpSink(NetworkSession& session, QStringView channel, const std::vector<TCustomWinSocket*>& connections);
    bool Write(QByteArrayView chunk) override;
    qint64 Pending() const override;
    qsizetype ChunkSize() const override;
    qint64 Window() const override;

private:
    std::vector<TCustomWinSocket*> Open() const;

    const QStringView channel_;
    const std::vector<QPointer<TCustomWinSocket>> connections_;
};

// Datagrams to the peer as it was at the start. A datagram that cannot go
// ends the send; its reason is kept for the status text.
class UdpSink : public NetworkSink {
public:
    UdpSink(NetworkSession& session, QString host, std::uint16_t port);
    bool Write(QByteArrayView chunk) override;
    qint64 Pending() const override;
    qsizetype ChunkSize() const override;
    qint64 Window() const override;
    QString Failure() const override { return failure_; }

private:
    bool Bound() const;

    const QString host_;
    const std::uint16_t port_;
    QString failure_;
};
