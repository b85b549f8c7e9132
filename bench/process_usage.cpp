/*
 * Takes both figures afresh from /proc on each call, keeping no state.
 */
#include "bench/process_usage.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    // statm counts pages: 1000 of 4096 bytes make 4000 KiB.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count - 1; // the listing's own descriptor
}
