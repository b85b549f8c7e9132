#pragma once
// Records the events of a TComm, in the order they fire.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTest>

#include <cstdint>

#include "serial/comm.h"

struct CommProbe {
    explicit CommProbe(TComm& comm)
    {
        comm.OnReceiveData = [this](TComm*, const void* buffer, std::uint16_t length) {
            const auto* bytes = static_cast<const char*>(buffer);
            blocks.append(QByteArray(bytes, length));
            zero_after_each_block = zero_after_each_block && bytes[length] == 0;
            log.append("data");
        };
        comm.OnReceiveError = [this](TComm*, std::uint32_t mask) {
            errors.append(mask);
            log.append("error");
        };
        comm.OnModemStateChange = [this](TComm*, std::uint32_t bits) {
            modem.append(bits);
            log.append("modem");
        };
        comm.OnRequestHangup = [this](TComm*) {
            ++hangups;
            log.append("hangup");
        };
        comm.OnSendDataEmpty = [this](TComm*) {
            ++empties;
            log.append("empty");
        };
    }

    QByteArray Received() const { return blocks.join(); }

    QList<QByteArray> blocks;
    bool zero_after_each_block = true;
    QList<std::uint32_t> errors;
    QList<std::uint32_t> modem;
    int hangups = 0;
    int empties = 0;
    QStringList log;
};

// The settings the window's serial panel gives its port: no flow control (so
// every byte value passes), a 10 ms read interval.
inline void UsePanelSettings(TComm& comm, const std::string& name)
{
    comm.SetCommName(name);
    comm.SetTxContinueOnXoff(false);
    comm.SetOutx_XonXoffFlow(false);
    comm.SetInx_XonXoffFlow(false);
    comm.SetXonLimit(10);
    comm.SetXoffLimit(10);
    comm.SetReadIntervalTimeout(10);
}

// Runs the event loop until `done` holds, for at most 10 s.
template <class Done> bool WaitUntil(Done done)
{
    return QTest::qWaitFor(done, 10000);
}
