#include "serial/port_list.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "serial/port_names.h"

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// "COM" and digits, in any case: the fixed items before the list.
bool IsComName(const std::string& name)
{
    if (name.size() < 4 || (name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'm')
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// udev's properties of a character device: E:KEY=value lines in its data file.
std::string About(const fs::path& device, const fs::path& udevData)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    // Built with append, not operator+: GCC 12 at -O3 sees a false overflow in the latter.
    std::string name = "c";
    name.append(std::to_string(major(st.st_rdev))).append(":").append(std::to_string(minor(st.st_rdev)));
    std::ifstream data(udevData / name);
    std::string vendor, model, serial;
    for (std::string line; std::getline(data, line);) {
        const std::pair<const char*, std::string*> keys[] = {
            {"E:ID_VENDOR=", &vendor}, {"E:ID_MODEL=", &model}, {"E:ID_SERIAL_SHORT=", &serial}};
        for (const auto& [key, value] : keys)
            if (StartsWith(line, key))
                *value = line.substr(std::string(key).size());
    }
    std::string about = vendor;
    if (!model.empty())
        (about.empty() ? about : about.append(" ")).append(model);
    if (!serial.empty())
        (about.empty() ? about : about.append(" ")).append("(").append(serial).append(")");
    return about;
}

// Whether the driver of ttyS<n> reports a UART: sysfs' type is not 0.
bool RealUart(const fs::path& sysTty, const std::string& name)
{
    std::ifstream type(sysTty / name / "type");
    int value = 0;
    return type >> value && value != 0;
}

} // namespace

DeviceFolders DeviceFolders::FromEnvironment()
{
    DeviceFolders folders;
    if (const char* root = std::getenv("TCPCOM_DEVICE_ROOT"); root && *root) {
        folders.dev = fs::path(root) / "dev";
        folders.udevData = fs::path(root) / "run/udev/data";
        folders.sysTty = fs::path(root) / "sys/class/tty";
    }
    folders.ports = PortsFolder();
    return folders;
}

std::vector<SerialPortItem> ListSerialPorts(const DeviceFolders& folders)
{
    std::vector<SerialPortItem> items;
    std::error_code error;
    for (const std::string& name : Names(folders.ports))
        if (!IsComName(name))
            items.push_back({name, (folders.ports / name).string(), About(folders.ports / name, folders.udevData)});

    std::set<fs::path> named; // the ttys a by-id name points to
    const fs::path byId = folders.dev / "serial" / "by-id";
    for (const std::string& name : Names(byId)) {
        const fs::path link = byId / name;
        const fs::path tty = fs::canonical(link, error);
        if (error)
            continue; // a link left behind by a device that went
        named.insert(tty);
        const std::string target = fs::read_symlink(link, error).filename().string(); // "../../ttyUSB0"
        items.push_back({name + " (" + target + ")", link.string(), About(link, folders.udevData)});
    }
    const std::vector<std::string> dev = Names(folders.dev);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& name : dev) {
            const fs::path path = folders.dev / name;
            if (StartsWith(name, prefix) && !named.count(fs::canonical(path, error)) && !error)
                items.push_back({name, path.string(), About(path, folders.udevData)});
        }
    for (const std::string& name : dev)
        if (StartsWith(name, "ttyS") && RealUart(folders.sysTty, name))
            items.push_back({name, (folders.dev / name).string(), {}});
    return items;
}
