#pragma once
// The reply rules at work (自动应答): every batch a session receives is cut
// into frames as each rule wants them, per channel and sender; the first rule
// in the list whose match a frame meets answers it, after its delay, back to
// the sender, through the session's one way to send, so that the reply is
// counted, logged and shown like any send.
//
// A rule that answers 1000 times within a second is feeding a loop (two ends
// answering each other): it is paused, and OnPaused says so.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "automation/automation_lists.h"
#include "automation/frame_match.h"
#include "automation/reply_template.h"
#include "base/result.h"

class FrameSplitter;
class TrafficTap;
struct TrafficBatch;

class RuleEngine : public QObject {
public:
    static constexpr int kRunawayReplies = 1000; // within a second
    static constexpr int kSerialGapMs = 20;      // the idle gap that ends a frame by default
    static constexpr int kNetworkGapMs = 5;

    explicit RuleEngine(TrafficTap& tap, QObject* parent = nullptr);
    ~RuleEngine() override;

    // The rules from now on, in the order they are tried; hit counts start
    // again at 0. A rule whose match or reply does not parse never answers.
    void SetRules(const std::vector<ReplyRule>& rules);
    // Whether a rule that is on answers what `channel` receives.
    bool Answers(QStringView channel) const;
    // Why a rule cannot answer, for the editor: empty when it can.
    QString Error(int index) const { return rules_[std::size_t(index)].error; }
    quint64 Hits(int index) const { return rules_[std::size_t(index)].hits; }
    bool Paused(int index) const { return rules_[std::size_t(index)].paused; }
    // A paused rule answers again, its count of replies within a second from 0.
    void Resume(int index);

    // Sends a reply back to the sender of a frame; the sessions' way unless
    // set otherwise (see ReplyThroughSessions).
    std::function<Result(QStringView channel, const QString& peer, const QByteArray& bytes)> Reply;
    // What follows each reply on a channel: the side's line ending.
    std::function<QByteArray(QStringView channel)> LineEnding;

    // The rules were set: whether one answers a channel may have changed.
    std::function<void()> OnRulesSet;
    std::function<void(int index)> OnHit;
    std::function<void(int index, const QString& text)> OnPaused;
    std::function<void(int index, const QString& text)> OnReplyFailed;

    // The error a rule's parts give, without an engine, for the editor.
    static QString RuleError(const ReplyRule& rule);

private:
    enum class Channel { Any, Serial, Client, Server, Udp, Other };
    static Channel ChannelOf(QStringView name);
    struct Compiled {
        ReplyRule source;
        std::optional<FrameMatch> match;
        std::optional<ReplyTemplate> reply;
        QString error;
        Channel channel = Channel::Any;
        quint64 hits = 0;
        bool paused = false;
        std::vector<qint64> recent; // the last replies' times, a ring
        std::size_t next = 0;
    };
    struct Framing {
        FrameSpec frame;
        std::vector<std::size_t> rules; // in list order
        // The rules a frame's first byte may match, each list in list order.
        std::array<std::vector<std::size_t>, 256> byFirstByte;
    };
    using SplitterKey = std::tuple<std::size_t, QString, QString>; // framing, channel, peer

    static void Compile(Compiled& rule);
    void Take(const TrafficBatch& batch);
    static bool Applies(const Compiled& rule, Channel channel);
    void Answer(std::size_t framing, QStringView channel, Channel from, const QString& peer, QByteArrayView frame);
    void Send(std::size_t index, const QString& channel, const QString& peer, const QByteArray& bytes);
    bool Runaway(Compiled& rule);
    FrameSplitter& SplitterFor(const SplitterKey& key);
    void DropIfEmpty(const SplitterKey& key);

    std::vector<Compiled> rules_;
    std::vector<Framing> framings_;
    std::map<SplitterKey, std::unique_ptr<FrameSplitter>> splitters_;
    bool feeding_ = false; // a splitter is being fed: what it hands on is not the gap's
    QElapsedTimer clock_;
    TrafficTap& tap_;
    std::size_t listener_;
};

// Replies back through the sessions: the serial port, or the network
// connection or UDP source they came from. Either session may be absent.
class SerialSession;
class NetworkSession;
std::function<Result(QStringView, const QString&, const QByteArray&)> ReplyThroughSessions(SerialSession* serial,
                                                                                           NetworkSession* network);
