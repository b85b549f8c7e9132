// Throughput of TComm over a pseudo-terminal pair, both ways, with every byte
// checked for loss and order. Wall-clock MB/s (1 MB = 10^6 bytes) and CPU time
// per MB: "comm_cpu" is the component's share (main-thread dispatch, read and
// write threads), the process's CPU time less the peer thread playing the device.

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "serial/comm.h"
#include "tests/serial/pty_pair.h"

namespace {

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall time, process CPU time and the peer's CPU time of the iterations.
struct Totals {
    double wall = 0;
    double process_cpu = 0;
    double peer_cpu = 0;
    double bytes = 0;

    void Report(benchmark::State& state) const
    {
        const double mb = bytes / 1e6;
        state.counters["MB_per_s"] = mb / wall;
        state.counters["comm_cpu_ms_per_MB"] = (process_cpu - peer_cpu) * 1e3 / mb;
        state.counters["total_cpu_ms_per_MB"] = process_cpu * 1e3 / mb;
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    }
};

void OpenLikeThePanel(TComm& comm, const PtyPair& pair)
{
    comm.SetCommName(pair.Name());
    comm.SetBaudRate(115200);
    comm.SetOutx_XonXoffFlow(false);
    comm.SetInx_XonXoffFlow(false);
    comm.SetReadIntervalTimeout(10);
    comm.OpenPort();
}

// The component writes, the peer reads at the device and compares.
void BM_SerialSend(benchmark::State& state)
{
    const QByteArray data = Pattern(state.range(0));
    PtyPair pair;
    TComm comm;
    OpenLikeThePanel(comm, pair);
    Totals totals;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        bool intact = false;
        double peer_cpu = 0;
        std::thread peer([&] {
            const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            intact = pair.Read(data.size()) == data;
            peer_cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
        });
        const bool queued = SendAll(comm, data.constData(), static_cast<std::size_t>(data.size()));
        peer.join();
        QCoreApplication::processEvents(); // the send-queue-empty notifications
        totals.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.process_cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        totals.peer_cpu += peer_cpu;
        totals.bytes += static_cast<double>(data.size());
        if (!queued || !intact) {
            state.SkipWithError("bytes lost or reordered on the way out");
            break;
        }
    }
    totals.Report(state);
}

// The peer writes at the device, the component's OnReceiveData compares.
void BM_SerialReceive(benchmark::State& state)
{
    const QByteArray data = Pattern(state.range(0));
    PtyPair pair;
    TComm comm;
    qsizetype received = 0;
    bool intact = true;
    comm.OnReceiveData = [&](TComm*, const void* buffer, std::uint16_t length) {
        intact = intact && received + length <= data.size() &&
                 std::memcmp(buffer, data.constData() + received, length) == 0;
        received += length;
    };
    OpenLikeThePanel(comm, pair);
    Totals totals;
    for (auto _ : state) {
        received = 0;
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        double peer_cpu = 0;
        std::thread peer([&] {
            const double own = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            pair.Write(data);
            peer_cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
        });
        while (received < data.size() && intact)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        peer.join();
        totals.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totals.process_cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        totals.peer_cpu += peer_cpu;
        totals.bytes += static_cast<double>(data.size());
        if (!intact || received != data.size()) {
            state.SkipWithError("bytes lost or reordered on the way in");
            break;
        }
    }
    totals.Report(state);
}

} // namespace

BENCHMARK(BM_SerialSend)->Arg(4 << 20)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialReceive)->Arg(4 << 20)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
