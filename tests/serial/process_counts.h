#pragma once
// What a process holds, to show that nothing leaks.

#include <filesystem>
#include <iterator>

inline long OpenDescriptors()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

inline long RunningThreads()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}
