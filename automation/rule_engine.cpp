/*
 * Answers received traffic by rule. SetRules compiles the rules and groups those that can answer
 * by how they want frames cut. Take, called by the tap, passes each received batch to a splitter
 * per framing, channel and peer, or straight to Answer for a datagram. Answer finds the first rule
 * that matches, builds its reply and sends it now or after a delay through Reply. Rules, framings
 * and splitters refer to each other by index, so they are replaced together.
 */
#include "automation/rule_engine.h"

#include "session/frame_splitter.h"
#include "session/network_session.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"

RuleEngine::RuleEngine(TrafficTap& tap, QObject* parent)
    : QObject(parent), tap_(tap), listener_(tap.Listen([this](const TrafficBatch& batch) { Take(batch); }))
{
    clock_.start();
}

// The tap's listener captures this, so it has to be taken off before the engine is gone.
RuleEngine::~RuleEngine() { tap_.Forget(listener_); }

// Stops at the first error. The reply is parsed last because its $n are checked against the
// match's group count.
void RuleEngine::Compile(Compiled& rule)
{
    const ReplyRule& source = rule.source;
    static const QStringList channels{QStringLiteral("any"), QStringLiteral("serial"), QStringLiteral("tcp-client"),
                                      QStringLiteral("tcp-server"), QStringLiteral("udp")};
    if (!channels.contains(source.channel)) {
        rule.error = QStringLiteral("通道“%1”不是 %2 之一").arg(source.channel, channels.join(QStringLiteral("、")));
        return;
    }
    rule.match = FrameMatch::FromJson(source.match, &rule.error);
    if (!rule.match)
        return;
    rule.reply = ReplyTemplate::Parse(source.reply, source.replyHex, rule.match->GroupCount(), &rule.error);
}

QString RuleEngine::RuleError(const ReplyRule& rule)
{
    Compiled compiled{rule, {}, {}, {}, Channel::Any, 0, false, {}, 0};
    Compile(compiled);
    return compiled.error;
}

void RuleEngine::SetRules(const std::vector<ReplyRule>& rules)
{
    // Splitter keys hold indexes into framings_, and framings hold indexes into rules_, so none of
    // the three may outlive the others.
    rules_.clear();
    framings_.clear();
    splitters_.clear();
    for (const ReplyRule& source : rules) {
        // Rules that are off or do not parse keep their place too, so an index means the same here
        // as in the caller's list.
        Compiled& rule = rules_.emplace_back(Compiled{source, {}, {}, {}, ChannelOf(source.channel), 0, false, {}, 0});
        Compile(rule);
        if (!rule.error.isEmpty() || !source.on)
            continue;
        // Rules with an equal frame share one Framing, so a sender's bytes are split once for all
        // of them.
        const auto framing =
            std::find_if(framings_.begin(), framings_.end(), [&](const Framing& f) { return f.frame == source.frame; });
        Framing& into = framing == framings_.end() ? framings_.emplace_back(Framing{source.frame, {}, {}}) : *framing;
        const std::size_t index = rules_.size() - 1;
        into.rules.push_back(index);
        // A rule with no fixed first byte goes into all 256 lists. If rule 0 needs 0x01 and rule 1
        // has none, list 0x01 holds 0 and 1, the others only 1. Indexes are added in rising order,
        // which keeps the earlier rule first.
        if (const std::optional<char> first = rule.match->FirstByte())
            into.byFirstByte[static_cast<unsigned char>(*first)].push_back(index);
        else
            for (std::vector<std::size_t>& list : into.byFirstByte)
                list.push_back(index);
    }
    if (OnRulesSet)
        OnRulesSet();
}

void RuleEngine::Resume(int index)
{
    Compiled& rule = rules_[std::size_t(index)];
    rule.paused = false;
    // Runaway fills an empty ring afresh; the hit count stays as it is.
    rule.recent.clear();
    rule.next = 0;
}

bool RuleEngine::Answers(QStringView channel) const
{
    const Channel from = ChannelOf(channel);
    return std::any_of(framings_.begin(), framings_.end(), [&](const Framing& framing) {
        return std::any_of(framing.rules.begin(), framing.rules.end(),
                           [&](std::size_t i) { return Applies(rules_[i], from); });
    });
}

RuleEngine::Channel RuleEngine::ChannelOf(QStringView name)
{
    if (name == u"any")
        return Channel::Any;
    if (name == TrafficChannel::kSerial)
        return Channel::Serial;
    if (name == TrafficChannel::kClient)
        return Channel::Client;
    if (name == TrafficChannel::kServer)
        return Channel::Server;
    if (name == TrafficChannel::kUdp)
        return Channel::Udp;
    return Channel::Other;
}

bool RuleEngine::Applies(const Compiled& rule, Channel channel)
{
    return !rule.paused && (rule.channel == Channel::Any || rule.channel == channel);
}

void RuleEngine::Take(const TrafficBatch& batch)
{
    if (batch.direction != TrafficDirection::Received || framings_.empty())
        return;
    const QString peer = batch.peer.toString();
    const Channel channel = ChannelOf(batch.channel);
    for (std::size_t f = 0; f < framings_.size(); ++f) {
        const std::vector<std::size_t>& ruleIndexes = framings_[f].rules;
        if (std::none_of(ruleIndexes.begin(), ruleIndexes.end(),
                         [&](std::size_t i) { return Applies(rules_[i], channel); }))
            continue;
        if (batch.channel == TrafficChannel::kUdp) { // a datagram is a frame
            Answer(f, batch.channel, channel, peer, batch.bytes);
            continue;
        }
        // The peer is part of the key, so that pieces of two senders' frames never join into one.
        const SplitterKey key{f, batch.channel.toString(), peer};
        // Tells OnFrame that the frame comes from this Feed, after which DropIfEmpty runs here and
        // no queued drop is needed.
        feeding_ = true;
        SplitterFor(key).Feed(batch.bytes);
        feeding_ = false;
        DropIfEmpty(key);
    }
}

