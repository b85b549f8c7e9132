/*
 * Plays a changing crowd of TCP clients against a server and compares the bytes each one reads
 * with the messages it was sent. A socket opened by TopUp waits until Accepted stamps it with a
 * cycle; from then on Sent queues each message for it, and Poll reads the socket and lets Read
 * work that queue off. Sent has to be called before Poll meets the bytes, or they count as
 * garbled. The displays and the tally are shared without a lock, so the calls belong on one
 * thread.
 */
#include "bench/soak_displays.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "bench/loopback_connect.h"

SoakDisplays::SoakDisplays(uint16_t port, int target) : port_(port), target_(target) {}

SoakDisplays::~SoakDisplays()
{
    for (const Display& display : displays_)
        ::close(display.fd);
}

void SoakDisplays::TopUp()
{
    if (int(displays_.size()) >= target_)
        return;
    // With at most one display waiting, Accepted needs no address to know which one the server
    // took.
    if (std::any_of(displays_.begin(), displays_.end(), [](const Display& d) { return d.acceptedIn < 0; }))
        return;
    displays_.push_back(Display{ConnectNonBlocking(port_), -1, {}, 0});
    ++tally_.connects;
}

void SoakDisplays::Accepted(int cycle)
{
    for (Display& display : displays_)
        if (display.acceptedIn < 0)
            display.acceptedIn = cycle;
}

void SoakDisplays::Sent(const QByteArray& message, int cycle)
{
    // A display accepted in cycle 4 gets cycle 4's message as joined (4 < 4 is false) and cycle
    // 5's as required.
    for (Display& display : displays_)
        if (display.acceptedIn >= 0)
            display.unread.push_back({message, display.acceptedIn < cycle});
}

void SoakDisplays::VanishOne(std::mt19937& random)
{
    // Choosing only among displays with nothing unread keeps a deliberate departure from counting
    // as a lost message.
    std::vector<size_t> idle;
    for (size_t i = 0; i < displays_.size(); ++i)
        if (displays_[i].acceptedIn >= 0 && displays_[i].unread.empty())
            idle.push_back(i);
    if (idle.empty())
        return;
    const size_t index = idle[std::uniform_int_distribution<size_t>(0, idle.size() - 1)(random)];
    if (std::bernoulli_distribution(0.5)(random)) {
        const linger reset{1, 0}; // close sends a reset
        ::setsockopt(displays_[index].fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ++tally_.resets;
    } else {
        ++tally_.closes;
    }
    Remove(index);
}

void SoakDisplays::Poll(int timeoutMs)
{
    std::vector<pollfd> polls;
    polls.reserve(displays_.size());
    for (const Display& display : displays_)
        polls.push_back({display.fd, POLLIN, 0});
    if (::poll(polls.data(), polls.size(), timeoutMs) <= 0)
        return;
    char buffer[4096];
    // From the back, so that removing a display leaves the indexes still to visit alone.
    for (size_t i = polls.size(); i-- > 0;) {
        if (!polls[i].revents)
            continue;
        Display& display = displays_[i];
        // One read per display and call; what exceeds the buffer stays in the socket, and the next
        // poll reports it again.
        const ssize_t n = ::recv(display.fd, buffer, sizeof buffer, 0);
        if (n > 0 && !Read(display, buffer, n)) {
            ++tally_.garbled;
            Remove(i);
        } else if (n == 0 || (n < 0 && errno != EAGAIN)) {
            ++tally_.droppedByServer;
            // What the display had still to read can no longer come, so it is counted here, before
            // Remove discards the queue.
            for (const Expected& expected : display.unread)
                ++(expected.required ? tally_.lost : tally_.lostJoined);
            Remove(i);
        }
    }
}

bool SoakDisplays::Read(Display& display, const char* bytes, qsizetype count)
{
    while (count > 0) {
        if (display.unread.empty())
            return false; // nothing was sent that these bytes could be
        const Expected& expected = display.unread.front();
        // Reads need not match message bounds: with 8 of 12 bytes read and 10 more arriving, take
        // is 4, which completes the message, and the other 6 are compared with the next one.
        const qsizetype take = std::min(count, expected.message.size() - display.partial);
        if (QByteArrayView(bytes, take) != QByteArrayView(expected.message).sliced(display.partial, take))
            return false;
        bytes += take;
        count -= take;
        display.partial += take;
        if (display.partial == expected.message.size()) {
            // Counted before pop_front, which destroys the message that expected refers to.
            ++(expected.required ? tally_.delivered : tally_.deliveredJoined);
            display.unread.pop_front();
            display.partial = 0;
        }
    }
    return true;
}

void SoakDisplays::Remove(size_t index)
{
    ::close(displays_[index].fd);
    // Later displays move down one place, so indexes and references held across this call no
    // longer fit.
    displays_.erase(displays_.begin() + std::ptrdiff_t(index));
}

bool SoakDisplays::Unread() const
{
    return std::any_of(displays_.begin(), displays_.end(), [](const Display& d) { return !d.unread.empty(); });
}

int SoakDisplays::Live() const
{
    return int(std::count_if(displays_.begin(), displays_.end(), [](const Display& d) { return d.acceptedIn >= 0; }));
}

DisplayTally SoakDisplays::Final() const
{
    // Counting on a copy leaves the running tally alone, so the soak can go on and ask again.
    DisplayTally tally = tally_;
    for (const Display& display : displays_)
        for (const Expected& expected : display.unread)
            ++(expected.required ? tally.lost : tally.lostJoined);
    return tally;
}
