/*
 * Turns port names into paths by text work and one symlink check, without opening the device.
 */
#include "serial/port_names.h"

#include <cstdlib>
#include <strings.h>

std::filesystem::path PortsFolder()
{
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"))
        config = std::filesystem::path(home) / ".config";
    return config / "tcpcom" / "ports";
}

// The n of "COMn" (any case, n from 1), or 0 for any other name.
static unsigned long PortNumber(const std::string& name)
{
    if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0)
        return 0;
    unsigned long n = 0;
    for (char c : name.substr(3)) {
        // The bound is tested before the multiplication, so n never passes 1000009 and cannot
        // overflow.
        if (c < '0' || c > '9' || n > 100000)
            return 0;
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    return n;
}

std::string DevicePath(const std::string& name, const std::filesystem::path& ports_folder)
{
    const unsigned long n = PortNumber(name);
    if (n == 0)
        return name;
    const std::filesystem::path link = ports_folder / name;
    std::error_code error;
    // A dangling link still counts, since the link itself is examined. An error reads as no link,
    // so COM3 then gives /dev/ttyS2.
    if (std::filesystem::is_symlink(link, error))
        return link.string();
    return "/dev/ttyS" + std::to_string(n - 1);
}
