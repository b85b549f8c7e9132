// A long run of the space-count broadcast in the real window.
//
//   broadcast_soak [--cycles N] [--period MS]
//
// The window (offscreen, TCP server on 127.0.0.1) runs N cycles (10,000) with
// Timer1 ticking every MS ms (3) instead of every second, counting on a
// PostgreSQL server of its own (1410 of the total taken) that is restarted
// every 500 cycles. The total field changes every cycle, so each cycle's
// message differs from the last. About 100 displays stay connected: each
// countdown tick one vanishes with a chance of 3 in 11 (an orderly close or a
// reset) and a new one connects.
//
// Checks, each printed with PASS or FAIL:
// - every display there for the whole of a cycle that counted reads that
//   cycle's message, whole; every display reads nothing but whole messages
//   of counted cycles, in order (a failed cycle sends nothing);
// - each count gives the figures of the database and the total field;
// - resident memory and open descriptors at the end lie within 5% of their
//   values after the first 100 cycles.
// Also printed: the time from each restart to the first good count again.
// Exit status: 0 when every check passed, 1 when one failed or the set-up
// failed, 2 for bad usage.
#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>

#include "service/descriptor_limit.h"
#include "app/form1.h"
#include "app/memory_tuning.h"
#include "bench/postgres_restarts.h"
#include "bench/process_usage.h"
#include "bench/soak_displays.h"
#include "network/server_socket.h"
#include "parking/database.h"
#include "parking/space_broadcast.h"
#include "parking/space_message.h"
#include "tests/parking/private_postgres.h"
#include "tests/parking/test_databases.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDisplays = 100;
constexpr int kRestartEvery = 500;
constexpr int kFirstSample = 100;
constexpr qint64 kInside = 1410;
constexpr double kVanishPerTick = 3.0 / 11.0;

struct Options {
    int cycles;
    int periodMs;
};

std::optional<Options> ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak of the space-count broadcast in the real window."));
    parser.addHelpOption();
    const QCommandLineOption cycles(QStringLiteral("cycles"), QStringLiteral("Cycles to run."), QStringLiteral("n"),
                                    QStringLiteral("10000"));
    const QCommandLineOption period(QStringLiteral("period"), QStringLiteral("Timer1's interval in ms."),
                                    QStringLiteral("ms"), QStringLiteral("3"));
    parser.addOptions({cycles, period});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    bool cyclesOk = false;
    bool periodOk = false;
    const Options options{parser.value(cycles).toInt(&cyclesOk), parser.value(period).toInt(&periodOk)};
    if (!cyclesOk || !periodOk || options.cycles <= 0 || options.periodMs <= 0) {
        std::fprintf(stderr, "--cycles and --period take whole numbers above 0\n");
        return std::nullopt;
    }
    return options;
}

// The total field for a cycle: 1500 to 2499, so free runs from 90 to 1089.
double TotalFor(int cycle) { return 1500 + cycle % 1000; }

struct Runs {
    int ended = 0; // also the number of the cycle under way
    int counted = 0;
    int failed = 0;
    int wrongFigures = 0;
    std::optional<double> total; // what the run under way read
};

struct Usage {
    long residentKiB;
    int descriptors;
    int displays;
    int connections;
};

Usage Sample(const TForm1& form, const SoakDisplays& displays)
{
    return {ResidentKiB(), OpenDescriptors(), displays.Live(), form.ServerSocket1->ConnectionCount()};
}

void PrintUsage(const char* when, const Usage& usage)
{
    std::printf("%s RSS %ld KiB, %d descriptors (%d displays, %d server connections)\n", when, usage.residentKiB,
                usage.descriptors, usage.displays, usage.connections);
}

bool Within5Percent(const char* what, double first, double last)
{
    const double change = (last - first) / first * 100;
    const bool pass = std::abs(change) <= 5;
    std::printf("%s within 5%%: %s (%+.1f%%)\n", what, pass ? "PASS" : "FAIL", change);
    return pass;
}

void PrintSpread(const char* what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s (%zu): min %.0f, median %.0f, max %.0f ms\n", what, ms.size(), ms.front(), ms[ms.size() / 2],
                ms.back());
}

bool Check(const char* what, long count)
{
    std::printf("%s: %ld, %s\n", what, count, count == 0 ? "PASS" : "FAIL");
    return count == 0;
}

