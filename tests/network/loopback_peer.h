#pragma once
// Peers for the endpoint tests: plain sockets on 127.0.0.1 that the test
// drives by hand while Qt's event loop keeps running.
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// A TCP peer connected to 127.0.0.1:port with a plain blocking connect.
class RawPeer {
public:
    explicit RawPeer(uint16_t port);
    // Peers that connect all at once, as displays do after a restart: every
    // connection is asked for before any is waited for. Each is connected on
    // its own side when this returns, whether or not the server took it.
    static std::vector<std::unique_ptr<RawPeer>> ConnectTogether(uint16_t port, int count);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connected() const { return connected_; }
    void Send(const QByteArray& bytes);
    // Reads until `count` bytes have come, the peer closed, or a time limit
    // passed; the event loop keeps running meanwhile.
    QByteArray Read(qsizetype count);
    // Reads until the other side closes or a time limit passed; `closed` tells which.
    QByteArray ReadUntilClosed(bool* closed);
    // Closes with a reset instead of an orderly close.
    void Reset();
    void Close();

private:
    RawPeer() = default;
    // Reads until `count` bytes (all, when negative) have come, the other side
    // closed, or the time limit passed.
    QByteArray ReadUntil(qsizetype count, bool* closed);

    int fd_ = -1;
    bool connected_ = false;
};

// A port on 127.0.0.1 that nothing listens on right now.
uint16_t UnusedPort();

// Whether this machine can listen on ::1 (a machine without IPv6 cannot).
bool IPv6LoopbackUsable();
