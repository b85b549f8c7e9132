// How fast the receive boxes take in a fast stream, and what it costs the window.
//
// TCP: a sender thread serves 16 MB on 127.0.0.1 in writes of 64 or 2048 bytes;
// the window connects to it in TCP Client mode and shows the stream in Memo3.
// Serial: a device thread writes 16 MB into a pseudo-terminal that the window's
// serial panel has open as COM1, and Memo1 shows it. Either as text or in hex
// form, and as text with a hundred reply rules at work ("+100rules_lines":
// each line a frame; "+100rules_gap": frames ended by the idle gap). Figures
// per run:
//   MB/s        stream size / time from the first byte sent until the last one is shown
//   stall_ms    the longest time the event loop did not run (gaps of a 1 ms timer)
//   rss_per_MB  growth of the process's resident memory per MB shown
//   vs_ref      MB/s divided by the rate of the same stream into a plain reader:
//               `socat -u TCP-LISTEN:PORT /dev/null` for TCP, `cat PTY >/dev/null`
//               for serial (the reference runs)
// A run that has not shown everything after its time limit reports what it
// had shown by then (shown_MB, complete=0). The "+stamps" runs show the same
// stream with time stamps on: each batch then starts a line of its own with
// its stamp, so the box holds more characters than the stream has; the
// stream's last byte, '~', comes nowhere else and marks its end.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "app/memory_tuning.h"
#include "app/received_display.h"
#include "app/automation_panel.h"
#include "automation/rule_engine.h"
#include "bench/hundred_rules.h"
#include "codec/received_text.h"
#include "network/client_socket.h"
#include "network/server_socket.h"
#include "serial/comm.h"
#include "tests/serial/pty_pair.h"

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
    stream.back() = '~';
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

// Plays the device: writes the stream into the terminal in writes of `chunk` bytes.
void WriteInChunks(PtyPair& pair, const QByteArray& stream, qsizetype chunk)
{
    for (qsizetype at = 0; at < stream.size(); at += chunk)
        pair.Write(QByteArray::fromRawData(stream.constData() + at, std::min(chunk, stream.size() - at)));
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

// What one run measures while a box fills: the caller starts the stream with
// `begin`, which returns when the first byte is sent.
struct Fill {
    double seconds = 0;
    double stallMs = 0;
    qsizetype shown = 0;
};

// Whether the box shows the stream's last byte as its last character.
bool EndShown(const QPlainTextEdit* box, bool hex)
{
    const QTextDocument* text = box->document();
    const int count = text->characterCount();
    if (!hex)
        return count > 1 && text->characterAt(count - 2) == u'~';
    return count > 3 && text->characterAt(count - 4) == u'7' && text->characterAt(count - 3) == u'E';
}

Fill MeasureFill(QPlainTextEdit* box, bool hex, qsizetype expected, const std::function<Clock::time_point()>& begin)
{
    Fill fill;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        fill.stallMs = std::max(fill.stallMs, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
        // In hex form the box's own paragraph breaks are not counted.
        const QTextDocument* text = box->document();
        fill.shown = text->characterCount() - (hex ? text->blockCount() : 1);
        if (EndShown(box, hex)) {
            fill.shown = expected; // time stamps add to what the box holds
            loop.quit();
        }
    });
    QTimer::singleShot(kTimeLimitMs, &loop, &QEventLoop::quit);
    const Clock::time_point started = begin();
    sinceTick.start();
    heartbeat.start();
    loop.exec();
    fill.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return fill;
}

double referenceRate[2][2049] = {}; // [serial][chunk]

void Report(benchmark::State& state, const Fill& fill, qsizetype expected, long rssGrowthKiB, double reference)
{
    static const QByteArray stream = Stream();
    state.SetIterationTime(fill.seconds);
    const double shownMB = double(fill.shown) / double(expected) * double(stream.size()) / kMB;
    state.counters["MB/s"] = shownMB / fill.seconds;
    state.counters["stall_ms"] = fill.stallMs;
    state.counters["rss_per_MB"] = double(rssGrowthKiB) / 1024.0 / shownMB;
    state.counters["shown_MB"] = shownMB;
    state.counters["complete"] = fill.shown >= expected;
    if (reference > 0)
        state.counters["vs_ref"] = shownMB / fill.seconds / reference;
}

// Shows the start of the stream in `box` and clears it again, so fonts and the
// first layout load before the clock runs.
void WarmUp(QPlainTextEdit* box, bool hex)
{
    static const QByteArray stream = Stream();
    AppendReceived(box, stream.first(4096), hex);
    QApplication::processEvents();
    ClearReceived(box);
    QApplication::processEvents();
}

qsizetype Expected(bool hex)
{
    static const QByteArray stream = Stream();
    static const qsizetype text = ReceivedText().Text(stream).size();
    return hex ? stream.size() * 3 : text;
}

enum class Rules { None, Lines, Gap };

// The rules at work in the window's own panel, replying nowhere (none
// matches); with serial rules on, the port's reads are quick, as they are for
// the operator.
void Attach(TForm1& form, Rules rules)
{
    if (rules != Rules::None)
        form.Automation->Engine().SetRules(HundredRules(rules == Rules::Lines));
}

