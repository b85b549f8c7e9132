/*
 * Turns SIGTERM and SIGINT into an ordinary quit() inside the event loop; the application object
 * must exist before the call.
 */
#include "app/quit_on_termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int wakeUp[2] = {-1, -1};

void Caught(int)
{
    // The write may change errno while the interrupted code has yet to read its own.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = saved;
}

} // namespace

void QuitOnTermination()
{
    // Non-blocking, so a full pipe fails the handler's write instead of hanging it; the bytes
    // already waiting still wake the loop.
    if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = Caught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
