#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "serial/port_names.h"

TEST(SerialPortNames, NamesToDevicePaths)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_symlink("/dev/ttyUSB0", folder / "COM3");
    const std::string link = (folder / "COM3").string();

    const struct {
        std::string name;
        std::string path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"COM9", "/dev/ttyS8"},
        {"COM12", "/dev/ttyS11"},
        {"com2", "/dev/ttyS1"},
        {"COM3", link},
        {"/dev/ttyUSB1", "/dev/ttyUSB1"},
        {"/dev/pts/4", "/dev/pts/4"},
        {"COM0", "COM0"},
        {"COM", "COM"},
        {"COMX", "COMX"},
        {"COM1A", "COM1A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DevicePath(c.name, folder), c.path);
    }
}

TEST(SerialPortNames, PortsFolderFollowsXdgConfigHome)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    const std::optional<std::string> saved_home = home ? std::optional<std::string>(home) : std::nullopt;

    setenv("HOME", "/home/op", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(PortsFolder(), "/cfg/tcpcom/ports");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(PortsFolder(), "/home/op/.config/tcpcom/ports");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortsFolder(), "/home/op/.config/tcpcom/ports");

    saved_home ? setenv("HOME", saved_home->c_str(), 1) : unsetenv("HOME");
    saved_xdg ? setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}
