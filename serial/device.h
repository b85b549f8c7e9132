#pragma once
// Opening a serial device for exclusive use, and releasing it.

#include <string>

// The message of ECommsError for a device that could not be opened (errno `error`).
std::string OpenFailureMessage(int error);

// Opens `path` for non-blocking reading and writing, checks that it is a terminal
// and takes it for exclusive use. Returns the descriptor; raises ECommsError.
int OpenDevice(const std::string& path);

// Gives up the exclusive use and closes the descriptor.
void CloseDevice(int fd);
