/*
 * Reads the slave's termios with tcgetattr, starting from a zeroed struct.
 */
#include "tests/common/device_settings.h"

#include <gtest/gtest.h>

termios DeviceSettings(const PtyPair& pair)
{
    termios t{};
    EXPECT_EQ(tcgetattr(pair.Slave(), &t), 0);
    return t;
}
