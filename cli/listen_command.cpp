#include "cli/listen_command.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <map>
#include <memory>

#include "automation/automation_file.h"
#include "automation/rule_engine.h"
#include "cli/target_endpoint.h"
#include "codec/cp936_codec.h"
#include "session/frame_splitter.h"
#include "session/traffic_tap.h"

namespace {

void Say(QIODevice& errors, const QString& text) { errors.write(("tcpcom listen: " + text + u'\n').toUtf8()); }

} // namespace

int RunListen(const QStringList& arguments, QIODevice& output, QIODevice& errors)
{
    QCommandLineParser parser;
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("Each frame in hexadecimal."));
    const QCommandLineOption raw(QStringLiteral("raw"), QStringLiteral("The bytes as they come, for a pipe."));
    const QCommandLineOption stamps(QStringLiteral("timestamps"), QStringLiteral("A time stamp before each frame."));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("End after N frames."), QStringLiteral("n"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("End after S seconds."),
                                      QStringLiteral("s"));
    const QCommandLineOption rules(QStringLiteral("rules"), QStringLiteral("Answer with the reply rules of FILE."),
                                   QStringLiteral("file"));
    parser.addOptions({hex, raw, stamps, count, duration, rules});
    if (!parser.parse(QStringList{QStringLiteral("listen")} + arguments)) {
        Say(errors, parser.errorText());
        return 2;
    }
    if (parser.positionalArguments().size() != 1) {
        Say(errors, QStringLiteral("usage: tcpcom listen TARGET [options]"));
        return 2;
    }
    QString error;
    const std::optional<Target> target = ParseTarget(parser.positionalArguments()[0], &error);
    if (!target) {
        Say(errors, error);
        return 2;
    }
    const int most = parser.isSet(count) ? parser.value(count).toInt() : 0;

    TrafficTap tap;
    TargetEndpoint endpoint(*target, tap);
    RuleEngine engine(tap);
    if (parser.isSet(rules)) {
        if (!QFileInfo::exists(parser.value(rules))) {
            Say(errors, QStringLiteral("%1: no such file").arg(parser.value(rules)));
            return 1;
        }
        QFile file(parser.value(rules));
        if (!file.open(QIODevice::ReadOnly)) {
            Say(errors, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
            return 1;
        }
        const AutomationLists lists = AutomationFromJson(file.readAll(), &error);
        if (!error.isEmpty()) {
            Say(errors, QStringLiteral("%1: %2").arg(file.fileName(), error));
            return 1;
        }
        engine.SetRules(lists.rules);
    }
    if (const Result opened = endpoint.Open(5000); !opened.Ok()) {
        Say(errors, opened.text);
        return 1;
    }
    engine.Reply = ReplyThroughSessions(endpoint.Serial(), endpoint.Network());

    QEventLoop loop;
    int frames = 0;
    const auto show = [&](QStringView peer, QByteArrayView frame) {
        QString line;
        if (parser.isSet(stamps))
            line += QTime::currentTime().toString(QStringLiteral("[hh:mm:ss.zzz] "));
        line += peer;
        line += u' ';
        line += parser.isSet(hex) ? QString::fromLatin1(frame.toByteArray().toHex(' ').toUpper())
                                  : DecodeCp936(frame).trimmed();
        output.write((line + u'\n').toUtf8());
        if (most > 0 && ++frames >= most)
            loop.quit();
    };
    std::map<QString, std::unique_ptr<FrameSplitter>> splitters; // by peer
    tap.Listen([&](const TrafficBatch& batch) {
        if (batch.direction != TrafficDirection::Received)
            return;
        if (parser.isSet(raw)) {
            output.write(batch.bytes.data(), batch.bytes.size());
            return;
        }
        if (batch.channel == TrafficChannel::kUdp) {
            show(batch.peer, batch.bytes);
            return;
        }
        const QString peer = batch.peer.toString();
        std::unique_ptr<FrameSplitter>& splitter = splitters[peer];
        if (!splitter) {
            splitter = std::make_unique<FrameSplitter>();
            splitter->SetGapMs(batch.channel == TrafficChannel::kSerial ? RuleEngine::kSerialGapMs
                                                                        : RuleEngine::kNetworkGapMs);
            splitter->OnFrame = [&show, peer](QByteArrayView frame) { show(peer, frame); };
        }
        splitter->Feed(batch.bytes);
    });
    if (parser.isSet(duration))
        QTimer::singleShot(int(parser.value(duration).toDouble() * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}
