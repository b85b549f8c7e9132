#pragma once
// Rates that termios has no constant for (43000, 56000, ...).

#include <cstdint>

// Sets the rate through the kernel's arbitrary-rate interface (termios2 with
// BOTHER, ioctl TCSETS2). False when the device does not have that interface.
bool SetArbitraryBaud(int fd, std::uint32_t baud_rate);
