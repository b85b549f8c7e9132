#pragma once
#include <termios.h>

#include "tests/serial/pty_pair.h"

// The device's settings, read back through the test's own descriptor of the
// same terminal (a failed read fails the test calling this).
termios DeviceSettings(const PtyPair& pair);
