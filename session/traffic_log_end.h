#pragma once
// The traffic log at the program's end.
class TrafficLog;

// The log's last write gets at most a second: a write that hangs (a file
// system that no longer answers) must not keep a stopped program alive. When
// it does not end by then, a line on standard error says so and the process
// ends at once with `status`, leaving the write behind. Nothing without a log.
void FinishTrafficLog(TrafficLog* log, int status);
