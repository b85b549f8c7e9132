#pragma once
// Finds a connect that the system has ended while the socket still takes it
// for under way. Qt 6.4 reads a reset that arrives during a connect
// (ECONNRESET) as "still connecting" and connects again on the same socket:
// against a server that takes each connection and resets it at once, the
// socket would connect over and over, without a word, until Qt's own time
// limit. The watch looks at the socket's TCP state each time the socket is
// about to take the next step of its connect (its own notifier, which the
// watch filters, reports the socket ready), and stops a connect that has
// ended without a connection before it starts again.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <functional>

class QTcpSocket;

class ConnectWatch : public QObject {
public:
    // Watches each connect of `socket`, which owns the watch, from now on.
    explicit ConnectWatch(QTcpSocket* socket);
    ~ConnectWatch() override;

    // Ends the watch of the connect under way, for one that is given up
    // without the socket saying so.
    void Stop();

    // Reported from the event loop: the connect under way has ended without a
    // connection, and the socket missed it. The socket takes no further step
    // of it; the watch of it has stopped.
    std::function<void()> OnFailed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Watch();
    void Report();

    QTcpSocket* socket_;
    QPointer<QSocketNotifier> notifier_; // the socket's own, while it connects
    bool failed_ = false;                // reported at the next turn of the event loop
};