// Runs the event loop and reads the displays until `done` or the time limit.
template <typename Done>
void RunUntil(SoakDisplays& displays, std::chrono::seconds limit, Done done)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents();
        displays.Poll(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RaiseDescriptorLimit(); // set up as the program's own main does
    TuneMemoryForGrowingTexts();
    QApplication app(argc, argv);
    const std::optional<Options> options = ParseOptions(app);
    if (!options)
        return 2;
    // A log line per run and per display would bury the report; warnings still show.
    QLoggingCategory::setFilterRules(QStringLiteral("tcpcom.*.info=false"));

    PrivatePostgres server;
    if (!server.Started()) {
        std::fprintf(stderr, "the PostgreSQL server did not start\n");
        return 1;
    }
    if (const QString error = ExecOn(server.ConnectionString(), CarParkTables(kInside, 1590)); !error.isEmpty()) {
        std::fprintf(stderr, "the car park tables could not be made: %s\n", qPrintable(error));
        return 1;
    }
    PostgresRestarts restarts(server);

    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QStringLiteral("0"));
    form.Conn->SetConnectionString(server.ConnectionString());
    form.DBNumberEditEh1->SetValue(TotalFor(0));
    form.ComboBox2->setCurrentIndex(1);
    form.ComboBox2Change(form.ComboBox2);
    form.Button4Click(form.Button4); // the server listens and the countdown starts
    form.Timer1->setInterval(options->periodMs);
    SoakDisplays displays(form.ServerSocket1->LocalPort(), kDisplays);
    Runs runs;

    // Watch the runs and the server through the window's own callbacks,
    // each still calling what the window set.
    const auto runEnded = [&] {
        ++runs.ended;
        form.DBNumberEditEh1->SetValue(TotalFor(runs.ended));
    };
    form.Broadcast->Total = [total = form.Broadcast->Total, &runs] { return runs.total = total(); };
    form.Broadcast->OnCounted = [&, counted = form.Broadcast->OnCounted](qint64 occupied, qint64 free) {
        counted(occupied, free);
        if (occupied != kInside || !runs.total || free != qint64(*runs.total) - kInside)
            ++runs.wrongFigures;
        displays.Sent(SpaceCountMessage(free), runs.ended); // the sends follow at once
        restarts.CountGood();
        ++runs.counted;
        runEnded();
    };
    form.Broadcast->OnCountFailed = [&, failed = form.Broadcast->OnCountFailed](const QString& error) {
        failed(error);
        restarts.CountFailed();
        ++runs.failed;
        runEnded();
    };
    form.ServerSocket1->OnClientConnect = [&, connected = form.ServerSocket1->OnClientConnect](
                                              QObject* sender, TCustomWinSocket* socket) {
        connected(sender, socket);
        displays.Accepted(runs.ended);
    };
    std::mt19937 random(20240601);
    std::bernoulli_distribution vanish(kVanishPerTick);
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&] {
        if (vanish(random))
            displays.VanishOne(random);
    });

    const Clock::time_point start = Clock::now();
    std::optional<Usage> first;
    int nextRestart = kRestartEvery;
    while (runs.ended < options->cycles) {
        QCoreApplication::processEvents();
        displays.Poll(1);
        displays.TopUp();
        if (!restarts.Check()) {
            std::fprintf(stderr, "the PostgreSQL server did not come up again\n");
            return 1;
        }
        if (!first && runs.ended >= kFirstSample)
            first = Sample(form, displays);
        if (runs.ended >= nextRestart && !restarts.Busy()) {
            restarts.Begin();
            nextRestart += kRestartEvery;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage last = Sample(form, displays);
    form.Timer1->stop();
    // The last sends arrive, and the server lets go of the displays that left.
    RunUntil(displays, std::chrono::seconds(5), [&] { return !displays.Unread(); });
    RunUntil(displays, std::chrono::seconds(5),
             [&] { return form.ServerSocket1->ConnectionCount() == displays.Live(); });
    const DisplayTally tally = displays.Final();

    std::printf("broadcast soak: %d cycles, Timer1 every %d ms, about %d displays, PostgreSQL restarted every %d "
                "cycles\n",
                options->cycles, options->periodMs, kDisplays, kRestartEvery);
    std::printf("duration: %.1f s (%.1f ms a cycle)\n", seconds, seconds * 1000 / options->cycles);
    std::printf("cycles counted: %d, failed: %d\n", runs.counted, runs.failed);
    std::printf("displays: %ld connected, %ld closed, %ld reset; server connections after the last run: %d for %d "
                "displays\n",
                tally.connects, tally.closes, tally.resets, form.ServerSocket1->ConnectionCount(), displays.Live());
    std::printf("messages to displays there for the whole cycle: %ld read whole\n", tally.delivered);
    std::printf("messages to displays that joined during the cycle: %ld read whole, %ld not read\n",
                tally.deliveredJoined, tally.lostJoined);
    PrintSpread("restart to first good count", restarts.toGoodMs);
    PrintSpread("first failed count to first good count", restarts.outageMs);
    PrintSpread("restart itself (stop, start, the start script's checks)", restarts.restartMs);
    bool pass = Check("messages lost", tally.lost);
    pass = Check("displays that read other bytes than whole messages sent to them", tally.garbled) && pass;
    pass = Check("displays the server dropped", tally.droppedByServer) && pass;
    pass = Check("counts with wrong figures", runs.wrongFigures) && pass;
    if (!first) {
        std::printf("fewer than %d cycles: no memory or descriptor figures\n", kFirstSample);
    } else {
        PrintUsage("after the first 100 cycles:", *first);
        PrintUsage("at the end:               ", last);
        pass = Within5Percent("RSS", double(first->residentKiB), double(last.residentKiB)) && pass;
        pass = Within5Percent("descriptors", first->descriptors, last.descriptors) && pass;
    }
    std::printf("result: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
