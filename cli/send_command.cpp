/*
 * Checks the arguments and prepares the bytes first, then opens the target, sends for the given
 * number of rounds, and finally waits for the queue to empty and for any reply. The listener for
 * replies is in place before the first send, so an answer to an early round is not missed.
 * Everything runs on one thread: WaitFor and Pause turn nested event loops, during which sockets,
 * timers and the tap's listener do their work. Usage errors end with 2 before anything is opened.
 */
#include "cli/send_command.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <memory>

#include "automation/byte_pattern.h"
#include "base/find_bytes.h"
#include "cli/command_parser.h"
#include "cli/target_endpoint.h"
#include "cli/text_encoding.h"
#include "codec/send_form.h"
#include "network/client_socket.h"
#include "network/connection.h"
#include "network/server_socket.h"
#include "session/file_send.h"
#include "session/file_sinks.h"
#include "session/frame_splitter.h"
#include "session/network_session.h"
#include "session/traffic_tap.h"

namespace {

// Runs the event loop until `done` holds, looking every millisecond, or
// until `ms` (when not negative) have passed; whether `done` held.
bool WaitFor(const std::function<bool()>& done, int ms = -1)
{
    // The loop is local and nested, so signals and timers are still handled while the caller
    // stands still here. The condition is polled because it may depend on state that sends no
    // signal, such as a queue's length.
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // The loop is the timer's context object, so a time-out still pending when the loop goes out
    // of scope is dropped with it.
    if (ms >= 0)
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A condition that holds already returns without entering the loop, where a quit() called
    // before exec() would have no effect.
    if (!done()) {
        look.start();
        loop.exec();
    }
    // Asked once more, because the loop may have ended by the time-out; a condition that came true
    // just then still counts.
    return done();
}

// Runs the event loop for `ms` milliseconds.
void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int RunSend(const QStringList& arguments, QIODevice& input, QIODevice& output, QIODevice& errors)
{
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("DATA spells bytes in hexadecimal."));
    const QCommandLineOption encoding = EncodingOption();
    const QCommandLineOption lineEnding(QStringLiteral("line-ending"),
                                        QStringLiteral("Appended: none (the default), cr, lf or crlf."),
                                        QStringLiteral("ending"), QStringLiteral("none"));
    const QCommandLineOption escapes(QStringLiteral("escapes"), QStringLiteral("Read \\r \\n \\t \\xNN \\\\ in text."));
    const QCommandLineOption checksum(QStringLiteral("checksum"),
                                      QStringLiteral("Append a checksum: crc16-modbus, crc16-ccitt, crc32, xor, "
                                                     "sum8 or lrc."),
                                      QStringLiteral("name"));
    const QCommandLineOption file(QStringLiteral("file"),
                                  QStringLiteral("Send the file's bytes as they are (- for standard input)."),
                                  QStringLiteral("file"));
    const QCommandLineOption repeat(QStringLiteral("repeat"), QStringLiteral("Send N times (default 1)."),
                                    QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("Milliseconds between repeated sends (default 0)."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("Print what comes back for MS ms."),
                                  QStringLiteral("ms"));
    const QCommandLineOption until(QStringLiteral("until"),
                                   QStringLiteral("Print what comes back until TEXT has come, then exit 0; exit 3 "
                                                  "after the time-out."),
                                   QStringLiteral("text"));
    const QCommandLineOption untilHex(QStringLiteral("until-hex"),
                                      QStringLiteral("The same, until a frame matches the hex pattern "
                                                     "(?? any byte)."),
                                      QStringLiteral("pattern"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to connect, and to wait for --until (default 5)."),
                                     QStringLiteral("s"), QStringLiteral("5"));
    CommandParser parser({QStringLiteral("send"), QStringLiteral("TARGET [DATA] [options]"),
                          QStringLiteral("Sends DATA, standard input or a file to TARGET, and prints what comes "
                                         "back when asked to. DATA and standard input are text, sent in the "
                                         "chosen encoding, or hexadecimal with --hex."),
                          1, 2},
                         {hex, encoding, lineEnding, escapes, checksum, file, repeat, interval, wait, until, untilHex,
                          timeout},
                         output, errors);
    if (const std::optional<int> status = parser.Parse(arguments))
        return *status;
    const QStringList positional = parser.Positional();
    const std::optional<Target> target = parser.TargetAt(0);
    const std::optional<TextEncoding> text = parser.Encoding(encoding);
    if (!target || !text)
        return 2;
    // The form applies to DATA and to text from standard input; bytes sent with --file bypass it,
    // so line ending, escapes and checksum do not touch them.
    SendForm form;
    form.hex = parser.IsSet(hex);
    form.escapes = parser.IsSet(escapes);
    form.lineEnding = LineEndingFromKey(parser.Value(lineEnding));
    form.encode = text->encode;
    if (parser.IsSet(checksum)) {
        form.checksum = ChecksumNamed(parser.Value(checksum));
        if (!form.checksum) {
            parser.Say(QStringLiteral("'%1' is not a checksum").arg(parser.Value(checksum)));
            return 2;
        }
    }
    // Parsed before the target is opened, so a mistyped pattern is a usage error and sends
    // nothing.
    std::optional<BytePattern> pattern;
    if (parser.IsSet(untilHex)) {
        QString error;
        pattern = BytePattern::Parse(parser.Value(untilHex), &error);
        if (!pattern) {
            parser.Say(error);
            return 2;
        }
    }
    // All four numbers are read before the check, so each bad one gets its own message. Without
    // --wait the time is 0.
    const std::optional<double> rounds = parser.Number(repeat, 1);
    const std::optional<double> pause = parser.Number(interval, 0);
    const std::optional<double> seconds = parser.Number(timeout, 0);
    const std::optional<double> waitMs = parser.IsSet(wait) ? parser.Number(wait, 0) : 0.0;
    if (!rounds || !pause || !seconds || !waitMs)
        return 2;
    // A dash means standard input, which is read whole below, while a named file is left to
    // FileSend and leaves `bytes` empty.
    const bool fromFile = parser.IsSet(file) && parser.Value(file) != u'-';
    if (fromFile && positional.size() == 2) {
        parser.Say(QStringLiteral("DATA and --file cannot go together"));
        return 2;
    }
    QByteArray bytes;
    // Bytes from "--file -" are taken as they are. Standard input without --file is text: it is
    // decoded from the locale's encoding, then converted by the form like DATA. What the
    // conversion throws is reported as a usage error.
    try {
        if (positional.size() == 2)
            bytes = SendFormBytes(positional[1], form);
        else if (parser.IsSet(file) && !fromFile)
            bytes = input.readAll();
        else if (!fromFile)
            bytes = SendFormBytes(QString::fromLocal8Bit(input.readAll()), form);
    } catch (const std::exception& e) {
        parser.Say(QString::fromUtf8(e.what()));
        return 2;
    }

    TrafficTap tap;
    TargetEndpoint endpoint(*target, tap);
    // The same span bounds the connecting, the wait for a first client and the wait for the reply,
    // each counted afresh: with the default of 5 a server target may wait 5000 ms for a client and
    // later 5000 ms for the answer.
    const int timeoutMs = int(*seconds * 1000);
    if (!parser.Open(endpoint, *target, timeoutMs))
        return 1;
    // A server sends to its clients: the first is waited for.
    if (target->kind == Target::Kind::TcpServer &&
        !WaitFor([&] { return endpoint.Network()->Server().ConnectionCount() > 0; }, timeoutMs)) {
        parser.Say(QStringLiteral("no client connected within %1 s").arg(*seconds));
        return 1;
    }

    // What comes back is printed, and looked for, from the first byte on.
    bool arrived = false;
    QByteArray received;
    // The text is encoded once and compared as bytes, so it must be in the encoding the peer uses.
    const QByteArray awaited = parser.IsSet(until) ? text->encode(parser.Value(until)) : QByteArray();
    FrameSplitter frames;
    // `arrived` latches: once a frame has matched, later frames that do not match cannot clear it.
    // With both --until and --until-hex, whichever comes first sets it.
    frames.OnFrame = [&](QByteArrayView frame) { arrived = arrived || (pattern && pattern->Match(frame)); };
    tap.Listen([&](const TrafficBatch& batch) {
        if (batch.direction != TrafficDirection::Received)
            return;
        output.write(batch.bytes.data(), batch.bytes.size());
        if (!awaited.isEmpty()) {
            // Only the awaited text's length less one byte needs keeping.
            received += batch.bytes;
            arrived = arrived || FindBytes(received, awaited) >= 0;
            // This tail finds a text split over two reads: awaiting "OK", one byte is kept, so an
            // "O" that ends one batch meets the "K" that begins the next. It also keeps the buffer
            // from growing with the traffic.
            received = received.right(awaited.size() - 1);
        }
        if (pattern)
            frames.Feed(batch.bytes);
    });

    // A peer that takes every byte and closes at once leaves in order: only
    // a connection dropped with bytes still queued for it lost any.
    bool dropped = false;
    // A serial target has no network session, and then `dropped` stays false.
    if (NetworkSession* network = endpoint.Network()) {
        const auto left = [&dropped](QObject*, TCustomWinSocket* connection) {
            // Latches too, so that a later orderly disconnect does not hide an earlier drop.
            dropped = dropped || connection->DropReason() != TDropReason::drNone;
        };
        network->Client().OnDisconnect = left;
        network->Server().OnClientDisconnect = left;
    }
    // Fetched once before the rounds for two reasons: a null sink shows that there is nowhere to
    // send, and its Pending() tells at the end whether the queue has emptied.
    const std::unique_ptr<FileSink> sink = endpoint.Sink();
    if (!sink) {
        parser.Say(QStringLiteral("a UDP target sends only with to=HOST:PORT"));
        return 1;
    }
    for (int round = 0; round < int(*rounds); ++round) {
        // The pause stands between rounds only: three rounds have two pauses, with none before the
        // first or after the last.
        if (round > 0 && *pause > 0)
            Pause(int(*pause));
        if (fromFile) {
            // Each round gets a new FileSend with a sink of its own, so the file is read from its
            // start every time.
            FileSend send(endpoint.Sink());
            send.SetStepMs(0);
            // Three states in one value: none while the sending runs, an empty string when it
            // succeeded, and the message to print when it failed. The wait below ends on the first
            // change.
            std::optional<QString> failure;
            send.OnFinished = [&](FileSendEnd end, const QString& reason) {
                failure = end == FileSendEnd::Done       ? QString()
                          : end == FileSendEnd::ReadFailed ? QStringLiteral("%1: %2").arg(parser.Value(file), reason)
                                                           : QStringLiteral("the target took no more bytes");
            };
            // A refused start is reported by the returned text, so the command leaves here and
            // does not wait for OnFinished.
            if (const QString refused = send.Start(parser.Value(file)); !refused.isEmpty()) {
                parser.Say(QStringLiteral("%1: %2").arg(parser.Value(file), refused));
                return 1;
            }
            // No time limit, since a large file on a slow line may take long; OnFinished ends the
            // wait.
            WaitFor([&] { return failure.has_value(); });
            if (!failure->isEmpty()) {
                parser.Say(*failure);
                return 1;
            }
        } else if (const Result sent = endpoint.Send(bytes); !sent.Ok()) {
            parser.Say(sent.text);
            return 1;
        }
    }
    // Every byte gone to the system before the end, or the target gone.
    WaitFor([&] { return sink->Pending() <= 0; });
    // A negative count ends the wait above as well, but is a failure only together with a recorded
    // drop; a peer that left in order is no error.
    if (sink->Pending() < 0 && dropped) {
        parser.Say(QStringLiteral("the target closed before every byte went out"));
        return 1;
    }
    // With no reply to look for, the listener prints whatever comes during this pause. Without
    // --wait it lasts 0 ms and the command ends almost at once.
    if (awaited.isEmpty() && !pattern) {
        Pause(int(*waitMs));
        return 0;
    }
    // The time-out starts only now, after the last byte has left. A reply that came during the
    // sending has set `arrived` already, and this returns at once.
    if (WaitFor([&] { return arrived; }, timeoutMs))
        return 0;
    parser.Say(QStringLiteral("the awaited reply did not come within %1 s").arg(*seconds));
    return 3;
}
