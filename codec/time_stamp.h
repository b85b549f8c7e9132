#pragma once
// The time stamp of the program's log lines and of the traffic log.
#include <QDateTime>
#include <QString>

// The local time in ISO 8601 with milliseconds and the UTC offset ("Z" at 0):
// 2026-12-16T15:26:36.668+08:00.
QString LocalTimeStamp(const QDateTime& at = QDateTime::currentDateTime());
