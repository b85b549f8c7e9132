/*
 * Samples a serial driver's running event counters and turns the difference between two samples
 * into flag bits. CompareCounts keeps no state, so its caller holds the earlier sample and passes
 * it in with the later one.
 */
#include "serial/line_events.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

LineChange CompareCounts(const LineCounts& before, const LineCounts& after)
{
    LineChange change;
    // Any difference counts, so a counter that wraps from 4294967295 to 0 is still noticed; how
    // far it moved is not reported.
    if (after.buf_overrun != before.buf_overrun)
        change.errors |= 0x0001;
    if (after.overrun != before.overrun)
        change.errors |= 0x0002;
    if (after.parity != before.parity)
        change.errors |= 0x0004;
    if (after.frame != before.frame)
        change.errors |= 0x0008;
    if (after.brk != before.brk)
        change.errors |= 0x0010;
    if (after.dcd != before.dcd)
        change.modem |= 8;
    if (after.rng != before.rng)
        change.modem |= 4;
    return change;
}

namespace {

class DriverCounts : public LineEvents {
public:
    explicit DriverCounts(int port) : port_(port) {}

    SampleResult Sample(LineCounts& counts) override
    {
        serial_icounter_struct c{};
        // ENOTTY and EINVAL mean the device does not know this request, while another error such
        // as EIO gives Failed. Either way `counts` keeps its old values.
        if (ioctl(port_, TIOCGICOUNT, &c) != 0)
            return errno == ENOTTY || errno == EINVAL ? SampleResult::Unsupported : SampleResult::Failed;
        counts = {.dcd = static_cast<std::uint32_t>(c.dcd),
                  .rng = static_cast<std::uint32_t>(c.rng),
                  .frame = static_cast<std::uint32_t>(c.frame),
                  .overrun = static_cast<std::uint32_t>(c.overrun),
                  .parity = static_cast<std::uint32_t>(c.parity),
                  .brk = static_cast<std::uint32_t>(c.brk),
                  .buf_overrun = static_cast<std::uint32_t>(c.buf_overrun)};
        return SampleResult::Counts;
    }

private:
    // Borrowed: nothing here closes it.
    int port_;
};

} // namespace

std::unique_ptr<LineEvents> DeviceLineEvents(int port)
{
    return std::make_unique<DriverCounts>(port);
}
