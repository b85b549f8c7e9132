#pragma once
// The process's own figures, from /proc/self, for the metrics.
#include "service/metrics_text.h"

// What /proc does not give stays 0.
ProcessMetrics ReadProcessMetrics();
