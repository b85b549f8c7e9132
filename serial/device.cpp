#include "serial/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "serial/comm_types.h"

std::string OpenFailureMessage(int error)
{
    if (error == EACCES || error == EPERM)
        return "Error opening serial port: permission denied. Serial devices belong to the "
               "dialout group: add the user to it (sudo usermod -aG dialout $USER) and log in again";
    return "Error opening serial port";
}

int OpenDevice(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        throw ECommsError(OpenFailureMessage(errno));
    if (!isatty(fd.Get()))
        throw ECommsError("File handle is not a comm handle ");
    // The lock keeps out every other program that locks, root included; TIOCEXCL
    // keeps out other openers, except root. The lock comes first so that a refused
    // open never touches the exclusive flag of a device another program holds.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        throw ECommsError(OpenFailureMessage(errno));
    ioctl(fd.Get(), TIOCEXCL);
    return fd.Release();
}

void CloseDevice(int fd)
{
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}
