// A 1 GiB file sent by "发送文件…" in TCP Client mode to a receiver on
// 127.0.0.1 that reads as fast as it can on a thread of its own. Prints the
// rate from the start of the send to the receiver's last byte, the longest gap
// between the ticks of a 1 ms timer on the window's event loop (how long the
// window could not answer), and the peak resident memory before and after.
// Arguments: the file's size in MiB (default 1024), and a traffic log to
// record every chunk in (none by default).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <thread>

#include "app/form1.h"
#include "session/traffic_log.h"
#include "network/client_socket.h"

namespace {

qint64 kFileBytes = qint64(1) << 30; // or the first argument's MiB
constexpr qsizetype kWriteChunk = 1024 * 1024;

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Written a chunk at a time: the file never sits in this process's memory.
QString WriteFile(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("1GiB.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray chunk(kWriteChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < kFileBytes; at += kWriteChunk) {
        for (qsizetype i = 0; i < chunk.size(); ++i)
            chunk[i] = char(((at + i) * 7 + (at + i) / 4099) & 0xFF);
        file.write(chunk);
    }
    return path;
}

// Accepts one connection on 127.0.0.1 and reads until `expected` bytes came.
class Receiver {
public:
    explicit Receiver(qint64 expected) : expected_(expected)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        ::listen(listener_, 1);
        thread_ = std::thread([this] { Run(); });
    }
    ~Receiver()
    {
        thread_.join();
        ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    bool Done() const { return done_; }
    qint64 Received() const { return received_; }

private:
    void Run()
    {
        const int fd = ::accept(listener_, nullptr, nullptr);
        static char buffer[1 << 20];
        while (received_ < expected_) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received_ += n;
        }
        ::close(fd);
        done_ = true;
    }

    const qint64 expected_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<qint64> received_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1)
        kFileBytes = QByteArray(argv[1]).toLongLong() * 1024 * 1024;
    QTemporaryDir folder;
    const QString path = WriteFile(folder);
    if (path.isEmpty()) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }

    Receiver receiver(kFileBytes);
    std::unique_ptr<TrafficLog> log;
    TForm1 form;
    if (argc > 2) {
        log = std::make_unique<TrafficLog>(QString::fromLocal8Bit(argv[2]));
        form.SetTrafficLog(log.get());
    }
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QString::number(receiver.Port()));
    form.Button4->click();
    if (!QTest::qWaitFor([&] { return form.ClientSocket1->Socket()->Connected(); }, 10000)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }

    const long residentBefore = PeakResidentKiB();
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });

    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    ticks.start();
    form.StartFileSend(Side::Network, path);
    // A plain event loop, as the window runs in: QTest::qWaitFor sleeps between
    // its rounds.
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (receiver.Done())
            loop.quit();
    });
    done.start(10);
    loop.exec();
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    ticks.stop();

    std::printf("sent %lld bytes, received %lld, in %.2f s: %.0f MB/s (%.0f MiB/s)\n", kFileBytes,
                qint64(receiver.Received()), seconds, double(kFileBytes) / seconds / 1e6, double(kFileBytes) / seconds / 1048576.0);
    std::printf("longest gap between 1 ms ticks: %.1f ms\n", double(longestGap) / 1e6);
    std::printf("peak resident memory: %ld KiB before the send, %ld KiB after\n", residentBefore, PeakResidentKiB());
    return receiver.Received() == kFileBytes ? 0 : 1;
}
