#pragma once
// A listening TCP peer on 127.0.0.1 for a TCP client under test: it takes the
// connections that come and keeps every byte they bring. Going, it closes
// them and stops listening.
#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

struct Listener {
    QTcpServer server;
    QTcpSocket* accepted = nullptr; // the latest connection taken; `server` owns it
    QByteArray received;            // what came on the connections, less what Read took

    Listener();
    uint16_t Port() const { return server.serverPort(); }
    // Waits until a connection has been taken.
    bool WaitForAccepted();
    // Waits until `count` bytes have come and takes them (fewer when the time
    // limit passed first).
    QByteArray Read(qsizetype count);
    // Waits until the connection taken has closed.
    bool WaitForClosed();
};
