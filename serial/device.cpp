#include "serial/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial/arbitrary_baud.h"
#include "serial/comm_types.h"

std::string OpenFailureMessage(int error)
{
    if (error == EACCES || error == EPERM)
        return "Error opening serial port: permission denied. Serial devices belong to the "
               "dialout group: add the user to it (sudo usermod -aG dialout $USER) and log in again";
    return "Error opening serial port";
}

HeldDevice OpenDevice(const std::string& path)
{
    HeldDevice device{.fd = UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))};
    const int fd = device.fd.Get();
    if (!device.fd)
        throw ECommsError(OpenFailureMessage(errno));
    // Reading the settings is isatty's own test.
    if (tcgetattr(fd, &device.found) != 0)
        throw ECommsError("File handle is not a comm handle ");
    device.foundRate = OutputRate(fd);
    // The lock keeps out every other program that locks, root included; TIOCEXCL
    // keeps out other openers, except root. The lock comes first so that a refused
    // open never touches the exclusive flag of a device another program holds.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        throw ECommsError(OpenFailureMessage(errno));
    device.exclusive = ioctl(fd, TIOCEXCL) == 0;
    return device;
}

// A device that went away refuses all of this; closing is all that is left then.
void CloseDevice(HeldDevice device)
{
    const int fd = device.fd.Get();
    tcsetattr(fd, TCSANOW, &device.found);
    // tcsetattr keeps the rate last set when the one found has no termios constant.
    if (device.foundRate != 0 && OutputRate(fd) != device.foundRate)
        SetArbitraryBaud(fd, device.foundRate);
    ioctl(fd, TIOCNXCL);
}
