#include "tests/serial/output_speed.h"

// The kernel's termios2 record; <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <sys/ioctl.h>

std::uint32_t OutputSpeed(int fd)
{
    termios2 t{};
    return ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}
