#include "network/connection.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>

#include "network/address_text.h"
#include "network/connect_watch.h"
#include "network/keepalive.h"
#include "network/socket_error.h"
#include "network/socket_error_code.h"

namespace {

constexpr qint64 kReadBatchBytes = qint64{128} * 1024;

// Why a connected socket failed with `error`, bytes waiting for the peer or not.
TDropReason DropReasonOf(QAbstractSocket::SocketError error, bool sending)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return TDropReason::drReset;
    case QAbstractSocket::SocketTimeoutError: return TDropReason::drTimeout;
    // A silent peer's keepalive probes go unanswered; bytes that wait are
    // retransmitted until the system gives up.
    case QAbstractSocket::NetworkError: return sending ? TDropReason::drTimeout : TDropReason::drKeepalive;
    default: return TDropReason::drSendError;
    }
}

} // namespace

QString DropReasonText(TDropReason reason)
{
    switch (reason) {
    case TDropReason::drNone: return {};
    case TDropReason::drReset: return QStringLiteral("connection reset");
    case TDropReason::drTimeout: return QStringLiteral("time-out");
    case TDropReason::drKeepalive: return QStringLiteral("keepalive");
    case TDropReason::drSendError: return QStringLiteral("send error");
    }
    return {};
}

TCustomWinSocket::TCustomWinSocket(QTcpSocket* socket, QObject* parent, const KeepaliveTimes& keepalive)
    : QObject(parent), keepalive_(keepalive)
{
    Attach(socket);
}

TCustomWinSocket::~TCustomWinSocket()
{
    // Going away with the window: no event may reach a handler any more.
    QObject::disconnect(socket_, nullptr, this, nullptr);
}

void TCustomWinSocket::Attach(QTcpSocket* socket)
{
    socket_ = socket;
    socket_->setParent(this);
    // A fast peer's bytes reach the handlers in batches of bounded size, so
    // showing one batch never holds the window up for long.
    socket_->setReadBufferSize(kReadBatchBytes);
    const auto guarded = [this](auto step) {
        return [this, step](auto... args) {
            try {
                (this->*step)(args...);
            } catch (const std::exception& error) {
                ReportEndpointError(OnEndpointError, error);
            }
        };
    };
    // An accepted client comes connected; a socket still to connect has its
    // connects watched for a failure that it misses.
    connectWatch_ = nullptr;
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        BecomeConnected();
    } else {
        connectWatch_ = new ConnectWatch(socket_);
        connectWatch_->OnFailed = guarded(&TCustomWinSocket::ConnectEnded);
    }
    connect(socket_, &QTcpSocket::connected, this, guarded(&TCustomWinSocket::OnConnected));
    connect(socket_, &QTcpSocket::readyRead, this, guarded(&TCustomWinSocket::Readable));
    connect(socket_, &QTcpSocket::errorOccurred, this, guarded(&TCustomWinSocket::Failed));
    connect(socket_, &QTcpSocket::disconnected, this, guarded(&TCustomWinSocket::Disconnected_));
}

QByteArray TCustomWinSocket::ReceiveAll() { return socket_->readAll(); }

