#pragma once
#include <cstdint>

// A non-blocking TCP socket that has started connecting to 127.0.0.1:port;
// the connection completes while the caller goes on.
int ConnectNonBlocking(uint16_t port);
