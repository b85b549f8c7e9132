#pragma once
#include <chrono>
#include <functional>

class QObject;

// The program's side of systemd's notification protocol, for the broadcast
// run as a service of Type=notify. Outside systemd (NOTIFY_SOCKET not set)
// nothing is sent and nothing fails.

// Tells systemd that the service is ready: called once the server listens.
void NotifyReady();

// When systemd watches the service (WatchdogSec=), sends it a keep-alive from
// the event loop at half the interval systemd asks for, on a timer owned by
// `owner`; an event loop that hangs stops them, and systemd restarts the
// service. So does work that makes no progress while the loop turns: while
// `stuck` says so for systemd's interval, no keep-alive goes, and they go on
// once it says no again. Does nothing when systemd sets no watchdog for this
// process.
using WatchdogStuck = std::function<bool(std::chrono::milliseconds interval)>;
void StartWatchdog(QObject* owner, WatchdogStuck stuck = {});
