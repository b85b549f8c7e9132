#pragma once
// TComm: the serial port component. It owns one serial device, its line settings
// and time-outs, and a read thread and a write thread that hand every result to
// the main thread as events, so the window never waits on the device.
//
// Every member runs on the main thread, and so does every event handler.

#include <QObject>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/comm_types.h"
#include "serial/device.h"
#include "serial/line_events.h"
#include "serial/read_timeouts.h"
#include "serial/line_settings.h"

class Notifier;
struct Notification;
class ReadThread;
class StopSignal;
class WriteThread;

class TComm : public QObject {
public:
    using TReceiveDataEvent = std::function<void(TComm* Sender, const void* Buffer, std::uint16_t BufferLength)>;
    using TReceiveErrorEvent = std::function<void(TComm* Sender, std::uint32_t EventMask)>;
    using TModemStateChangeEvent = std::function<void(TComm* Sender, std::uint32_t ModemEvent)>;
    using TSendDataEmptyEvent = std::function<void(TComm* Sender)>;
    using TNotifyEvent = std::function<void(TComm* Sender)>;

    // `lineEvents` reaches the device's line-error and modem-line counts.
    explicit TComm(QObject* owner = nullptr, LineEventsFactory lineEvents = DeviceLineEvents);
    // Closes an open port first: no serial thread outlives the component.
    ~TComm() override;

    // Opens CommName for exclusive use, applies the settings and time-outs and
    // starts both threads. Raises ECommsError. Settings the device refuses leave
    // it open: RefusedSettings names them.
    void OpenPort();
    // Stops both threads, puts back the device's settings as the open found them
    // and closes the port; nothing when closed.
    void ClosePort();
    // Queues a copy of the bytes for the write thread. False when the port is
    // closed, the length is 0 or the write thread has ended.
    bool SendData(const void* Buffer, std::uint16_t Length);

    bool Opened() const { return static_cast<bool>(device_.fd); }
    // For the status bar: what the device did not take when the settings were last
    // applied (at open or as a property changed since), e.g. "设备未接受：数据位 7、
    // 校验 偶校验"; empty when everything took or the port is closed.
    QString RefusedSettings() const;
    // The modem lines' state as TIOCM_* bits (CTS, DSR, CD, RI, ...); nothing
    // when the port is closed or the device cannot tell (a pseudo-terminal).
    std::optional<int> ModemStatus() const;
    // The open device's descriptor, for what the component does not do itself
    // (purging its queues, a break, reading its line back); -1 when closed.
    int Handle() const { return device_.fd.Get(); }
    // The line settings as they were set, whether or not the device took them.
    const LineSettings& Settings() const { return settings_; }
    // Applies the line settings to an open port again (SetParity only stores).
    void ApplySettings()
    {
        if (Opened())
            ApplyDeviceSettings();
    }
    bool SendQueueEmpty() const { return sendQueueEmpty_; }
    // Bytes queued by SendData that the write thread has not written yet.
    std::size_t PendingBytes() const;

