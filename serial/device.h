#pragma once
// Opening a serial device for exclusive use, and releasing it as it was found.

#include <termios.h>

#include <cstdint>
#include <string>

#include "base/unique_fd.h"

// A serial device opened for exclusive use, with the settings it had before.
struct HeldDevice {
    UniqueFd fd;
    termios found{};             // the terminal settings at open
    std::uint32_t foundRate = 0; // their output rate, also one without termios constant
    bool exclusive = false;      // TIOCEXCL took: other openers are kept out (root excepted)
};

// The message of ECommsError for a device that could not be opened (errno `error`).
std::string OpenFailureMessage(int error);

// Opens `path` for non-blocking reading and writing, checks that it is a terminal,
// keeps its settings and takes it for exclusive use. Raises ECommsError.
HeldDevice OpenDevice(const std::string& path);

// Puts back the settings found at open, gives up the exclusive use and closes the
// descriptor.
void CloseDevice(HeldDevice device);
