#include "serial/comm.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "serial/arbitrary_baud.h"
#include "serial/device.h"
#include "serial/notifier.h"
#include "serial/port_names.h"
#include "serial/read_thread.h"
#include "serial/stop_signal.h"
#include "serial/termios_settings.h"
#include "serial/write_thread.h"

TComm::TComm(QObject* owner, LineEventsFactory lineEvents)
    : QObject(owner),
      notifier_(std::make_unique<Notifier>([this](const Notification& n) { DispatchNotification(n); })),
      lineEvents_(std::move(lineEvents))
{
}

TComm::~TComm()
{
    ClosePort();
}

void TComm::OpenPort()
{
    if (Opened())
        throw ECommsError("This serial port already opened");
    port_ = OpenDevice(DevicePath(commName_, PortsFolder()));
    // Linux sizes the driver's queues itself: there are no queue sizes to ask for.
    tcflush(port_, TCIOFLUSH);
    sendQueueEmpty_ = true;
    ApplyTimeouts();
    ApplyDeviceSettings();

    std::optional<StopSignal> stop = StopSignal::Make();
    if (!stop) {
        ReleasePort();
        throw ECommsError("Unable to create event");
    }
    stop_ = std::make_unique<StopSignal>(std::move(*stop));
    try {
        reader_ = std::make_unique<ReadThread>(port_, *stop_, notifier_->Channel(), appliedReadTimeouts_,
                                               dropNulls_, lineEvents_(port_));
    } catch (const std::exception&) {
        ReleasePort();
        throw ECommsError("Unable to create read thread");
    }
    try {
        writer_ = std::make_unique<WriteThread>(port_, *stop_, notifier_->Channel(), sendQueueEmpty_);
    } catch (const std::exception&) {
        StopReader();
        ReleasePort();
        throw ECommsError("Unable to create write thread");
    }
}

void TComm::ClosePort()
{
    if (!Opened())
        return;
    StopReader();
    StopWriter();
    ReleasePort();
}

bool TComm::SendData(const void* Buffer, std::uint16_t Length)
{
    if (!writer_ || Length == 0)
        return false;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[Length]);
    if (!block)
        return false;
    std::memcpy(block.get(), Buffer, Length);
    return writer_->Append(std::move(block), Length);
}

std::size_t TComm::PendingBytes() const
{
    return writer_ ? writer_->Pending() : 0;
}

// Every result is ignored: settings the device refuses leave the port open as it was.
void TComm::ApplyDeviceSettings()
{
    dropNulls_ = settings_.IgnoreNullChar; // termios cannot: the read thread drops them
    termios t{};
    if (tcgetattr(port_, &t) == 0) {
        ToTermios(settings_, t);
        tcsetattr(port_, TCSANOW, &t);
    }
    if (StandardSpeed(settings_.BaudRate) == B0)
        SetArbitraryBaud(port_, settings_.BaudRate);
    // Pseudo-terminals and some adapters have no modem lines (ENOTTY).
    const ModemLines lines = ModemLinesFor(settings_);
    if (lines.raise != 0)
        ioctl(port_, TIOCMBIS, &lines.raise);
    if (lines.lower != 0)
        ioctl(port_, TIOCMBIC, &lines.lower);
}

// The read thread keeps the read time-outs itself (termios' VTIME counts tenths of
// a second). The write time-outs only decide where a write is cut into partial
// writes, and the write thread goes on until a request is written whole: there is
// nothing of them to apply.
void TComm::ApplyTimeouts()
{
    appliedReadTimeouts_.Set(readTimeouts_);
}

void TComm::StopReader()
{
    if (!reader_)
        return;
    stop_->Raise();
    tcflush(port_, TCIFLUSH);
    reader_.reset();
}

// Requests not yet written are discarded.
void TComm::StopWriter()
{
    if (!writer_)
        return;
    stop_->Raise();
    tcflush(port_, TCOFLUSH);
    sendQueueEmpty_ = true;
    writer_.reset();
}

void TComm::ReleasePort()
{
    stop_.reset();
    CloseDevice(port_);
    port_ = -1;
}

void TComm::DispatchNotification(const Notification& n)
{
    switch (n.number) {
    case ReceivedDataNotification:
        if (OnReceiveData)
            OnReceiveData(this, n.block.get(), static_cast<std::uint16_t>(n.word));
        break;
    case ReceiveErrorNotification:
        if (OnReceiveError)
            OnReceiveError(this, n.value);
        break;
    case HangupRequest:
        if (OnRequestHangup)
            OnRequestHangup(this);
        break;
    case ModemStateNotification:
        if (OnModemStateChange)
            OnModemStateChange(this, n.value);
        break;
    case SendQueueEmptyNotification:
        if (OnSendDataEmpty)
            OnSendDataEmpty(this);
        break;
    }
}

std::optional<int> TComm::ModemStatus() const
{
    int bits = 0;
    if (!Opened() || ::ioctl(port_, TIOCMGET, &bits) != 0)
        return std::nullopt;
    return bits;
}

bool SendAll(TComm& comm, const void* buffer, std::size_t length)
{
    if (length == 0)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::size_t offset = 0; offset < length;) {
        const auto part = static_cast<std::uint16_t>(std::min<std::size_t>(length - offset, UINT16_MAX));
        if (!comm.SendData(bytes + offset, part))
            return false;
        offset += part;
    }
    return true;
}
