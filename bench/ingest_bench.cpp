// How fast Memo3 takes in a fast TCP stream, and what it costs the window.
//
// A sender thread serves 16 MB on 127.0.0.1 in writes of 64 or 2048 bytes; the
// window connects to it in TCP Client mode and shows the stream in Memo3 as
// text or in hex form. Figures per run:
//   MB/s        stream size / time from the first byte sent until the last one is shown
//   stall_ms    the longest time the event loop did not run (gaps of a 1 ms timer)
//   rss_per_MB  growth of the process's resident memory per MB shown
//   vs_socat    MB/s divided by the rate of the same stream into
//               `socat -u TCP-LISTEN:PORT /dev/null` (the reference run)
// A run that has not shown everything after its time limit reports what it
// had shown by then (shown_MB, complete=0).
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/form1.h"
#include "app/memory_tuning.h"
#include "app/received_display.h"
#include "app/received_text.h"

namespace {

constexpr qsizetype kStreamBytes = 16 * 1024 * 1024;
constexpr int kTimeLimitMs = 60000;
constexpr double kMB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

// Lines as a car-park device might send them: GB2312 text with CR LF.
QByteArray Stream()
{
    const QByteArray line = QByteArray("2026-12-15 16:00:00 \xB3\xB5\xCE\xBB 1234 \xBF\xD5\xCE\xBB 0567 "
                                       "\xD7\xB4\xCC\xAC\xD5\xFD\xB3\xA3 ")
                            + "/P02200567>\r\n";
    QByteArray stream;
    stream.reserve(kStreamBytes);
    while (stream.size() < kStreamBytes)
        stream += line;
    stream.truncate(kStreamBytes);
    return stream;
}

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

int Listener(uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 1);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    *port = ntohs(address.sin_port);
    return fd;
}

void SendAll(int fd, const QByteArray& stream, qsizetype chunk)
{
    for (qsizetype at = 0; at < stream.size();) {
        const ssize_t n = ::send(fd, stream.constData() + at, qMin(chunk, stream.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += n;
    }
}

// Serves the stream to the first client in writes of `chunk` bytes.
struct Sender {
    uint16_t port = 0;
    int listener;
    std::atomic<Clock::time_point::rep> started{0};
    std::thread thread;

    Sender(const QByteArray& stream, qsizetype chunk) : listener(Listener(&port))
    {
        thread = std::thread([this, &stream, chunk] {
            const int fd = ::accept(listener, nullptr, nullptr);
            started = Clock::now().time_since_epoch().count();
            SendAll(fd, stream, chunk);
            ::close(fd);
        });
    }
    ~Sender()
    {
        thread.join();
        ::close(listener);
    }
};

double SocatSeconds(const QByteArray& stream, qsizetype chunk)
{
    uint16_t port = 0;
    ::close(Listener(&port)); // a port that was free a moment ago
    QProcess socat;
    socat.start(QStringLiteral("socat"),
                {QStringLiteral("-u"), QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                 QStringLiteral("/dev/null")});
    socat.waitForStarted();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = -1;
    for (int attempt = 0; attempt < 500; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0)
        return 0;
    const auto start = Clock::now();
    SendAll(fd, stream, chunk);
    ::close(fd);
    socat.waitForFinished(kTimeLimitMs);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double socatRate[2049] = {};

void Ingest(benchmark::State& state, bool hex)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    ReceivedText whole;
    const qsizetype expected = hex ? stream.size() * 3 : whole.Text(stream).size();

    for (auto _ : state) {
        malloc_trim(0);
        const long rssBefore = ResidentKiB();
        double stallMs = 0;
        qsizetype shown = 0;
        double seconds = 0;
        {
            TForm1 form;
            form.Edit1->setText(QStringLiteral("127.0.0.1"));
            form.Edit3->setText(QStringLiteral("127.0.0.1"));
            form.chk_TcpHex->setChecked(hex);
            form.PageControl1->setCurrentWidget(form.TabSheet2);
            form.show();
            // Fonts and the first layout load before the clock runs.
            AppendReceived(form.Memo3, stream.first(4096), hex, TextGranularity::WholeBatch);
            QApplication::processEvents();
            ClearReceived(form.Memo3);
            QApplication::processEvents();
            Sender sender(stream, chunk);
            form.Edit2->setText(QString::number(sender.port));

            QEventLoop loop;
            QElapsedTimer sinceTick;
            QTimer heartbeat;
            heartbeat.setTimerType(Qt::PreciseTimer);
            heartbeat.setInterval(1);
            QObject::connect(&heartbeat, &QTimer::timeout, [&] {
                stallMs = std::max(stallMs, sinceTick.nsecsElapsed() / 1e6);
                sinceTick.start();
                shown = form.Memo3->document()->characterCount() - 1;
                if (shown >= expected)
                    loop.quit();
            });
            QTimer::singleShot(kTimeLimitMs, &loop, &QEventLoop::quit);
            form.Button4->click();
            sinceTick.start();
            heartbeat.start();
            loop.exec();
            const auto end = Clock::now();
            seconds = std::chrono::duration<double>(end - Clock::time_point(Clock::duration(sender.started.load())))
                          .count();
            state.SetIterationTime(seconds);
            const long rssAfter = ResidentKiB();
            const double shownMB = double(shown) / expected * stream.size() / kMB;
            state.counters["MB/s"] = shownMB / seconds;
            state.counters["stall_ms"] = stallMs;
            state.counters["rss_per_MB"] = (rssAfter - rssBefore) / 1024.0 / shownMB;
            state.counters["shown_MB"] = shownMB;
            state.counters["complete"] = shown >= expected;
            if (socatRate[chunk] > 0)
                state.counters["vs_socat"] = shownMB / seconds / socatRate[chunk];
            form.ServerSocket1->SetActive(false);
            form.ClientSocket1->SetActive(false);
        }
    }
}

void Socat(benchmark::State& state)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    for (auto _ : state) {
        const double seconds = SocatSeconds(stream, chunk);
        state.SetIterationTime(seconds);
        socatRate[chunk] = stream.size() / kMB / seconds;
        state.counters["MB/s"] = socatRate[chunk];
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TuneMemoryForGrowingTexts(); // as the program does
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const int chunk : {64, 2048}) {
        benchmark::RegisterBenchmark("Socat/reference", Socat)->Arg(chunk)->Iterations(1)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ingest/text", Ingest, false)->Arg(chunk)->Iterations(1)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Ingest/hex", Ingest, true)->Arg(chunk)->Iterations(1)->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
