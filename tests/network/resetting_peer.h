#pragma once
// A server on 127.0.0.1 that resets each connection as soon as it is made,
// and counts the connects it sees (IPv4 alone: the same port on ::1 is left
// as it is). A listener of the test's own cannot reset
// in time: the reset has to reach the client before the client's event loop
// looks at its socket again. So a firewall rule answers the last packet of
// each handshake with a reset, inside the kernel, and counts the handshakes'
// first packets. nft changes the system's rules: use it only in a network
// namespace of the test's own (net_namespace.h).
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <string>

class ResettingPeer {
public:
    ResettingPeer();
    // Its rules go with it.
    ~ResettingPeer();
    ResettingPeer(const ResettingPeer&) = delete;
    ResettingPeer& operator=(const ResettingPeer&) = delete;

    // Empty when the peer is up; what failed otherwise.
    const std::string& Error() const { return error_; }
    uint16_t Port() const { return listener_.serverPort(); }
    // The connects it has seen; -1 when they cannot be read.
    int Connects() const;

private:
    QTcpServer listener_; // never accepts: every connection is reset first
    QString table_;
    std::string error_;
};
