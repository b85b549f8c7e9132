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

// The times every connection made from now on gets; the defaults unless
// changed here. Used from the thread that runs the endpoints.
void SetKeepaliveTimes(const KeepaliveTimes& times);

// Turns keepalive on for a connected TCP socket with the times in force. An
// option the system refuses leaves the connection as it was in that respect.
void ApplyKeepalive(qintptr descriptor);
