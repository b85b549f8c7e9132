#pragma once
// Line errors and modem-line changes of a serial device.
//
// The driver counts them (TIOCGICOUNT); the read thread samples the counts and
// reports what grew. Pseudo-terminals and some adapters keep no counts, so the
// read thread sees the device through this interface, which tests can drive.

#include <cstdint>
#include <functional>
#include <memory>

struct LineCounts {
    std::uint32_t dcd = 0;
    std::uint32_t rng = 0;
    std::uint32_t frame = 0;
    std::uint32_t overrun = 0;
    std::uint32_t parity = 0;
    std::uint32_t brk = 0;
    std::uint32_t buf_overrun = 0;
};

// Line-error flags: input queue overflow 0x0001, character overrun 0x0002, parity
// error 0x0004, framing error 0x0008, break 0x0010.
// Modem event bits: carrier detect changed 8, ring 4.
struct LineChange {
    std::uint32_t errors = 0;
    std::uint32_t modem = 0;
};
LineChange CompareCounts(const LineCounts& before, const LineCounts& after);

enum class SampleResult { Counts, Unsupported, Failed };

class LineEvents {
public:
    virtual ~LineEvents() = default;
    // Unsupported when the device keeps no counts; Failed when it no longer answers.
    virtual SampleResult Sample(LineCounts& counts) = 0;
};

using LineEventsFactory = std::function<std::unique_ptr<LineEvents>(int port)>;

// The counts the device's driver keeps.
std::unique_ptr<LineEvents> DeviceLineEvents(int port);
