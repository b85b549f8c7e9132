#pragma once
// How the program takes POSIX signals. systemd counts a death by SIGPIPE or
// SIGHUP as a clean exit and would not restart the broadcast, so neither may
// end the program.
#include <functional>

// From the start: SIGPIPE is ignored, so a write to a pipe whose reader left
// (standard error among them) fails with EPIPE like any other failed write;
// SIGHUP is ignored until an action is given for it.
void IgnoreBrokenPipeAndHangUp();

// Runs `action` on the main thread, from the event loop, each time `signal`
// arrives: the handler only writes the signal's number to a pipe. Needs the
// application object.
void OnSignal(int signal, std::function<void()> action);
