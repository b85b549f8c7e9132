/*
 * Runs a sequence as a small state machine on the event loop. Start begins the first step, Begin
 * carries out a step or sets up its wait, and Next moves to the following step or round. A wait
 * ends through the timer or through a matching frame that Received feeds in. All failures, Stop
 * and the normal finish go through End, which clears the wait and reports once.
 */
#include "automation/sequence_run.h"

#include "automation/rule_engine.h"
#include "session/frame_splitter.h"
#include "session/traffic_tap.h"

SequenceRun::SequenceRun(TrafficTap& tap, Sequence sequence, std::vector<SavedCommand> commands, QObject* parent)
    : QObject(parent),
      tap_(tap),
      listener_(tap.Listen([this](const TrafficBatch& batch) { Received(batch); })),
      sequence_(std::move(sequence)),
      commands_(std::move(commands))
{
    wait_.setSingleShot(true);
    connect(&wait_, &QTimer::timeout, this, [this] {
        // One timer serves both kinds of wait. Without until_ a plain wait has run its time and
        // the run goes on; with it, the time for a matching frame is up.
        if (!until_) {
            Next();
            return;
        }
        const SequenceStep& step = sequence_.steps[step_];
        End(QStringLiteral("第 %1 步超时：%2 毫秒内没有收到匹配的数据").arg(step_ + 1).arg(step.timeoutMs));
    });
}

SequenceRun::~SequenceRun() { tap_.Forget(listener_); }

QString SequenceRun::Describe(const SequenceStep& step)
{
    // The kinds are tested in the same order as in Begin, so the words fit what the step does when
    // several are set.
    if (!step.command.isEmpty())
        return QStringLiteral("发送“%1”").arg(step.command);
    if (!step.until.isEmpty()) {
        const QString kind = step.until.keys().value(0);
        return QStringLiteral("等待 %1 “%2”，至多 %3 毫秒")
            .arg(kind, step.until.value(kind).toString())
            .arg(step.timeoutMs);
    }
    return QStringLiteral("等待 %1 毫秒").arg(step.waitMs);
}

void SequenceRun::Start(int rounds)
{
    rounds_ = rounds;
    round_ = 1;
    step_ = 0;
    running_ = true;
    if (sequence_.steps.empty()) {
        End(QStringLiteral("序列“%1”没有步骤").arg(sequence_.name));
        return;
    }
    Begin(sequence_.steps[0]);
}

void SequenceRun::Stop()
{
    if (running_)
        End(QStringLiteral("已停止"));
}

void SequenceRun::Next()
{
    until_.reset();
    frames_.reset();
    if (++step_ == sequence_.steps.size()) {
        step_ = 0;
        // With 2 steps and 3 rounds, step_ reaches 2 and returns to 0 after each round; when
        // round_ is 3 the run ends with an empty text. With rounds_ at 0 this never holds and the
        // rounds go on.
        if (rounds_ > 0 && round_ == rounds_) {
            End(QString());
            return;
        }
        ++round_;
    }
    Begin(sequence_.steps[step_]);
}

// A command step goes on to the next at once, so that a wait after it hears
// the answer however soon it comes.
void SequenceRun::Begin(const SequenceStep& step)
{
    if (OnStep)
        OnStep(round_, int(step_) + 1, Describe(step));
    if (!step.command.isEmpty()) {
        const auto command = std::find_if(commands_.begin(), commands_.end(),
                                          [&](const SavedCommand& c) { return c.name == step.command; });
        if (command == commands_.end()) {
            End(QStringLiteral("第 %1 步：没有名为“%2”的命令").arg(step_ + 1).arg(step.command));
            return;
        }
        const Result sent = Send ? Send(*command) : Result::Failed(QStringLiteral("无法发送"));
        if (!sent.Ok()) {
            End(QStringLiteral("第 %1 步：“%2”未能发出：%3").arg(step_ + 1).arg(step.command, sent.text));
            return;
        }
        Next();
        return;
    }
    if (!step.until.isEmpty()) {
        QString error;
        until_ = FrameMatch::FromJson(step.until, &error);
        if (!until_) {
            End(QStringLiteral("第 %1 步：%2").arg(step_ + 1).arg(error));
            return;
        }
        const bool serial = sequence_.side == QStringLiteral("serial");
        // Each wait gets a new splitter, so bytes left from an earlier step cannot become part of
        // its frame.
        frames_ = std::make_unique<FrameSplitter>();
        frames_->SetDelimiter(step.frame.delimiter);
        frames_->SetGapMs(step.frame.gapMs > 0 ? step.frame.gapMs
                              : serial         ? RuleEngine::kSerialGapMs
                                               : RuleEngine::kNetworkGapMs);
        frames_->OnFrame = [this](QByteArrayView frame) {
            // One batch may hold several frames. The first match empties until_, so the rest are
            // ignored and Next is queued only once.
            if (!until_ || !until_->Match(frame, sequence_.steps[step_].frame.delimiter))
                return;
            // The splitter is under way: the next step begins once it has returned.
            until_.reset();
            wait_.stop();
            QMetaObject::invokeMethod(
                this, [this] { Next(); }, Qt::QueuedConnection);
        };
        wait_.start(step.timeoutMs);
        return;
    }
    wait_.start(step.waitMs);
}

bool SequenceRun::OnSide(QStringView channel) const
{
    return sequence_.side == QStringLiteral("serial")
        ? channel == TrafficChannel::kSerial
        : channel != TrafficChannel::kSerial && channel != TrafficChannel::kBroadcast;
}

void SequenceRun::Received(const TrafficBatch& batch)
{
    // Bytes that come while no step waits for a frame are dropped, not kept for a later one. When
    // until_ is set here, frames_ is set too, which the calls below rely on.
    if (!running_ || !until_ || batch.direction != TrafficDirection::Received || !OnSide(batch.channel))
        return;
    // A datagram is a whole frame, so it goes to the match without waiting for a delimiter or gap.
    if (batch.channel == TrafficChannel::kUdp)
        frames_->OnFrame(batch.bytes);
    else
        frames_->Feed(batch.bytes);
}

void SequenceRun::End(const QString& failure)
{
    // The state is cleared before the callback, so Running() is already false inside OnEnded.
    running_ = false;
    wait_.stop();
    until_.reset();
    frames_.reset();
    if (OnEnded)
        OnEnded(failure);
}
