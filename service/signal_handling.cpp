/*
 * Turns Unix signals into ordinary calls from the event loop. Caught runs in signal context and
 * only writes the signal's number to a pipe; the notifier on its other end wakes the loop, where
 * RunActions calls what OnSignal stored for that number.
 */
#include "service/signal_handling.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

int wakeUp[2] = {-1, -1};
std::array<std::function<void()>, NSIG> actions;

void Caught(int signal)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &number, 1);
    errno = saved;
}

void RunActions()
{
    unsigned char numbers[64];
    ssize_t n = 0;
    // The pipe is non-blocking, so the read fails once it is empty and the loop ends.
    while ((n = ::read(wakeUp[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (actions[numbers[i]])
                actions[numbers[i]]();
}

// The pipe and the notifier that reads it, made once.
bool Listening()
{
    if (wakeUp[0] >= 0)
        return true;
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { RunActions(); });
    return true;
}

} // namespace

void IgnoreBrokenPipeAndHangUp()
{
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
}

void OnSignal(int signal, std::function<void()> action)
{
    if (!Listening())
        return;
    // Stored before the handler is installed, so a signal that comes at once finds its action.
    actions[std::size_t(signal)] = std::move(action);
    struct sigaction caught {};
    caught.sa_handler = Caught;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    ::sigaction(signal, &caught, nullptr);
}