int TCustomWinSocket::SendString(const QByteArray& text)
{
    if (!connected_)
        return 0;
    // With nothing queued before them, the bytes go to the system at once.
    // Queuing each message instead has the socket watched for room and
    // unwatched again, which with thousands of displays costs far more than
    // the sending itself.
    qsizetype sent = 0;
    if (socket_->bytesToWrite() == 0) {
        const ssize_t taken = ::send(int(socket_->socketDescriptor()), text.constData(), size_t(text.size()),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
        sent = std::max<ssize_t>(taken, 0);
    }
    if (sent == text.size())
        return static_cast<int>(sent);
    // The socket's write buffer keeps every byte the peer cannot take yet and
    // sends it in order, so a message never goes out in part. A failed send
    // leaves the bytes there too, and the socket reports the failure.
    const qint64 queued = socket_->write(text.constData() + sent, text.size() - sent);
    return queued < 0 && sent == 0 ? -1 : static_cast<int>(sent + std::max<qint64>(queued, 0));
}

qint64 TCustomWinSocket::BytesToWrite() const { return socket_->bytesToWrite(); }

QString TCustomWinSocket::PeerAddress() const { return peer_; }

QString TCustomWinSocket::PeerEndpoint() const { return EndpointText(peer_, peerPort_); }

bool TCustomWinSocket::Connected() const { return connected_; }

void TCustomWinSocket::Open(const QString& host, uint16_t port, const KeepaliveTimes& keepalive)
{
    CancelAttempt(); // a new attempt replaces one still under way
    keepalive_ = keepalive;
    // A name is tried at each of its addresses, IPv4 and IPv6, in the order found.
    socket_->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TCustomWinSocket::CancelAttempt()
{
    if (connected_ || socket_->state() == QAbstractSocket::UnconnectedState)
        return;
    const QSignalBlocker quiet(socket_);
    socket_->abort();
    if (connectWatch_)
        connectWatch_->Stop(); // the socket said nothing of its end
}

void TCustomWinSocket::Close()
{
    if (!connected_)
        return;
    connected_ = false;
    const auto close = qScopeGuard([this] {
        peer_.clear();
        // The old socket sends what is still queued, then closes and goes.
        QTcpSocket* leaving = socket_;
        QObject::disconnect(leaving, nullptr, this, nullptr);
        leaving->setParent(parent());
        connect(leaving, &QTcpSocket::disconnected, leaving, &QObject::deleteLater);
        connect(leaving, &QTcpSocket::errorOccurred, leaving, &QObject::deleteLater);
        leaving->disconnectFromHost();
        if (leaving->state() == QAbstractSocket::UnconnectedState)
            leaving->deleteLater();
        Attach(new QTcpSocket);
    });
    Notify(seDisconnect);
}

void TCustomWinSocket::Notify(TSocketEvent event)
{
    if (OnSocketEvent)
        OnSocketEvent(this, event);
}

void TCustomWinSocket::BecomeConnected()
{
    connected_ = true;
    peer_ = AddressText(socket_->peerAddress());
    peerPort_ = socket_->peerPort();
    // A peer that vanishes without a word is found out and leaves through the
    // error and disconnect events.
    ApplyKeepalive(socket_->socketDescriptor(), keepalive_);
}

void TCustomWinSocket::OnConnected()
{
    BecomeConnected();
    Notify(seConnect);
}

void TCustomWinSocket::Readable() { Notify(seRead); }

// The system ended a connect that the socket still took for under way (a
// server that reset the connection at once): it is given up and reported as
// the refused connection it is.
void TCustomWinSocket::ConnectEnded()
{
    CancelAttempt();
    Failed(QAbstractSocket::ConnectionRefusedError);
}

void TCustomWinSocket::Failed(QAbstractSocket::SocketError error)
{
    const bool sending = socket_->bytesToWrite() > 0;
    // A peer that closes with nothing left to send to it just leaves: the
    // disconnect event follows.
    if (error == QAbstractSocket::RemoteHostClosedError && !sending)
        return;
    const bool lookup = error == QAbstractSocket::HostNotFoundError;
    const TErrorEvent event = lookup ? eeLookup : !connected_ ? eeConnect : sending ? eeSend : eeReceive;
    if (connected_)
        dropReason_ = DropReasonOf(error, sending);
    int code = SocketErrorCode(error);
    if (OnErrorEvent)
        OnErrorEvent(this, event, code);
    // A failed lookup ends the attempt with a disconnect event.
    if (lookup)
        Notify(seDisconnect);
    if (code != 0)
        ReportEndpointError(OnEndpointError, code, AsyncSocketErrorText(code));
}

void TCustomWinSocket::Disconnected_()
{
    if (!connected_)
        return;
    connected_ = false;
    const auto forget = qScopeGuard([this] { peer_.clear(); });
    Notify(seDisconnect);
}
