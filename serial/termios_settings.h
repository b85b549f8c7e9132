#pragma once
// The mapping of a serial port's line settings onto a termios record.

#include <termios.h>

#include <cstdint>

#include "serial/line_settings.h"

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
