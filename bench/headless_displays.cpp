// The broadcast without a window serving many displays.
//
//   headless_displays [--displays N] [--cycles N]
//
// Runs the program built here as `tcpcom --headless` (a child process, no
// display), counting on a SQLite file (732 of 1500 spaces taken), and
// connects N displays (1000) on loopback all at once, as they do after a
// power cut. Once every display has read one message, it reads the program's
// resident memory while it waits for the next cycle (VmRSS in
// /proc/PID/status), then its CPU time (user and system, /proc/PID/stat) over
// N cycles (5), and prints both: memory idle with the displays connected, and
// CPU time per cycle; and for each cycle how long after the first display read
// its message the last one had (the spread, its largest over the cycles).
// Also printed for comparison: the resident memory before any display
// connected. Both sides raise their descriptor limit; 10,000 displays need a
// hard limit above that.
//
// Checks, printed with PASS or FAIL: every display reads each cycle's
// message, whole, and nothing else; SIGTERM ends the program with status 0.
// Exit status: 0 when both passed, 1 when one failed or the set-up failed,
// 2 for bad usage.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "service/descriptor_limit.h"
#include "bench/loopback_connect.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kInside = 732;
constexpr char kMessage[] = "/P0220768>"; // free: the default total 1500 less 732
constexpr int kConnectWaitMs = 120000; // connects beyond the backlog are tried again by the system
constexpr int kCycleWaitMs = 15000; // a cycle is 11 s
constexpr int kExitWaitMs = 5000;

struct Options {
    int displays;
    int cycles;
};

std::optional<Options> ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The broadcast without a window serving many displays."));
    parser.addHelpOption();
    const QCommandLineOption displays(QStringLiteral("displays"), QStringLiteral("Displays to connect."),
                                      QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption cycles(QStringLiteral("cycles"), QStringLiteral("Cycles to measure."),
                                    QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({displays, cycles});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    bool displaysOk = false;
    bool cyclesOk = false;
    const Options options{parser.value(displays).toInt(&displaysOk), parser.value(cycles).toInt(&cyclesOk)};
    if (!displaysOk || !cyclesOk || options.displays <= 0 || options.cycles <= 0) {
        std::fprintf(stderr, "--displays and --cycles take whole numbers above 0\n");
        return std::nullopt;
    }
    return options;
}

// The child's CPU time so far, user and system, in ms (/proc/PID/stat: utime
// and stime are the 12th and 13th fields after the command's closing bracket).
double CpuMs(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 11; ++i)
        fields >> field;
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    return double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

struct Display {
    int fd;
    QByteArray unread;
};

// Connects every display at once and waits until the program has taken them
// all. Returns nothing when it did not.
std::optional<std::vector<Display>> ConnectDisplays(ProgramProcess& program, uint16_t port, int count)
{
    std::vector<Display> displays;
    displays.reserve(size_t(count));
    const qsizetype seen = program.LogLines().size();
    for (int i = 0; i < count; ++i)
        displays.push_back({ConnectNonBlocking(port), {}});
    const QRegularExpression taken(QStringLiteral(" %1 connected$").arg(count));
    if (!program.WaitForLine(taken, kConnectWaitMs, seen)) {
        for (const Display& display : displays)
            ::close(display.fd);
        return std::nullopt;
    }
    return displays;
}

struct Cycle {
    int wrong = 0;        // displays that did not read exactly the message
    double spreadMs = 0;  // from the first display's whole message to the last one's
};

// Reads until every display has read `message` or the time limit passed, with
// the event loop running so that the program's log never blocks it.
Cycle ReadCycle(std::vector<Display>& displays, const QByteArray& message)
{
    QElapsedTimer clock;
    std::optional<qint64> first;
    qint64 last = 0;
    std::vector<pollfd> polls;
    for (const Display& display : displays)
        polls.push_back({display.fd, POLLIN, 0});
    const QDeadlineTimer deadline(kCycleWaitMs);
    const auto waiting = [&] {
        return std::any_of(displays.begin(), displays.end(),
                           [&](const Display& d) { return d.unread.size() < message.size(); });
    };
    char buffer[256];
    while (waiting() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (::poll(polls.data(), polls.size(), 10) <= 0)
            continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            if (!polls[i].revents)
                continue;
            const ssize_t n = ::recv(displays[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                polls[i].fd = -1; // closed: poll leaves it alone from now on
                continue;
            }
            displays[i].unread.append(buffer, n);
            if (displays[i].unread.size() >= message.size()) {
                if (!first) {
                    clock.start();
                    first = 0;
                }
                last = clock.nsecsElapsed();
            }
        }
    }
    Cycle cycle;
    cycle.spreadMs = double(last) / 1e6;
    for (Display& display : displays) {
        cycle.wrong += display.unread != message;
        display.unread.clear();
    }
    return cycle;
}

bool Check(const char* what, bool pass)
{
    std::printf("%s: %s\n", what, pass ? "PASS" : "FAIL");
    return pass;
}

} // namespace

int main(int argc, char** argv)
{
    RaiseDescriptorLimit(); // a descriptor per display here too
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(app);
    if (!options)
        return 2;

    SqliteDatabase database;
    if (const QString error = ExecOn(database.ConnectionString(), CarParkTables(kInside, 0)); !error.isEmpty()) {
        std::fprintf(stderr, "the car park tables could not be made: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const uint16_t port = UnusedPort();
    ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port));
    if (!program.Started() || !program.WaitUntilListening(port)) {
        std::fprintf(stderr, "the program did not start listening:\n%s\n", program.ErrorOutput().constData());
        return 1;
    }
    const long bareKiB = program.ResidentKiB();

    std::optional<std::vector<Display>> connected = ConnectDisplays(program, port, options->displays);
    if (!connected) {
        std::fprintf(stderr, "the program did not take all %d displays\n", options->displays);
        return 1;
    }
    std::vector<Display>& displays = *connected;

    // The first cycle with every display there; its sends are over when every
    // display has read one, and the countdown to the next has begun. Displays
    // that came before an earlier cycle read more: not counted.
    const QByteArray message(kMessage);
    ReadCycle(displays, message);
    const long idleKiB = program.ResidentKiB();
    const double cpuBefore = CpuMs(program.Pid());
    int wrong = 0;
    double spreadMs = 0;
    for (int i = 0; i < options->cycles; ++i) {
        const Cycle cycle = ReadCycle(displays, message);
        wrong += cycle.wrong;
        spreadMs = std::max(spreadMs, cycle.spreadMs);
    }
    const double cpuPerCycle = (CpuMs(program.Pid()) - cpuBefore) / options->cycles;

    std::printf("displays: %d, cycles measured: %d\n", options->displays, options->cycles);
    std::printf("resident memory before the displays: %ld KiB\n", bareKiB);
    std::printf("resident memory idle with the displays: %ld KiB\n", idleKiB);
    std::printf("CPU time per cycle (user + system): %.1f ms\n", cpuPerCycle);
    std::printf("messages not read whole by a display: %d\n", wrong);
    std::printf("largest spread of a cycle, first display to last: %.1f ms\n", spreadMs);

    program.Signal(SIGTERM);
    const bool stopped =
        program.WaitForExit(kExitWaitMs) && program.ExitStatus() == QProcess::NormalExit && program.ExitCode() == 0;
    for (const Display& display : displays)
        ::close(display.fd);
    const bool delivered = Check("every display read every cycle's message", wrong == 0);
    const bool ended = Check("SIGTERM ended the program with status 0", stopped);
    return delivered && ended ? 0 : 1;
}
