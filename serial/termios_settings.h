#pragma once
// The mapping of a serial port's line settings onto a termios record.

#include <QStringList>

#include <termios.h>

#include <cstdint>

#include "serial/line_settings.h"

// The termios speed constant for a baud rate, or B0 when termios has none for it.
speed_t StandardSpeed(std::uint32_t baud_rate);

// Rewrites the fields of `t` that the settings decide (raw binary mode, frame,
// parity, flow control, flow characters, standard speed); the rest keeps what was read.
void ToTermios(const LineSettings& settings, termios& t);

// The settings that a device, read back after they were applied, does not have:
// `got` is its termios record and `gotRate` its output rate. Each is named as the
// serial panel shows it ("数据位 7", "校验 偶校验"): rate, data bits, parity, stop
// bits and flow control are compared.
QStringList RefusedLineSettings(const LineSettings& wanted, const termios& got, std::uint32_t gotRate);

// The modem-control lines (TIOCM_DTR, TIOCM_RTS) the settings raise and lower.
struct ModemLines {
    int raise = 0;
    int lower = 0;
};
ModemLines ModemLinesFor(const LineSettings& settings);
