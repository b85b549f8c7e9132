/*
 * Finishes the log within a second, or ends the process without running destructors, which would
 * wait for the writer.
 */
#include "session/traffic_log_end.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "session/traffic_log.h"

void FinishTrafficLog(TrafficLog* log, int status)
{
    if (!log || log->Finish(std::chrono::seconds(1)))
        return;
    std::fputs("tcpcom: traffic log: its last write did not end within 1 s; giving up on it\n", stderr);
    std::fflush(stderr);
    std::_Exit(status);
}
