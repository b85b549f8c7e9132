#pragma once

class QObject;

// The program's side of systemd's notification protocol, for the broadcast
// run as a service of Type=notify. Outside systemd (NOTIFY_SOCKET not set)
// nothing is sent and nothing fails.

// Tells systemd that the service is ready: called once the server listens.
void NotifyReady();

// When systemd watches the service (WatchdogSec=), sends it a keep-alive from
// the event loop at half the interval systemd asks for, on a timer owned by
// `owner`; an event loop that hangs stops them, and systemd restarts the
// service. Does nothing when systemd sets no watchdog for this process.
void StartWatchdog(QObject* owner);
