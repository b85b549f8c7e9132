#pragma once
#include <cstdint>
// The output speed of a terminal in bits per second, read with TCGETS2 (also
// rates that termios has no constant for).
std::uint32_t OutputSpeed(int fd);
