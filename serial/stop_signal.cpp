/*
 * Wraps an eventfd whose counter is raised and polled but not read back here, so one Raise shows
 * in every poll on it, current or later.
 */
#include "serial/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

std::optional<StopSignal> StopSignal::Make()
{
    UniqueFd fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd)
        return std::nullopt;
    return StopSignal(std::move(fd));
}

void StopSignal::Raise()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_.Get(), &one, sizeof one);
}

bool StopSignal::Raised() const
{
    pollfd p{fd_.Get(), POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}
