#include "session/file_sinks.h"

#include <algorithm>

#include "network/udp_server.h"
#include "serial/comm.h"
#include "session/network_session.h"
#include "session/serial_session.h"

namespace {

// A TCP connection takes chunks of this size while fewer than kTcpWindow
// bytes wait in it.
constexpr qsizetype kTcpChunk = qsizetype{64} * 1024;
constexpr qint64 kTcpWindow = qint64{4} * 1024 * 1024;
// The largest UDP payload that fits one Ethernet frame unfragmented.
constexpr qsizetype kUdpChunk = 1472;
// Datagrams leave as soon as they are handed over; this many go per step, so
// a receiver on this machine keeps up.
constexpr qint64 kUdpWindow = 32 * kUdpChunk;
constexpr qsizetype kSerialChunk = 4096;

} // namespace

bool SerialSink::Write(QByteArrayView chunk) { return session_.Send(chunk).Ok(); }

qint64 SerialSink::Pending() const
{
    return session_.Opened() ? static_cast<qint64>(session_.Port().PendingBytes()) : -1;
}

qsizetype SerialSink::ChunkSize() const { return kSerialChunk; }

qint64 SerialSink::Window() const { return std::max<qint64>(kSerialChunk, session_.Port().BaudRate() / 40); }

NetworkSink::NetworkSink(NetworkSession& session) : session_(session), mode_(session.Mode()) {}

bool NetworkSink::SameMode() const { return session_.Mode() == mode_; }

TcpSink::TcpSink(NetworkSession& session, QStringView channel, const std::vector<TCustomWinSocket*>& connections)
    : NetworkSink(session), channel_(channel), connections_(connections.begin(), connections.end())
{
}

bool TcpSink::Write(QByteArrayView chunk)
{
    const QByteArray bytes = chunk.toByteArray(); // every connection keeps it, not a copy
    bool sent = false;
    for (TCustomWinSocket* connection : Open())
        sent = session_.SendOn(connection, channel_, bytes) || sent;
    return sent;
}

qint64 TcpSink::Pending() const
{
    qint64 most = -1;
    for (TCustomWinSocket* connection : Open())
        most = std::max(most, connection->BytesToWrite());
    return most;
}

qsizetype TcpSink::ChunkSize() const { return kTcpChunk; }

qint64 TcpSink::Window() const { return kTcpWindow; }

std::vector<TCustomWinSocket*> TcpSink::Open() const
{
    std::vector<TCustomWinSocket*> open;
    if (SameMode())
        for (const QPointer<TCustomWinSocket>& connection : connections_)
            if (connection && connection->Connected())
                open.push_back(connection);
    return open;
}

UdpSink::UdpSink(NetworkSession& session, QString host, std::uint16_t port)
    : NetworkSink(session), host_(std::move(host)), port_(port)
{
}

bool UdpSink::Write(QByteArrayView chunk)
{
    try {
        session_.UdpServer().SendDatagram(host_, port_, chunk.toByteArray());
        return true;
    } catch (const std::exception& error) {
        failure_ = QString::fromUtf8(error.what());
        return false;
    }
}

qint64 UdpSink::Pending() const { return Bound() ? session_.UdpServer().WaitingBytes() : -1; }

qsizetype UdpSink::ChunkSize() const { return kUdpChunk; }

qint64 UdpSink::Window() const { return kUdpWindow; }

bool UdpSink::Bound() const { return SameMode() && session_.UdpBound(); }
