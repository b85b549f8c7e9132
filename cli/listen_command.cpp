/*
 * Opens one target and prints what it receives until a count, a duration or the end of the process
 * stops the event loop. Received bytes reach the tap's listener as batches; each goes out raw, is
 * shown whole as a datagram, or passes through its peer's FrameSplitter, which calls show for each
 * frame. Lines gather in one buffer that is written when the batch ends. Reply rules run beside
 * this in a RuleEngine on the same tap.
 */
#include "cli/listen_command.h"

#include <QEventLoop>
#include <QFile>
#include <QTime>
#include <QTimer>

#include <map>
#include <memory>

#include "automation/automation_file.h"
#include "automation/rule_engine.h"
#include "cli/command_parser.h"
#include "cli/target_endpoint.h"
#include "cli/text_encoding.h"
#include "session/frame_splitter.h"
#include "session/traffic_tap.h"

namespace {

// The bytes in hexadecimal, upper case, a blank between two bytes.
void AppendHex(QByteArray& text, QByteArrayView bytes)
{
    // Without this return the size below would come out one short of the text already there.
    if (bytes.isEmpty())
        return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const qsizetype at = text.size();
    // Each byte takes two digits and each gap one blank: two bytes need 2 * 3 - 1 = 5 characters,
    // as in "0D 0A".
    text.resize(at + bytes.size() * 3 - 1);
    char* out = text.data() + at;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            *out++ = ' ';
        const auto byte = static_cast<unsigned char>(bytes[i]);
        *out++ = kDigits[byte >> 4];
        *out++ = kDigits[byte & 0x0F];
    }
}

void WriteOut(QIODevice& output, QByteArray& lines)
{
    if (lines.isEmpty())
        return;
    output.write(lines);
    lines.resize(0); // keeps the room for the next read
}

} // namespace

int RunListen(const QStringList& arguments, QIODevice& output, QIODevice& errors)
{
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("Each frame in hexadecimal."));
    const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("The bytes as they come, for a pipe."));
    const QCommandLineOption stamps(QStringLiteral("timestamps"), QStringLiteral("A time stamp before each frame."));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("End after N frames."), QStringLiteral("n"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("End after S seconds."),
                                      QStringLiteral("s"));
    const QCommandLineOption rules(QStringLiteral("rules"), QStringLiteral("Answer with the reply rules of FILE."),
                                   QStringLiteral("file"));
    const QCommandLineOption encoding = EncodingOption();
    CommandParser parser({QStringLiteral("listen"), QStringLiteral("TARGET [options]"),
                          QStringLiteral("Prints what arrives at TARGET, a line for each frame with its sender, "
                                         "until SIGINT or SIGTERM, --count or --duration. A frame ends at a line "
                                         "break or after a pause (20 ms on a serial port, 5 ms on TCP); a UDP "
                                         "datagram is one frame."),
                          1, 1},
                         {hex, raw, stamps, encoding, count, duration, rules}, output, errors);
    if (const std::optional<int> status = parser.Parse(arguments))
        return *status;
    // Target and encoding are both read before either is checked, so one run reports both
    // mistakes.
    const std::optional<Target> target = parser.TargetAt(0);
    const std::optional<TextEncoding> text = parser.Encoding(encoding);
    if (!target || !text)
        return 2;
    // Zero stands for no limit. A given count is at least 1, so it cannot be mistaken for that;
    // the fraction of a number such as 2.5 is dropped when frames are counted.
    const std::optional<double> most = parser.IsSet(count) ? parser.Number(count, 1) : 0.0;
    const std::optional<double> seconds = parser.IsSet(duration) ? parser.Number(duration, 0) : 0.0;
    if (!most || !seconds)
        return 2;

    TrafficTap tap;
    TargetEndpoint endpoint(*target, tap);
    RuleEngine engine(tap);
    // The rules are read before the target is opened, so an unreadable file ends the command
    // without touching the device or the network.
    if (parser.IsSet(rules)) {
        QFile file(parser.Value(rules));
        if (!file.open(QIODevice::ReadOnly)) {
            parser.Say(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return 1;
        }
        QString error;
        const AutomationLists lists = AutomationFromJson(file.readAll(), &error);
        if (!error.isEmpty()) {
            parser.Say(QStringLiteral("%1: %2").arg(file.fileName(), error));
            return 1;
        }
        engine.SetRules(lists.rules);
    }
    if (!parser.Open(endpoint, *target, 5000))
        return 1;
    // Replies go out through the sessions of the endpoint opened above, the same ones that
    // receive.
    engine.Reply = ReplyThroughSessions(endpoint.Serial(), endpoint.Network());

    QEventLoop loop;
    int frames = 0;
    // The lines of a read go out in one write, from a buffer kept between
    // reads: a flood's frames cost no allocation each.
    QByteArray lines;
    // A frame that ends by its pause comes from a timer and not from a read, so no batch end would
    // follow to write it; show then writes the line itself.
    bool reading = false; // within a read's batch, which writes its lines at its end
    // Builds one line in the order stamp, peer, frame. Text is decoded from the chosen encoding
    // and printed as UTF-8, and trimmed() takes off the line break that ended the frame, along
    // with other white space at both ends.
    const auto show = [&](QByteArrayView peer, QByteArrayView frame) {
        if (parser.IsSet(stamps))
            lines += QTime::currentTime().toString(QStringLiteral("[hh:mm:ss.zzz] ")).toLatin1();
        lines += peer;
        lines += ' ';
        if (parser.IsSet(hex))
            AppendHex(lines, frame);
        else
            lines += text->decode(frame).trimmed().toUtf8();
        lines += '\n';
        if (!reading)
            WriteOut(output, lines);
        // The counter moves only when --count was given, because the first test short-circuits.
        if (*most > 0 && ++frames >= int(*most))
            loop.quit();
    };
    // Each peer has its own splitter, so that half a line from one TCP client is not joined to
    // bytes from another.
    std::map<QString, std::unique_ptr<FrameSplitter>> splitters; // by peer
    tap.Listen([&](const TrafficBatch& batch) {
        if (batch.direction != TrafficDirection::Received)
            return;
        if (parser.IsSet(raw)) {
            output.write(batch.bytes.data(), batch.bytes.size());
            return;
        }
        reading = true;
        // A datagram is a frame already and needs no splitter.
        if (batch.channel == TrafficChannel::kUdp) {
            show(batch.peer.toUtf8(), batch.bytes);
        } else {
            // operator[] makes an empty entry for a new peer, which is filled once; later batches
            // find the splitter with whatever it still holds of an unfinished frame.
            std::unique_ptr<FrameSplitter>& splitter = splitters[batch.peer.toString()];
            if (!splitter) {
                splitter = std::make_unique<FrameSplitter>();
                splitter->SetGapMs(batch.channel == TrafficChannel::kSerial ? RuleEngine::kSerialGapMs
                                                                            : RuleEngine::kNetworkGapMs);
                // The peer's name is copied into the callback, since a frame may end by its pause
                // long after this batch is gone.
                splitter->OnFrame = [&show, peer = batch.peer.toUtf8()](QByteArrayView frame) { show(peer, frame); };
            }
            splitter->Feed(batch.bytes);
        }
        reading = false;
        // Writes the lines of all frames that ended during this batch; a frame still open adds
        // none yet.
        WriteOut(output, lines);
    });
    // Fractions of a second count down to the millisecond: 0.5 gives 500.
    if (parser.IsSet(duration))
        QTimer::singleShot(int(*seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}
