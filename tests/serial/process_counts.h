#pragma once
// What a process holds, to show that nothing leaks.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline long OpenDescriptors()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

// Running threads with this name ("comm-read", "comm-write").
inline int ThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}

inline int SerialThreads()
{
    return ThreadsNamed("comm-read") + ThreadsNamed("comm-write");
}
