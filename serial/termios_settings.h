#pragma once
// The line settings of a serial port and their mapping onto a termios record.

#include <termios.h>

#include <cstdint>

#include "serial/comm_types.h"

// The device-control fields of TComm, with the component's defaults.
struct LineSettings {
    std::uint32_t BaudRate = 9600;
    bool ParityCheck = false;
    bool Outx_CtsFlow = false;
    bool Outx_DsrFlow = false;
    TDtrControl DtrControl = TDtrControl::DtrEnable;
    bool DsrSensitivity = false;
    bool TxContinueOnXoff = true;
    bool Outx_XonXoffFlow = true;
    bool Inx_XonXoffFlow = true;
    bool ReplaceWhenParityError = false;
    bool IgnoreNullChar = false;
    TRtsControl RtsControl = TRtsControl::RtsEnable;
    std::uint16_t XonLimit = 500;
    std::uint16_t XoffLimit = 500;
    TByteSize ByteSize = TByteSize::_8;
    TParity Parity = TParity::None;
    TStopBits StopBits = TStopBits::_1;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ReplacedChar = 0;
};

// The termios speed constant for a baud rate, or B0 when termios has none for it.
speed_t StandardSpeed(std::uint32_t baud_rate);

// Rewrites the fields of `t` that the settings decide (raw binary mode, frame,
// parity, flow control, flow characters, standard speed); the rest keeps what was read.
void ToTermios(const LineSettings& settings, termios& t);

// The modem-control lines (TIOCM_DTR, TIOCM_RTS) the settings raise and lower.
struct ModemLines {
    int raise = 0;
    int lower = 0;
};
ModemLines ModemLinesFor(const LineSettings& settings);
