#pragma once
// The serial session: the port with its line settings and modem lines, what
// it receives, and the device that went away while open, reopened once it is
// back when that is wanted. It sends one way only, through Send, which counts
// and logs each batch whoever sends it. No widget: the window, the command
// line and the service each drive one.
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "base/result.h"

class PortWatch;
class TComm;
class TrafficTap;

class SerialSession : public QObject {
public:
    explicit SerialSession(TrafficTap& tap, QObject* parent = nullptr);
    ~SerialSession() override;

    // The port itself: its line settings, its modem lines, its rate.
    TComm& Port() { return *port_; }
    const TComm& Port() const { return *port_; }

    // Opens `device` (a path, or a name such as "COM1") at `rate` with the
    // line settings set on Port(); a lost device is forgotten.
    Result Open(const QString& device, std::uint32_t rate);
    void Close();
    bool Opened() const;
    QString Name() const; // the port's name as opened

    // The bytes go out whole, then count as sent on the serial channel.
    Result Send(QByteArrayView bytes);

    // While something answers what the port receives (the reply rules), a
    // read ends 1 ms after its last byte instead of after the port's read
    // interval, so that an answer can leave at once; what the receive box
    // shows then comes in the reads' smaller batches.
    static constexpr std::uint32_t kQuickReadIntervalMs = 1;
    void SetQuickReads(bool quick);

    // The device that went away while the port was open, until it is opened
    // again; empty when none went.
    const QString& Lost() const { return lost_; }
    // 自动重连: the lost device is opened again once it is back.
    bool ReopenLost = false;

    // The device went away: the port is closed, which frees the device.
    std::function<void(const QString& name)> OnLost;
    // The lost device came back and was opened again, as it was.
    std::function<void(const QString& name)> OnReopened;
    // Serial devices came or went (a list of them is out of date).
    std::function<void()> OnDevicesChanged;

private:
    void HungUp();
    void ReopenIfBack();

    TrafficTap& tap_;
    TComm* port_;
    PortWatch* watch_;
    QString lost_;
    bool quickReads_ = false;
    std::uint32_t usualReadInterval_ = 0; // the port's, while reads are quick
};