void TcpIngest(benchmark::State& state, bool hex, bool stamps, Rules rules)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    const qsizetype expected = Expected(hex);
    for (auto _ : state) {
        malloc_trim(0);
        const long rssBefore = ResidentKiB();
        TForm1 form;
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.chk_TcpHex->setChecked(hex);
        form.TcpOptions.Stamps->setChecked(stamps);
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        form.show();
        Attach(form, rules);
        WarmUp(form.Memo3, hex);
        Sender sender(stream, chunk);
        form.Edit2->setText(QString::number(sender.port));
        const Fill fill = MeasureFill(form.Memo3, hex, expected, [&] {
            form.Button4->click();
            while (sender.started.load() == 0)
                QApplication::processEvents();
            return Clock::time_point(Clock::duration(sender.started.load()));
        });
        Report(state, fill, expected, ResidentKiB() - rssBefore, referenceRate[0][chunk]);
        form.ServerSocket1->SetActive(false);
        form.ClientSocket1->SetActive(false);
    }
}

// The user's ports folder maps COM1 to the pseudo-terminal while it lives.
struct PortsFolder {
    QTemporaryDir home;
    explicit PortsFolder(const PtyPair& pair)
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        QDir().mkpath(home.path() + QStringLiteral("/tcpcom/ports"));
        QFile::link(QString::fromStdString(pair.Name()), home.path() + QStringLiteral("/tcpcom/ports/COM1"));
    }
};

void SerialIngest(benchmark::State& state, bool hex, bool stamps, Rules rules)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    const qsizetype expected = Expected(hex);
    for (auto _ : state) {
        malloc_trim(0);
        const long rssBefore = ResidentKiB();
        PtyPair pair;
        PortsFolder ports(pair);
        TForm1 form;
        form.chk_ComHex->setChecked(hex);
        form.ComOptions.Stamps->setChecked(stamps);
        form.show();
        Attach(form, rules);
        WarmUp(form.Memo1, hex);
        form.Button1->click();
        if (!form.Comm1->Opened()) {
            state.SkipWithError("COM1 did not open");
            return;
        }
        std::thread device;
        const Fill fill = MeasureFill(form.Memo1, hex, expected, [&] {
            const auto started = Clock::now();
            device = std::thread([&] { WriteInChunks(pair, stream, chunk); });
            return started;
        });
        device.join();
        Report(state, fill, expected, ResidentKiB() - rssBefore, referenceRate[1][chunk]);
        form.Button1->click();
    }
}

void SocatReference(benchmark::State& state)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    for (auto _ : state) {
        const double seconds = SocatSeconds(stream, chunk);
        state.SetIterationTime(seconds);
        referenceRate[0][chunk] = double(stream.size()) / kMB / seconds;
        state.counters["MB/s"] = referenceRate[0][chunk];
    }
}

// `cat` reads the pseudo-terminal while the device writes the stream; the
// device closing its side ends cat.
void CatReference(benchmark::State& state)
{
    const qsizetype chunk = state.range(0);
    static const QByteArray stream = Stream();
    for (auto _ : state) {
        auto pair = std::make_unique<PtyPair>();
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start(QStringLiteral("cat"), {QString::fromStdString(pair->Name())});
        cat.waitForStarted();
        QThread::msleep(100); // cat has opened the terminal
        const auto start = Clock::now();
        WriteInChunks(*pair, stream, chunk);
        // Everything written has been read once the terminal's queue is empty.
        int queued = 0;
        while (ioctl(pair->Master(), TIOCOUTQ, &queued) == 0 && queued > 0)
            std::this_thread::yield();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        pair.reset();
        cat.waitForFinished(kTimeLimitMs);
        state.SetIterationTime(seconds);
        referenceRate[1][chunk] = double(stream.size()) / kMB / seconds;
        state.counters["MB/s"] = referenceRate[1][chunk];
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
    const auto add = [](const char* name, auto&&... run) {
        for (const int chunk : {64, 2048})
            benchmark::RegisterBenchmark(name, run...)->Arg(chunk)->Iterations(1)->UseManualTime()->Unit(
                benchmark::kMillisecond);
    };
    add("Tcp/socat_reference", SocatReference);
    add("Tcp/text", TcpIngest, false, false, Rules::None);
    add("Tcp/text+100rules_lines", TcpIngest, false, false, Rules::Lines);
    add("Tcp/text+100rules_gap", TcpIngest, false, false, Rules::Gap);
    add("Tcp/text+stamps", TcpIngest, false, true, Rules::None);
    add("Tcp/hex", TcpIngest, true, false, Rules::None);
    add("Tcp/hex+stamps", TcpIngest, true, true, Rules::None);
    add("Serial/cat_reference", CatReference);
    add("Serial/text", SerialIngest, false, false, Rules::None);
    add("Serial/text+100rules_lines", SerialIngest, false, false, Rules::Lines);
    add("Serial/text+100rules_gap", SerialIngest, false, false, Rules::Gap);
    add("Serial/text+stamps", SerialIngest, false, true, Rules::None);
    add("Serial/hex", SerialIngest, true, false, Rules::None);
    add("Serial/hex+stamps", SerialIngest, true, true, Rules::None);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
