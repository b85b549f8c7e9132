#include "serial/comm.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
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

namespace {

// Raises (TIOCMBIS) or lowers (TIOCMBIC) the modem lines `bits`; the lines named
// when the device refuses. Pseudo-terminals and some adapters have no modem lines
// (ENOTTY): that refuses nothing.
QStringList ChangeModemLines(int fd, unsigned long request, int bits)
{
    if (bits == 0 || ::ioctl(fd, request, &bits) == 0 || errno == ENOTTY)
        return {};
    QStringList lines;
    if (bits & TIOCM_DTR)
        lines += QStringLiteral("DTR");
    if (bits & TIOCM_RTS)
        lines += QStringLiteral("RTS");
    return lines;
}

} // namespace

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
    device_ = OpenDevice(DevicePath(commName_, PortsFolder()));
    // Linux sizes the driver's queues itself: there are no queue sizes to ask for.
    tcflush(device_.fd.Get(), TCIOFLUSH);
    sendQueueEmpty_ = true;
    ApplyTimeouts();
    ApplyDeviceSettings();
    try {
        StartThreads();
    } catch (...) {
        ClosePort();
        throw;
    }
}

void TComm::StartThreads()
{
    std::optional<StopSignal> stop = StopSignal::Make();
    if (!stop)
        throw ECommsError("Unable to create event");
    stop_ = std::make_unique<StopSignal>(std::move(*stop));
    const int port = device_.fd.Get();
    try {
        reader_ = std::make_unique<ReadThread>(port, *stop_, notifier_->Channel(), appliedReadTimeouts_, dropNulls_,
                                               lineEvents_(port));
    } catch (const std::exception&) {
        throw ECommsError("Unable to create read thread");
    }
    try {
        writer_ = std::make_unique<WriteThread>(port, *stop_, notifier_->Channel(), sendQueueEmpty_);
    } catch (const std::exception&) {
        throw ECommsError("Unable to create write thread");
    }
}

// Also the end of an open that failed after the device was opened.
void TComm::ClosePort()
{
    if (!Opened())
        return;
    StopReader();
    StopWriter();
    stop_.reset();
    CloseDevice(std::move(device_));
    refused_.clear();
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

// Settings the device refuses leave the port open; refused_ names them. tcsetattr
// succeeds when any part of the record took, so what matters is read back.
void TComm::ApplyDeviceSettings()
{
    dropNulls_ = settings_.IgnoreNullChar; // termios cannot: the read thread drops them
    const int port = device_.fd.Get();
    termios t{};
    if (tcgetattr(port, &t) == 0) {
        ToTermios(settings_, t);
        tcsetattr(port, TCSANOW, &t);
    }
    if (StandardSpeed(settings_.BaudRate) == B0)
        SetArbitraryBaud(port, settings_.BaudRate);

    refused_.clear();
    if (!device_.exclusive)
        refused_ += QStringLiteral("独占访问");
    termios got{};
    if (tcgetattr(port, &got) == 0)
        refused_ += RefusedLineSettings(settings_, got, OutputRate(port));
    else
        refused_ += QStringLiteral("串口参数"); // the device went away
    const ModemLines lines = ModemLinesFor(settings_);
    refused_ += ChangeModemLines(port, TIOCMBIS, lines.raise);
    refused_ += ChangeModemLines(port, TIOCMBIC, lines.lower);
}

QString TComm::RefusedSettings() const
{
    return refused_.isEmpty() ? QString() : QStringLiteral("设备未接受：") + refused_.join(QStringLiteral("、"));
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
    tcflush(device_.fd.Get(), TCIFLUSH);
    reader_.reset();
}

// Requests not yet written are discarded.
void TComm::StopWriter()
{
    if (!writer_)
        return;
    stop_->Raise();
    tcflush(device_.fd.Get(), TCOFLUSH);
    sendQueueEmpty_ = true;
    writer_.reset();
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
    if (!Opened() || ::ioctl(device_.fd.Get(), TIOCMGET, &bits) != 0)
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
