#pragma once
// Rates that termios has no constant for (43000, 56000, ...).

#include <cstdint>

// Sets the rate through the kernel's arbitrary-rate interface (termios2 with
// BOTHER, ioctl TCSETS2). False when the device does not have that interface.
bool SetArbitraryBaud(int fd, std::uint32_t baud_rate);

// The device's output rate in bits per second, read through the same interface,
// whether or not termios has a constant for it; 0 when it cannot be read.
std::uint32_t OutputRate(int fd);
