/*
 * Redirects the config folder for a test and manages the port links in it.
 */
#include "tests/common/config_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

ConfigHome::ConfigHome()
{
    EXPECT_TRUE(folder_.isValid());
    setenv("XDG_CONFIG_HOME", folder_.path().toLocal8Bit().constData(), 1);
    std::filesystem::create_directories(Ports());
}

std::filesystem::path ConfigHome::Ports() const { return folder_.path().toStdString() + "/tcpcom/ports"; }

void ConfigHome::Link(const std::string& name, const std::filesystem::path& target) const
{
    // create_symlink fails on a name that exists; remove takes the old link, not its target.
    std::filesystem::remove(Ports() / name);
    std::filesystem::create_symlink(target, Ports() / name);
}
