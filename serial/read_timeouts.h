#pragma once
// Read time-outs, with the meaning of communication time-outs, for the read thread.

#include <cstddef>
#include <cstdint>
#include <mutex>

// Bytes the read thread asks for in one read.
inline constexpr std::size_t kReadSize = 2048;

struct ReadTimeouts {
    std::uint32_t interval = 100; // ReadIntervalTimeout, ms
    std::uint32_t multiplier = 0; // ReadTotalTimeoutMultiplier, ms per byte
    std::uint32_t constant = 0;   // ReadTotalTimeoutConstant, ms
};

// How much longer a read of kReadSize bytes may wait for more, in ms: -1 without
// limit, 0 when it completes now with the `received` bytes it has.
// - Totals (multiplier x kReadSize + constant, counted from the read's start)
//   limit the whole read when either is non-zero.
// - The interval limits the silence after a byte, once a byte has come.
// - Interval 0xFFFFFFFF with zero totals: complete at once with what is there.
// - Interval and multiplier 0xFFFFFFFF with a constant between 0 and 0xFFFFFFFF:
//   complete as soon as any byte is there, or empty when the constant runs out.
std::int64_t ReadWaitMs(const ReadTimeouts& t, std::size_t received, std::int64_t sinceStartMs,
                        std::int64_t sinceLastByteMs);

// The time-outs in force: written on the main thread while the read thread reads them.
class SharedReadTimeouts {
public:
    void Set(const ReadTimeouts& timeouts);
    ReadTimeouts Get() const;

private:
    mutable std::mutex mutex_;
    ReadTimeouts timeouts_;
};
