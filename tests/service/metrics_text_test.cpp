// The metrics' text: every series with its help and type, a sample for each
// figure that is known, numbers as Prometheus reads them.
#include <gtest/gtest.h>

#include "service/metrics_text.h"
#include "service/process_metrics.h"

namespace {

// Renders two sets of broadcast figures to text and checks it line by line, then reads the running
// process's own figures and holds them to loose bounds. Both cases go through MetricsText with the
// same fixed process figures; the text is split into lines, which are searched for the series'
// headers, the expected samples and the samples that must be absent. Headers are demanded in both
// cases, so a series without a figure is still announced. The live figures change from run to run,
// so they are checked against ranges only.
BroadcastMetrics Counted()
{
    BroadcastMetrics figures;
    figures.displays = 12;
    figures.free = 768;
    figures.occupied = 732;
    // Milliseconds here, seconds in the text: 1797405791250 / 1000 must come out as 1797405791.25,
    // with its fraction and no trailing zero.
    figures.lastCount = QDateTime::fromMSecsSinceEpoch(1797405791250, Qt::UTC);
    figures.cycles = 40;
    figures.failures = 3;
    figures.messagesSent = 444;
    figures.databaseReconnects = 1;
    return figures;
}

TEST(ServiceMetricsText, EachSeriesHasItsHelpTypeAndSample)
{
    // 7340032 has seven digits, so a number format that rounds to six would give 7.34003e+06 and
    // fail its sample below.
    const ProcessMetrics process{1.25, 7340032, 11, 524288, 1797405000.5};
    const struct {
        const char* name;
        BroadcastMetrics broadcast;
        QList<QByteArray> samples; // lines the text holds
        QList<QByteArray> leftOut; // series with no sample
    } cases[] = {
        {"counted",
         Counted(),
         {"tcpcom_displays_connected 12", "tcpcom_free_spaces 768", "tcpcom_occupied_spaces 732",
          "tcpcom_cycles_total 40", "tcpcom_count_failures_total 3",
          "tcpcom_last_good_count_timestamp_seconds 1797405791.25", "tcpcom_messages_sent_total 444",
          "tcpcom_database_reconnects_total 1", "process_cpu_seconds_total 1.25",
          "process_resident_memory_bytes 7340032", "process_open_fds 11", "process_max_fds 524288",
          "process_start_time_seconds 1797405000.5"},
         {}},
        // Before the first good count there is no figure to give: no sample
        // rather than an invented 0.
        {"no count yet",
         BroadcastMetrics{.displays = 2, .free = std::nullopt, .occupied = std::nullopt, .lastCount = std::nullopt,
                          .cycles = 1, .failures = 1},
         {"tcpcom_displays_connected 2", "tcpcom_cycles_total 1", "tcpcom_count_failures_total 1",
          "tcpcom_messages_sent_total 0", "tcpcom_database_reconnects_total 0"},
         {"tcpcom_free_spaces", "tcpcom_occupied_spaces", "tcpcom_last_good_count_timestamp_seconds"}},
    };
    const char* const series[][2] = {
        {"tcpcom_displays_connected", "gauge"},
        {"tcpcom_free_spaces", "gauge"},
        {"tcpcom_occupied_spaces", "gauge"},
        {"tcpcom_cycles_total", "counter"},
        {"tcpcom_count_failures_total", "counter"},
        {"tcpcom_last_good_count_timestamp_seconds", "gauge"},
        {"tcpcom_messages_sent_total", "counter"},
        {"tcpcom_database_reconnects_total", "counter"},
        {"process_cpu_seconds_total", "counter"},
        {"process_resident_memory_bytes", "gauge"},
        {"process_open_fds", "gauge"},
        {"process_max_fds", "gauge"},
        {"process_start_time_seconds", "gauge"},
    };
    for (const auto& c : cases) {
        const QByteArray text = MetricsText(c.broadcast, process);
        // chopped(1) below removes the last character whatever it is, so the newline has to be
        // proved first.
        ASSERT_TRUE(text.endsWith('\n')) << c.name;
        const QList<QByteArray> lines = text.chopped(1).split('\n');
        for (const auto& [name, type] : series) {
            const QByteArray help = QByteArray("# HELP ") + name + ' ';
            // indexOf gives -1 for a missing line, and 0 would leave no line above for the help;
            // asserting more than 0 keeps at - 1 in range.
            const qsizetype at = lines.indexOf(QByteArray("# TYPE ") + name + ' ' + type);
            ASSERT_GT(at, 0) << c.name << ": " << name;
            EXPECT_TRUE(lines[at - 1].startsWith(help)) << c.name << ": " << name;
        }
        for (const QByteArray& sample : c.samples)
            EXPECT_TRUE(lines.contains(sample))
                << c.name << ": " << sample.toStdString() << " in\n" << text.toStdString();
        // Header lines start with # and so pass; the added space keeps a name from matching a
        // longer one that begins with it.
        for (const QByteArray& name : c.leftOut)
            for (const QByteArray& line : lines)
                EXPECT_FALSE(line.startsWith(name + ' ')) << c.name << ": " << line.toStdString();
    }
}

// The process's figures, read from /proc for this very process.
TEST(ServiceProcessMetrics, AreThisProcesssOwn)
{
    const ProcessMetrics figures = ReadProcessMetrics();
    EXPECT_GT(figures.residentBytes, 1 << 20);
    EXPECT_GE(figures.openDescriptors, 3); // standard input, output and error
    EXPECT_GE(figures.maxDescriptors, figures.openDescriptors);
    // Divided as a double, so the milliseconds stay as a fraction: 1500 ms gives 1.5.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    EXPECT_LE(figures.startTimeSeconds, now + 1);
    EXPECT_GT(figures.startTimeSeconds, now - 24 * 3600); // a test process started within the day
    EXPECT_GE(figures.cpuSeconds, 0);
}

} // namespace
