/*
 * Ties a serial port to the traffic tap and to a watch on the device folders. Received and sent
 * batches both go to the tap. A hangup closes the port, remembers its name and has the watch
 * follow that name; each change the watch then reports is a chance to reopen it. A successful open
 * clears the name and ends the following.
 */
#include "session/serial_session.h"

#include <filesystem>

#include "serial/comm.h"
#include "serial/port_names.h"
#include "serial/port_watch.h"
#include "session/traffic_tap.h"

SerialSession::SerialSession(TrafficTap& tap, QObject* parent)
    : QObject(parent), tap_(tap), port_(new TComm(this)), watch_(new PortWatch(DeviceFolders::FromEnvironment(), this))
{
    port_->OnReceiveData = [this](TComm*, const void* buffer, std::uint16_t length) {
        // The batch only views the name, so this string has to live until Pass() returns.
        const QString name = Name();
        tap_.Pass({TrafficDirection::Received, TrafficChannel::kSerial, name,
                   QByteArrayView(static_cast<const char*>(buffer), length)});
    };
    port_->OnRequestHangup = [this](TComm*) { HungUp(); };
    watch_->OnChange = [this] {
        if (OnDevicesChanged)
            OnDevicesChanged();
        ReopenIfBack();
    };
}

SerialSession::~SerialSession() = default;

void SerialSession::SetQuickReads(bool quick)
{
    // A repeated true must stop here: it would save the quick 1 ms as the usual interval and lose
    // the port's own value.
    if (quick == quickReads_)
        return;
    quickReads_ = quick;
    if (quick) {
        usualReadInterval_ = port_->ReadIntervalTimeout();
        port_->SetReadIntervalTimeout(kQuickReadIntervalMs);
    } else {
        port_->SetReadIntervalTimeout(usualReadInterval_);
    }
}

Result SerialSession::Open(const QString& device, std::uint32_t rate)
{
    try {
        port_->SetCommName(device.toStdString());
        port_->SetBaudRate(rate);
        port_->OpenPort();
    } catch (const std::exception& error) {
        return Result::Failed(QString::fromUtf8(error.what()));
    }
    // Reached only once the port is open: a failed attempt keeps the lost name, so a later change
    // can try again.
    lost_.clear();
    watch_->Follow({});
    return {};
}

void SerialSession::Close() { port_->ClosePort(); }

bool SerialSession::Opened() const { return port_->Opened(); }

QString SerialSession::Name() const { return QString::fromStdString(port_->CommName()); }

Result SerialSession::Send(QByteArrayView bytes)
{
    if (!Opened())
        return Result::Failed(QStringLiteral("串口未打开"));
    if (!SendAll(*port_, bytes.data(), static_cast<std::size_t>(bytes.size())))
        return Result::Failed(QStringLiteral("串口 %1 写入失败").arg(Name()));
    const QString name = Name();
    tap_.Pass({TrafficDirection::Sent, TrafficChannel::kSerial, name, bytes});
    return {};
}

// The device went away (an adapter pulled, a terminal closed). Until it is
// back, the port watch follows the links its name leads through, wherever
// they are.
void SerialSession::HungUp()
{
    if (!Opened())
        return;
    const QString name = Name();
    Close();
    lost_ = name;
    watch_->Follow(DevicePath(name.toStdString(), PortsFolder()));
    if (OnLost)
        OnLost(name);
}

// The lost port's name or link leads to a device again: open it with the
// same settings.
void SerialSession::ReopenIfBack()
{
    if (lost_.isEmpty() || Opened() || !ReopenLost)
        return;
    std::error_code error;
    // With an error code given, a failed lookup counts as not back instead of raising.
    if (!std::filesystem::exists(DevicePath(lost_.toStdString(), PortsFolder()), error))
        return;
    // A copy, since Open() clears lost_ and OnReopened still needs the name.
    const QString name = lost_;
    if (!Open(name, port_->BaudRate()).Ok())
        return; // not ready yet: the next change tries again
    if (OnReopened)
        OnReopened(name);
}
