#pragma once
// The space-count broadcast without a window: no display connection is made,
// so it runs with DISPLAY unset, for instance as a system service.
#include <QString>

#include <optional>

#include "service/metrics_address.h"

class TrafficLog;

// Listens on every address on `port` and runs the broadcast's cycle every
// 11 s with `total` spaces, counting with `connectionString`, until SIGTERM
// or SIGINT: then every display connection closes and it returns 0. A port
// that cannot be listened on returns 1 at once (the log says why). With a
// traffic log, each message sent and each batch a display sends goes to it,
// and SIGHUP reopens it. With `greet`, a display that connects gets the figure
// at once. With `metrics`, /metrics is served there; an address that cannot
// be listened on returns 1 at once too.
int RunHeadless(quint16 port, int total, const QString& connectionString, TrafficLog* traffic, bool greet,
                const std::optional<MetricsAddress>& metrics);
