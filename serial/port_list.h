#pragma once
// The serial devices this machine has now, as the port list offers them after
// COM1..COM9.
#include <filesystem>
#include <string>
#include <vector>

// Where the list looks. The defaults are the system's; TCPCOM_DEVICE_ROOT=DIR
// reads DIR/dev, DIR/run/udev/data and DIR/sys/class/tty instead (for tests,
// which cannot make devices of their own).
struct DeviceFolders {
    std::filesystem::path dev = "/dev";
    std::filesystem::path udevData = "/run/udev/data";
    std::filesystem::path sysTty = "/sys/class/tty";
    std::filesystem::path ports; // the user's ports folder
    static DeviceFolders FromEnvironment();
};

struct SerialPortItem {
    std::string name;   // as the list shows it
    std::string device; // the path the port opens
    std::string about;  // vendor, model and serial number where udev knows them
    bool operator==(const SerialPortItem&) const = default;
};

// In this order, each group sorted by name:
//  - every link in the ports folder that is not COMn ("gps");
//  - /dev/serial/by-id/*, by its by-id name with the tty it points to;
//  - /dev/ttyUSB* and /dev/ttyACM* that no by-id name points to;
//  - /dev/ttyS* whose driver reports a real UART (its sysfs type is not 0).
std::vector<SerialPortItem> ListSerialPorts(const DeviceFolders& folders);
