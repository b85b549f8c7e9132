#include "network/client_socket.h"

#include <QTcpSocket>

TClientSocket::TClientSocket(QObject* parent) : QObject(parent), socket_(new TCustomWinSocket(new QTcpSocket, this))
{
    socket_->OnSocketEvent = [this](TCustomWinSocket* socket, TSocketEvent event) {
        const auto& handler = event == seConnect ? OnConnect : event == seRead ? OnRead : OnDisconnect;
        if (handler)
            handler(this, socket);
    };
    socket_->OnErrorEvent = [this](TCustomWinSocket* socket, TErrorEvent event, int& code) {
        if (OnError)
            OnError(this, socket, event, code);
    };
    socket_->OnEndpointError = [this](int code, const QString& text) {
        ReportEndpointError(OnEndpointError, code, text);
    };
}

TClientSocket::~TClientSocket()
{
    // Released with its owner: no handler runs any more.
    socket_->OnSocketEvent = nullptr;
    socket_->OnErrorEvent = nullptr;
    socket_->OnEndpointError = nullptr;
}

void TClientSocket::SetActive(bool active)
{
    if (!active) {
        socket_->Close();
        return;
    }
    if (Active())
        return;
    // The attempt starts from the event loop, so that every event of it
    // arrives there, after this call has returned.
    const int attempt = ++attempt_;
    QMetaObject::invokeMethod(
        this,
        [this, attempt, host = Host, port = Port, keepalive = Keepalive] {
            if (attempt == attempt_)
                socket_->Open(host, port, keepalive);
        },
        Qt::QueuedConnection);
}

void TClientSocket::CancelAttempt()
{
    ++attempt_; // one asked for and not started yet never starts
    socket_->CancelAttempt();
}

bool TClientSocket::Active() const { return socket_->Connected(); }
