#include "cli/send_command.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "automation/byte_pattern.h"
#include "base/find_bytes.h"
#include "cli/target_endpoint.h"
#include "codec/cp936_codec.h"
#include "codec/send_form.h"
#include "session/frame_splitter.h"
#include "session/traffic_tap.h"

namespace {

void Say(QIODevice& errors, const QString& text) { errors.write(("tcpcom send: " + text + u'\n').toUtf8()); }

} // namespace

int RunSend(const QStringList& arguments, QIODevice& input, QIODevice& output, QIODevice& errors)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("DATA spells bytes in hexadecimal."));
    const QCommandLineOption lineEnding(QStringLiteral("line-ending"), QStringLiteral("none, cr, lf or crlf."),
                                        QStringLiteral("ending"), QStringLiteral("none"));
    const QCommandLineOption escapes(QStringLiteral("escapes"), QStringLiteral("Read \\r \\n \\t \\xNN \\\\ in text."));
    const QCommandLineOption checksum(QStringLiteral("checksum"), QStringLiteral("Append a checksum."),
                                      QStringLiteral("name"));
    const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("Send the file's bytes."),
                                  QStringLiteral("file"));
    const QCommandLineOption wait(QStringLiteral("wait"), QStringLiteral("Print what comes back for MS ms."),
                                  QStringLiteral("ms"));
    const QCommandLineOption until(QStringLiteral("until"), QStringLiteral("Stop once TEXT has come back."),
                                   QStringLiteral("text"));
    const QCommandLineOption untilHex(QStringLiteral("until-hex"),
                                      QStringLiteral("Stop once a frame matches the hex pattern."),
                                      QStringLiteral("pattern"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Seconds to wait (default 5)."),
                                     QStringLiteral("s"), QStringLiteral("5"));
    parser.addOptions({hex, lineEnding, escapes, checksum, file, wait, until, untilHex, timeout});
    if (!parser.parse(QStringList{QStringLiteral("send")} + arguments)) {
        Say(errors, parser.errorText());
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty() || positional.size() > 2) {
        Say(errors, QStringLiteral("usage: tcpcom send TARGET [DATA] [options]"));
        return 2;
    }
    QString error;
    const std::optional<Target> target = ParseTarget(positional[0], &error);
    if (!target) {
        Say(errors, error);
        return 2;
    }
    SendForm form;
    form.hex = parser.isSet(hex);
    form.escapes = parser.isSet(escapes);
    form.lineEnding = LineEndingFromKey(parser.value(lineEnding));
    if (parser.isSet(checksum)) {
        form.checksum = ChecksumNamed(parser.value(checksum));
        if (!form.checksum) {
            Say(errors, QStringLiteral("'%1' is not a checksum").arg(parser.value(checksum)));
            return 2;
        }
    }
    std::optional<BytePattern> pattern;
    if (parser.isSet(untilHex)) {
        pattern = BytePattern::Parse(parser.value(untilHex), &error);
        if (!pattern) {
            Say(errors, error);
            return 2;
        }
    }
    QByteArray bytes;
    try {
        if (positional.size() == 2) {
            bytes = SendFormBytes(positional[1], form);
        } else if (parser.isSet(file)) {
            QFile data(parser.value(file));
            if (!data.open(QIODevice::ReadOnly)) {
                Say(errors, QStringLiteral("%1: %2").arg(data.fileName(), data.errorString()));
                return 1;
            }
            bytes = data.readAll();
        } else {
            bytes = SendFormBytes(DecodeCp936(input.readAll()), form);
        }
    } catch (const std::exception& e) {
        Say(errors, QString::fromUtf8(e.what()));
        return 2;
    }

    TrafficTap tap;
    TargetEndpoint endpoint(*target, tap);
    const int timeoutMs = int(parser.value(timeout).toDouble() * 1000);
    if (const Result opened = endpoint.Open(timeoutMs); !opened.Ok()) {
        Say(errors, opened.text);
        return 1;
    }
    const bool awaiting = parser.isSet(until) || pattern;
    QEventLoop loop;
    int status = awaiting ? 3 : 0;
    QByteArray received;
    const QByteArray awaited = parser.isSet(until) ? EncodeCp936AsIs(parser.value(until)) : QByteArray();
    FrameSplitter frames;
    frames.OnFrame = [&](QByteArrayView frame) {
        if (pattern && pattern->Match(frame)) {
            status = 0;
            loop.quit();
        }
    };
    tap.Listen([&](const TrafficBatch& batch) {
        if (batch.direction != TrafficDirection::Received)
            return;
        output.write(batch.bytes.data(), batch.bytes.size());
        received += batch.bytes;
        if (!awaited.isEmpty() && FindBytes(received, awaited) >= 0) {
            status = 0;
            loop.quit();
        }
        if (pattern)
            frames.Feed(batch.bytes);
    });
    if (const Result sent = endpoint.Send(bytes); !sent.Ok()) {
        Say(errors, sent.text);
        return 1;
    }
    if (!awaiting && !parser.isSet(wait))
        return 0;
    QTimer::singleShot(awaiting ? timeoutMs : parser.value(wait).toInt(), &loop, &QEventLoop::quit);
    loop.exec();
    if (status == 3)
        Say(errors, QStringLiteral("the awaited reply did not come within %1 s").arg(parser.value(timeout)));
    return status;
}
