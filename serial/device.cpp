#include "serial/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ECommsError(OpenFailureMessage(errno));
    if (!isatty(fd)) {
        ::close(fd);
        throw ECommsError("File handle is not a comm handle ");
    }
    // The lock keeps out every other program that locks, root included; TIOCEXCL
    // keeps out other openers, except root. The lock comes first so that a refused
    // open never touches the exclusive flag of a device another program holds.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        throw ECommsError(OpenFailureMessage(error));
    }
    ioctl(fd, TIOCEXCL);
    return fd;
}

void CloseDevice(int fd)
{
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}
