/*
 * Turns a snapshot of figures into Prometheus text. MetricsText passes the series in a fixed order
 * to Add, which writes the descriptive lines and then the sample if there is a value. Values
 * travel as doubles until Number prints them, and the optional ones are converted so that a
 * missing figure stays missing.
 */
#include "service/metrics_text.h"

#include <cmath>

namespace {

// A whole number as such, anything else with the digits a double holds.
QByteArray Number(double value)
{
    // Below 2^53 the cast to qint64 is exact and cannot overflow. 1234567890123456 keeps all its
    // digits this way, where the 15 digits below would give 1.23456789012346e+15. NaN and infinity
    // fail this test and never reach the cast.
    if (std::abs(value) < 0x1p53 && value == std::trunc(value))
        return QByteArray::number(qint64(value));
    return QByteArray::number(value, 'g', 15);
}

// The help text goes in unescaped, so it must hold no line break or backslash.
void Add(QByteArray& text, const char* name, const char* type, const char* help, std::optional<double> value)
{
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    if (value)
        text += QByteArray(name) + ' ' + Number(*value) + '\n';
}

std::optional<double> Seconds(const std::optional<QDateTime>& at)
{
    if (!at)
        return std::nullopt;
    // Dividing as a double keeps the milliseconds: 1500 becomes 1.5.
    return double(at->toMSecsSinceEpoch()) / 1000;
}

} // namespace

QByteArray MetricsText(const BroadcastMetrics& broadcast, const ProcessMetrics& process)
{
    QByteArray text;
    // Passes an absent count on as absent, since a 0 would read as a real count of no spaces.
    const auto whole = [](std::optional<qint64> value) -> std::optional<double> {
        return value ? std::optional<double>(double(*value)) : std::nullopt;
    };
    Add(text, "tcpcom_displays_connected", "gauge", "Displays connected to the broadcast now.", broadcast.displays);
    Add(text, "tcpcom_free_spaces", "gauge", "Free spaces of the last good count.", whole(broadcast.free));
    Add(text, "tcpcom_occupied_spaces", "gauge", "Occupied spaces (vehicles inside) of the last good count.",
        whole(broadcast.occupied));
    // The counters are plain numbers, so they have a sample of 0 even before the first cycle.
    Add(text, "tcpcom_cycles_total", "counter", "Broadcast cycles run, good or failed.", double(broadcast.cycles));
    Add(text, "tcpcom_count_failures_total", "counter", "Cycles whose count failed, sending nothing.",
        double(broadcast.failures));
    Add(text, "tcpcom_last_good_count_timestamp_seconds", "gauge", "When the last good count came, since the epoch.",
        Seconds(broadcast.lastCount));
    Add(text, "tcpcom_messages_sent_total", "counter", "Space-count messages queued for displays.",
        double(broadcast.messagesSent));
    Add(text, "tcpcom_database_reconnects_total", "counter",
        "Good counts that opened the database connection anew after it was lost or dropped.",
        double(broadcast.databaseReconnects));
    Add(text, "process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.",
        process.cpuSeconds);
    Add(text, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
        double(process.residentBytes));
    Add(text, "process_open_fds", "gauge", "Number of open file descriptors.", double(process.openDescriptors));
    Add(text, "process_max_fds", "gauge", "Maximum number of open file descriptors.",
        double(process.maxDescriptors));
    Add(text, "process_start_time_seconds", "gauge", "Start time of the process since the epoch in seconds.",
        process.startTimeSeconds);
    return text;
}
