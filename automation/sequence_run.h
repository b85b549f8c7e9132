#pragma once
// One run of a sequence (序列): its steps in order — send a saved command,
// wait a while, or wait until a frame received on the sequence's side matches,
// at most a time — once, N times, or until stopped. OnStep shows the step
// under way; OnEnded says how the run ended: empty when every step was done,
// else why it stopped (a wait that timed out, a command that is missing or
// could not go out, the operator). Delete a run later (deleteLater), not
// from its OnEnded.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "automation/automation_lists.h"
#include "automation/frame_match.h"
#include "base/result.h"

class FrameSplitter;
class TrafficTap;
struct TrafficBatch;

class SequenceRun : public QObject {
public:
    SequenceRun(TrafficTap& tap, Sequence sequence, std::vector<SavedCommand> commands, QObject* parent = nullptr);
    ~SequenceRun() override;

    // Runs `rounds` times; 0: until stopped.
    void Start(int rounds);
    void Stop();
    bool Running() const { return running_; }

    // Sends a saved command through the sequence's side.
    std::function<Result(const SavedCommand& command)> Send;
    // The round (from 1) and the step (from 1) under way, and what it does.
    std::function<void(int round, int step, const QString& what)> OnStep;
    std::function<void(const QString& failure)> OnEnded;

    // What a step does, in words.
    static QString Describe(const SequenceStep& step);

private:
    void Next();
    void Begin(const SequenceStep& step);
    void Received(const TrafficBatch& batch);
    void End(const QString& failure);
    bool OnSide(QStringView channel) const;

    TrafficTap& tap_;
    std::size_t listener_;
    Sequence sequence_;
    std::vector<SavedCommand> commands_;
    int rounds_ = 1;
    int round_ = 0;
    std::size_t step_ = 0;
    bool running_ = false;
    QTimer wait_;
    std::optional<FrameMatch> until_; // while a step waits for a frame
    std::unique_ptr<FrameSplitter> frames_;
};
