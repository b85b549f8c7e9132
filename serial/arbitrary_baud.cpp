#include "serial/arbitrary_baud.h"

// The kernel's termios2 record; <termios.h> must stay out of this file, its record clashes.
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetArbitraryBaud(int fd, std::uint32_t baud_rate)
{
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = baud_rate;
    t.c_ospeed = baud_rate;
    // The input speed follows the output speed.
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    return ioctl(fd, TCSETS2, &t) == 0;
}

std::uint32_t OutputRate(int fd)
{
    termios2 t{};
    return ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}
