// A day's worth of a chatty device in an evening: 1 GiB over loopback TCP into
// Memo3 in hex form, with the receive box at its default limit. Prints the
// time taken, the peak resident memory of the process and whether the box's
// last line ends with the last bytes sent.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/form1.h"
#include "codec/hex_form.h"
#include "app/memory_tuning.h"
#include "network/client_socket.h"

namespace {

constexpr qint64 kTotalBytes = qint64(1) << 30;
constexpr qsizetype kChunk = 64 * 1024;

// The byte at position i of the stream: never a simple period of the chunk.
char ByteAt(qint64 i)
{
    return char((i * 7 + i / 4099) & 0xFF);
}

QByteArray Chunk(qint64 from, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = ByteAt(from + i);
    return bytes;
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The last `count` characters of the box, without the box's own paragraph breaks.
QString Tail(QPlainTextEdit* box, int count)
{
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.setPosition(std::max(0, cursor.position() - count), QTextCursor::KeepAnchor);
    return cursor.selectedText().remove(QChar::ParagraphSeparator);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TuneMemoryForGrowingTexts(); // as the program does
    QApplication app(argc, argv);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        for (qint64 at = 0; at < kTotalBytes; at += kChunk) {
            const QByteArray chunk = Chunk(at, kChunk);
            for (qsizetype done = 0; done < chunk.size();) {
                const ssize_t n = ::send(fd, chunk.constData() + done, chunk.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += n;
            }
        }
        sent = true;
        ::close(fd);
    });

    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QString::number(ntohs(address.sin_port)));
    form.chk_TcpHex->setChecked(true);
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.show();

    const QString expectedTail = HexForm(Chunk(kTotalBytes - 1000, 1000));
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sent && Tail(form.Memo3, 3 * 1000 + 100).endsWith(expectedTail))
            app.quit();
    });
    poll.start(200);
    form.Button4->click();
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    std::printf("received %.0f MiB in hex form in %.1f s (%.1f MB/s)\n", kTotalBytes / 1048576.0, seconds,
                kTotalBytes / 1048576.0 / seconds);
    std::printf("peak resident memory %.1f MiB\n", double(PeakResidentKiB()) / 1024.0);
    std::printf("characters kept in the box %d (limit %lld)\n", form.Memo3->document()->characterCount() - 1,
                static_cast<long long>(TForm1::kDefaultReceiveLimit));
    std::printf("status bar: %s\n", qPrintable(form.StatusBar1->PanelText(0)));
    std::printf("last line ends with the last bytes sent: %s\n",
                Tail(form.Memo3, 3 * 1000 + 100).endsWith(expectedTail) ? "yes" : "no");
    form.ClientSocket1->SetActive(false);
    sender.join();
    ::close(listener);
    return 0;
}