FrameSplitter& RuleEngine::SplitterFor(const SplitterKey& key)
{
    std::unique_ptr<FrameSplitter>& splitter = splitters_[key];
    if (splitter)
        return *splitter;
    splitter = std::make_unique<FrameSplitter>();
    const auto& [f, channel, peer] = key;
    const FrameSpec& frame = framings_[f].frame;
    splitter->SetDelimiter(frame.delimiter);
    // A gap of 0 takes the default: 20 ms on serial, 5 ms elsewhere.
    splitter->SetGapMs(frame.gapMs > 0                          ? frame.gapMs
                           : channel == TrafficChannel::kSerial ? kSerialGapMs
                                                                : kNetworkGapMs);
    splitter->OnFrame = [this, key, from = ChannelOf(channel)](QByteArrayView bytes) {
        Answer(std::get<0>(key), std::get<1>(key), from, std::get<2>(key), bytes);
        // A frame the gap ended: the splitter goes once it has returned.
        if (!feeding_)
            QMetaObject::invokeMethod(
                this, [this, key] { DropIfEmpty(key); }, Qt::QueuedConnection);
    };
    return *splitter;
}

// Splitters live while a frame is under way, so that senders that come and
// go leave nothing behind.
void RuleEngine::DropIfEmpty(const SplitterKey& key)
{
    // A queued call can come late: the splitter may be gone, or may hold bytes of a new frame and
    // must then stay.
    const auto it = splitters_.find(key);
    if (it != splitters_.end() && !it->second->Pending())
        splitters_.erase(it);
}

void RuleEngine::Answer(std::size_t framing, QStringView channel, Channel from, const QString& peer,
                        QByteArrayView frame)
{
    if (frame.isEmpty())
        return;
    const FrameView view(frame, framings_[framing].frame.delimiter);
    // The first byte narrows the rules to try, and the first match ends the search. A paused rule
    // is passed over, so a later one may answer in its place.
    for (const std::size_t index : framings_[framing].byFirstByte[static_cast<unsigned char>(frame.front())]) {
        Compiled& rule = rules_[index];
        if (!Applies(rule, from))
            continue;
        const std::optional<std::vector<QByteArray>> groups = rule.match->Match(view);
        if (!groups)
            continue;
        // Counted before the reply is built, since {counter} takes this reply in.
        ++rule.hits;
        QByteArray reply = rule.reply->Bytes(*groups, rule.hits);
        // Added behind the finished template, so no checksum field covers it.
        if (LineEnding)
            reply += LineEnding(channel);
        if (OnHit)
            OnHit(int(index));
        const QString channelName = channel.toString();
        // With this as the timer's context, a delayed reply is dropped if the engine is destroyed
        // first.
        if (rule.source.delayMs > 0)
            QTimer::singleShot(rule.source.delayMs, this,
                               [this, index, channelName, peer, reply] { Send(index, channelName, peer, reply); });
        else
            Send(index, channelName, peer, reply);
        // Checked after the reply is sent or scheduled, so the one that reaches the limit still
        // goes out.
        if (Runaway(rule)) {
            rule.paused = true;
            if (OnPaused)
                OnPaused(int(index),
                         QStringLiteral("自动应答规则“%1”一秒内应答了 %2 次，像是与对端互相应答，已暂停")
                             .arg(rule.source.name)
                             .arg(kRunawayReplies));
        }
        return;
    }
}

void RuleEngine::Send(std::size_t index, const QString& channel, const QString& peer, const QByteArray& bytes)
{
    // A rule with nothing to send has still counted its hit and kept later rules from answering.
    if (!Reply || bytes.isEmpty())
        return;
    const Result sent = Reply(channel, peer, bytes);
    if (!sent.Ok() && OnReplyFailed && index < rules_.size())
        OnReplyFailed(int(index),
                      QStringLiteral("自动应答“%1”未能发往 %2：%3").arg(rules_[index].source.name, peer, sent.text));
}

bool RuleEngine::Runaway(Compiled& rule)
{
    // Filled on the first reply; -1 marks a slot not yet used, so fewer than 1000 replies never
    // count as a runaway.
    if (rule.recent.empty())
        rule.recent.assign(kRunawayReplies, -1);
    const qint64 now = clock_.elapsed();
    rule.recent[rule.next] = now;
    rule.next = (rule.next + 1) % rule.recent.size();
    // After the step forward, next points at the oldest time. On the 1000th reply slot 999 is
    // written and next wraps to 0, the first reply: times 5000 and 5999 are 999 ms apart and pause
    // the rule, 5000 and 6000 do not.
    const qint64 oldest = rule.recent[rule.next]; // the reply kRunawayReplies - 1 before this one
    return oldest >= 0 && now - oldest < 1000;
}

std::function<Result(QStringView, const QString&, const QByteArray&)> ReplyThroughSessions(SerialSession* serial,
                                                                                           NetworkSession* network)
{
    // The pointers are kept as they are, so a session given here must outlive the function
    // returned.
    return [serial, network](QStringView channel, const QString& peer, const QByteArray& bytes) -> Result {
        if (channel == TrafficChannel::kSerial)
            return serial ? serial->Send(bytes) : Result::Failed(QStringLiteral("没有串口"));
        return network ? network->SendBack(channel, peer, bytes) : Result::Failed(QStringLiteral("没有网络"));
    };
}
