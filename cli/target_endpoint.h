#pragma once
// A target opened for a command: the session that serves it, everything it
// sends and receives passing the tap.
#include <QObject>

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "cli/target.h"

class FileSink;
class NetworkSession;
class SerialSession;
class TrafficTap;

class TargetEndpoint : public QObject {
public:
    TargetEndpoint(Target target, TrafficTap& tap, QObject* parent = nullptr);
    ~TargetEndpoint() override;

    // Opens the port, connects (waiting at most `timeoutMs`), listens or
    // binds; a failure says why, in the system's words.
    Result Open(int timeoutMs);
    // Through the target: the port, the connection, every client of a
    // server, or a datagram to the UDP target's to=.
    Result Send(const QByteArray& bytes);

    // The local port a server or UDP target took: the one it names, or the
    // one the system chose for port 0; 0 for the others.
    std::uint16_t LocalPort() const;

    // The way out a file send, or a wait for every byte to have gone, uses;
    // none for a UDP target without to=.
    std::unique_ptr<FileSink> Sink();

    SerialSession* Serial() { return serial_.get(); }
    NetworkSession* Network() { return network_.get(); }

private:
    Target target_;
    std::unique_ptr<SerialSession> serial_;
    std::unique_ptr<NetworkSession> network_;
};
