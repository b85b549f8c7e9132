#pragma once
#include <QtGlobal>

#include <chrono>

// How long a quiet connection waits before it probes its peer, how often it
// probes and how many unanswered probes end it, and how long sent bytes may
// stay unacknowledged. With the defaults a peer that vanished without a word
// is given up within about a minute, whether the connection was quiet or
// sending.
struct KeepaliveTimes {
    std::chrono::seconds idle{30};
    std::chrono::seconds interval{10};
    int count = 3;
    std::chrono::milliseconds userTimeout{30000};
};

// Turns keepalive on for a connected TCP socket with the times given. An
// option the system refuses leaves the connection as it was in that respect.
void ApplyKeepalive(qintptr descriptor, const KeepaliveTimes& times);
