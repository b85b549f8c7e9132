#pragma once
// Port names ("COM1".."COM9") to device paths.

#include <filesystem>
#include <string>

// The per-user folder of port links: $XDG_CONFIG_HOME/tcpcom/ports, by default
// ~/.config/tcpcom/ports.
std::filesystem::path PortsFolder();

// A full path is used as it is. "COMn" (n from 1) is the link `ports_folder`/COMn
// when there is one (so COM1 can point at /dev/ttyUSB0), else /dev/ttyS(n-1).
// Any other name is used unchanged.
std::string DevicePath(const std::string& name, const std::filesystem::path& ports_folder);