    // Properties. Writing the value held does nothing; any other value is stored
    // and, while the port is open, the device settings or the time-outs are
    // applied again (CommName and Parity are only stored).
    const std::string& CommName() const { return commName_; }
    void SetCommName(const std::string& v) { commName_ = v; }
    std::uint32_t BaudRate() const { return settings_.BaudRate; }
    void SetBaudRate(std::uint32_t v) { WriteSetting(settings_.BaudRate, v); }
    bool ParityCheck() const { return settings_.ParityCheck; }
    void SetParityCheck(bool v) { WriteSetting(settings_.ParityCheck, v); }
    bool Outx_CtsFlow() const { return settings_.Outx_CtsFlow; }
    void SetOutx_CtsFlow(bool v) { WriteSetting(settings_.Outx_CtsFlow, v); }
    bool Outx_DsrFlow() const { return settings_.Outx_DsrFlow; }
    void SetOutx_DsrFlow(bool v) { WriteSetting(settings_.Outx_DsrFlow, v); }
    TDtrControl DtrControl() const { return settings_.DtrControl; }
    void SetDtrControl(TDtrControl v) { WriteSetting(settings_.DtrControl, v); }
    bool DsrSensitivity() const { return settings_.DsrSensitivity; }
    void SetDsrSensitivity(bool v) { WriteSetting(settings_.DsrSensitivity, v); }
    bool TxContinueOnXoff() const { return settings_.TxContinueOnXoff; }
    void SetTxContinueOnXoff(bool v) { WriteSetting(settings_.TxContinueOnXoff, v); }
    bool Outx_XonXoffFlow() const { return settings_.Outx_XonXoffFlow; }
    void SetOutx_XonXoffFlow(bool v) { WriteSetting(settings_.Outx_XonXoffFlow, v); }
    bool Inx_XonXoffFlow() const { return settings_.Inx_XonXoffFlow; }
    void SetInx_XonXoffFlow(bool v) { WriteSetting(settings_.Inx_XonXoffFlow, v); }
    bool ReplaceWhenParityError() const { return settings_.ReplaceWhenParityError; }
    void SetReplaceWhenParityError(bool v) { WriteSetting(settings_.ReplaceWhenParityError, v); }
    bool IgnoreNullChar() const { return settings_.IgnoreNullChar; }
    void SetIgnoreNullChar(bool v) { WriteSetting(settings_.IgnoreNullChar, v); }
    TRtsControl RtsControl() const { return settings_.RtsControl; }
    void SetRtsControl(TRtsControl v) { WriteSetting(settings_.RtsControl, v); }
    std::uint16_t XonLimit() const { return settings_.XonLimit; }
    void SetXonLimit(std::uint16_t v) { WriteSetting(settings_.XonLimit, v); }
    std::uint16_t XoffLimit() const { return settings_.XoffLimit; }
    void SetXoffLimit(std::uint16_t v) { WriteSetting(settings_.XoffLimit, v); }
    TByteSize ByteSize() const { return settings_.ByteSize; }
    void SetByteSize(TByteSize v) { WriteSetting(settings_.ByteSize, v); }
    TParity Parity() const { return settings_.Parity; }
    void SetParity(TParity v) { settings_.Parity = v; }
    TStopBits StopBits() const { return settings_.StopBits; }
    void SetStopBits(TStopBits v) { WriteSetting(settings_.StopBits, v); }
    char XonChar() const { return settings_.XonChar; }
    void SetXonChar(char v) { WriteSetting(settings_.XonChar, v); }
    char XoffChar() const { return settings_.XoffChar; }
    void SetXoffChar(char v) { WriteSetting(settings_.XoffChar, v); }
    char ReplacedChar() const { return settings_.ReplacedChar; }
    void SetReplacedChar(char v) { WriteSetting(settings_.ReplacedChar, v); }
    std::uint32_t ReadIntervalTimeout() const { return readTimeouts_.interval; }
    void SetReadIntervalTimeout(std::uint32_t v) { WriteTimeout(readTimeouts_.interval, v); }
    std::uint32_t ReadTotalTimeoutMultiplier() const { return readTimeouts_.multiplier; }
    void SetReadTotalTimeoutMultiplier(std::uint32_t v) { WriteTimeout(readTimeouts_.multiplier, v); }
    std::uint32_t ReadTotalTimeoutConstant() const { return readTimeouts_.constant; }
    void SetReadTotalTimeoutConstant(std::uint32_t v) { WriteTimeout(readTimeouts_.constant, v); }
    std::uint32_t WriteTotalTimeoutMultiplier() const { return writeMultiplier_; }
    void SetWriteTotalTimeoutMultiplier(std::uint32_t v) { WriteTimeout(writeMultiplier_, v); }
    std::uint32_t WriteTotalTimeoutConstant() const { return writeConstant_; }
    void SetWriteTotalTimeoutConstant(std::uint32_t v) { WriteTimeout(writeConstant_, v); }

    // Events; a new handler takes effect for the next notification.
    TReceiveDataEvent OnReceiveData;
    TNotifyEvent OnRequestHangup;
    TReceiveErrorEvent OnReceiveError;
    TModemStateChangeEvent OnModemStateChange;
    TSendDataEmptyEvent OnSendDataEmpty;

private:
    template <class T> void WriteSetting(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        if (Opened())
            ApplyDeviceSettings();
    }
    void WriteTimeout(std::uint32_t& field, std::uint32_t value)
    {
        if (field == value)
            return;
        field = value;
        if (Opened())
            ApplyTimeouts();
    }

    void ApplyDeviceSettings();
    void ApplyTimeouts();
    void StopReader();
    void StartThreads();
    void StopWriter();
    void DispatchNotification(const Notification& notification);

    std::unique_ptr<ReadThread> reader_;
    std::unique_ptr<WriteThread> writer_;
    HeldDevice device_;
    std::unique_ptr<StopSignal> stop_;
    std::unique_ptr<Notifier> notifier_;
    std::atomic<bool> sendQueueEmpty_{true};
    std::atomic<bool> dropNulls_{false}; // IgnoreNullChar as applied, read by the read thread
    QStringList refused_;                // the settings the device did not take
    std::string commName_ = "COM2";
    LineSettings settings_;
    ReadTimeouts readTimeouts_;
    std::uint32_t writeMultiplier_ = 0;
    std::uint32_t writeConstant_ = 0;
    SharedReadTimeouts appliedReadTimeouts_;
    LineEventsFactory lineEvents_;
};

// Sends `length` bytes whole, also beyond SendData's 65,535: as consecutive write
// requests of at most 65,535 bytes, in order. False when nothing or not every
// part could be queued (the same cases as SendData).
bool SendAll(TComm& comm, const void* buffer, std::size_t length);
