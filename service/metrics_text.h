#pragma once
// The broadcast's figures and the process's own in the Prometheus text format
// (version 0.0.4), as /metrics serves them.
#include <QByteArray>
#include <QDateTime>

#include <optional>

struct BroadcastMetrics {
    int displays = 0;
    // Of the last good count; none before the first, and then the samples
    // are left out rather than made up.
    std::optional<qint64> free;
    std::optional<qint64> occupied;
    std::optional<QDateTime> lastCount;
    qint64 cycles = 0;
    qint64 failures = 0;
    qint64 messagesSent = 0;
    qint64 databaseReconnects = 0;
};

struct ProcessMetrics {
    double cpuSeconds = 0;
    qint64 residentBytes = 0;
    qint64 openDescriptors = 0;
    qint64 maxDescriptors = 0;
    double startTimeSeconds = 0; // since the Unix epoch
};

// Each series with its # HELP and # TYPE lines, then its sample.
QByteArray MetricsText(const BroadcastMetrics& broadcast, const ProcessMetrics& process);
