#pragma once
// The form of the program's log lines on standard error. Elsewhere each line
// starts with its time stamp, with the UTC offset as the traffic log writes it
// (2026-12-16T15:26:36.668+08:00), and the logging category. Under systemd, when
// standard error is the journal, the journal keeps the time and sorts by
// severity: each line starts instead with sd-daemon's priority prefix, <3> for
// errors, <4> for warnings (a failed count) and <6> for the rest.
#include <QByteArrayView>

// Whether JOURNAL_STREAM's value ("device:inode", as systemd sets it) names the
// file that `fd` is open on.
bool IsJournalStream(QByteArrayView journalStream, int fd);

// Sets the form for every later line, from whether standard error is the journal.
void SetLogFormat();
