/*
 * Checks how DevicePath maps port names and where PortsFolder points under different environments.
 * COMn gives ttyS(n-1) in upper or lower case, so COM12 becomes /dev/ttyS11, while names that do
 * not fit, such as COM0 or COM1A, come back unchanged.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "serial/port_names.h"
#include "tests/common/saved_variable.h"

TEST(SerialPortNames, NamesToDevicePaths)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    // A link in the folder wins over the numbering: COM3 yields the link's own path, not
    // /dev/ttyS2. The target need not exist.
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
    const SavedVariable home("HOME");
    const SavedVariable xdg("XDG_CONFIG_HOME");
    setenv("HOME", "/home/op", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(PortsFolder(), "/cfg/tcpcom/ports");
    // An empty value counts as unset and falls back to HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(PortsFolder(), "/home/op/.config/tcpcom/ports");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(PortsFolder(), "/home/op/.config/tcpcom/ports");
}
