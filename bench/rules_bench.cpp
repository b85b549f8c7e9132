// What the reply rules cost, and how soon a reply leaves.
//
// Rules/tap: 16 MiB of CR LF lines pass the traffic tap as received batches
//   of 2048 bytes, with no rule, or with a hundred rules (bench/hundred_rules)
//   on CR LF frames or on gap frames. MB/s is the tap's rate with the rules'
//   work and nothing else; vs_none divides it by the rate with no rule.
// Reply/pty, Reply/tcp: a peer thread writes "PING\r\n" and waits for the
//   rule's "PONG\r\n", a thousand times, through a pseudo-terminal the serial
//   session has open (its reads quick, as the window makes them while a rule
//   answers the serial port), or a loopback connection to the network session's
//   server. The figures are the round trip from the frame's last byte
//   written to the reply's last byte read: median, 99th percentile, largest,
//   in microseconds.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "automation/rule_engine.h"
#include "bench/hundred_rules.h"
#include "network/server_socket.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"
#include "tests/serial/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype kStreamBytes = qsizetype{16} * 1024 * 1024;
constexpr int kExchanges = 1000;

double noRulesRate = 0;

void TapRate(benchmark::State& state)
{
    const int mode = int(state.range(0)); // 0 no rule, 1 CR LF frames, 2 gap frames
    QByteArray stream;
    const QByteArray line = "2026-12-18 08:00:00 space 1234 free 0567 /P02200567>\r\n";
    while (stream.size() < kStreamBytes)
        stream += line;
    for (auto _ : state) {
        TrafficTap tap;
        RuleEngine rules(tap);
        if (mode > 0)
            rules.SetRules(HundredRules(mode == 1));
        const auto start = Clock::now();
        for (qsizetype at = 0; at < stream.size(); at += 2048)
            tap.Pass({TrafficDirection::Received, TrafficChannel::kClient, u"127.0.0.1:7799",
                      QByteArrayView(stream).sliced(at, std::min<qsizetype>(2048, stream.size() - at))});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        const double rate = double(stream.size()) / (1024.0 * 1024.0) / seconds;
        if (mode == 0)
            noRulesRate = rate;
        state.counters["MB/s"] = rate;
        if (mode > 0 && noRulesRate > 0)
            state.counters["vs_none"] = rate / noRulesRate;
    }
}

ReplyRule Ping(const char* channel)
{
    ReplyRule rule;
    rule.name = QStringLiteral("ping");
    rule.channel = QLatin1String(channel);
    rule.match = {{"exact", "PING"}};
    rule.reply = QStringLiteral("PONG\r\n");
    rule.frame.delimiter = "\r\n";
    return rule;
}

// Reads exactly `count` bytes from a blocking descriptor.
bool ReadFully(int fd, qsizetype count)
{
    char buffer[64];
    for (qsizetype got = 0; got < count;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, std::size_t(std::min<qsizetype>(count - got, sizeof buffer)));
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// The peer's exchanges on `fd` in a thread of their own while the event loop
// runs the session; the round trips in microseconds, sorted.
std::vector<double> Exchanges(int fd)
{
    std::vector<double> trips;
    std::atomic<bool> done{false};
    std::thread peer([&] {
        for (int i = 0; i < kExchanges; ++i) {
            if (::write(fd, "PING\r\n", 6) != 6)
                break;
            const auto sent = Clock::now();
            if (!ReadFully(fd, 6))
                break;
            trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
        done = true;
    });
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    look.start(10);
    loop.exec();
    peer.join();
    std::sort(trips.begin(), trips.end());
    return trips;
}

void Report(benchmark::State& state, const std::vector<double>& trips)
{
    if (trips.size() != std::size_t(kExchanges)) {
        state.SkipWithError("a reply did not come");
        return;
    }
    state.counters["median_us"] = trips[trips.size() / 2];
    state.counters["p99_us"] = trips[trips.size() * 99 / 100];
    state.counters["max_us"] = trips.back();
}

void ReplyPty(benchmark::State& state)
{
    for (auto _ : state) {
        PtyPair pair;
        TrafficTap tap;
        SerialSession serial(tap);
        if (!serial.Open(QString::fromStdString(pair.Name()), 115200).Ok()) {
            state.SkipWithError("the pseudo-terminal did not open");
            return;
        }
        RuleEngine rules(tap);
        rules.Reply = ReplyThroughSessions(&serial, nullptr);
        rules.SetRules({Ping("serial")});
        serial.SetQuickReads(rules.Answers(TrafficChannel::kSerial));
        Report(state, Exchanges(pair.Master()));
    }
}

void ReplyTcp(benchmark::State& state)
{
    for (auto _ : state) {
        TrafficTap tap;
        NetworkSession network(tap);
        network.SetMode(TcpServer);
        network.Listen(0);
        RuleEngine rules(tap);
        rules.Reply = ReplyThroughSessions(nullptr, &network);
        rules.SetRules({Ping("tcp-server")});
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(network.Server().LocalPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            state.SkipWithError("no connection");
            return;
        }
        Report(state, Exchanges(fd));
        ::close(fd);
    }
}

} // namespace

BENCHMARK(TapRate)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyPty)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyTcp)->Iterations(1)->Unit(benchmark::kMillisecond);
