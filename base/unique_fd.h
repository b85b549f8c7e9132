#pragma once
// The one owner of a descriptor: closes it when it goes, hands it on when it
// is moved. -1 owns nothing.
#include <unistd.h>

#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor owned, then owns `fd`.
    void Reset(int fd = -1) noexcept
    {
        if (const int old = std::exchange(fd_, fd); old >= 0 && old != fd)
            ::close(old);
    }

private:
    int fd_ = -1;
};
