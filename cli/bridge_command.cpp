#include "cli/bridge_command.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <memory>

#include "cli/target_endpoint.h"
#include "session/traffic_tap.h"

namespace {

void Say(QIODevice& errors, const QString& text) { errors.write(("tcpcom bridge: " + text + u'\n').toUtf8()); }

} // namespace

int RunBridge(const QStringList& arguments, QIODevice& errors)
{
    QCommandLineParser parser;
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("End after S seconds."),
                                      QStringLiteral("s"));
    parser.addOption(duration);
    if (!parser.parse(QStringList{QStringLiteral("bridge")} + arguments)) {
        Say(errors, parser.errorText());
        return 2;
    }
    if (parser.positionalArguments().size() != 2) {
        Say(errors, QStringLiteral("usage: tcpcom bridge A B [options]"));
        return 2;
    }
    std::array<TrafficTap, 2> taps;
    std::array<std::unique_ptr<TargetEndpoint>, 2> ends;
    for (std::size_t i = 0; i < 2; ++i) {
        QString error;
        const std::optional<Target> target = ParseTarget(parser.positionalArguments()[int(i)], &error);
        if (!target) {
            Say(errors, error);
            return 2;
        }
        ends[i] = std::make_unique<TargetEndpoint>(*target, taps[i]);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (const Result opened = ends[i]->Open(5000); !opened.Ok()) {
            Say(errors, opened.text);
            return 1;
        }
    }
    // What one side receives goes out through the other.
    for (std::size_t i = 0; i < 2; ++i)
        taps[i].Listen([&ends, i, &errors](const TrafficBatch& batch) {
            if (batch.direction != TrafficDirection::Received)
                return;
            if (const Result sent = ends[1 - i]->Send(batch.bytes.toByteArray()); !sent.Ok())
                Say(errors, sent.text);
        });
    QEventLoop loop;
    if (parser.isSet(duration))
        QTimer::singleShot(int(parser.value(duration).toDouble() * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}
