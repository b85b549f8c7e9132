#pragma once
// The lists the operator keeps: reply rules, saved commands and sequences, as
// automation.json holds them (see automation_file.h). Keys this program does
// not know are kept in `extra` and written back as they were.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

#include "codec/line_ending.h"

// How a byte stream is cut into frames: at a delimiter, which the frame keeps,
// or without one after an idle gap; 0 is the channel's default gap. A UDP
// datagram is always one frame.
struct FrameSpec {
    QByteArray delimiter;
    int gapMs = 0;
    bool operator==(const FrameSpec&) const = default;
};

struct ReplyRule {
    QString name;
    QString channel = QStringLiteral("any"); // serial, tcp-client, tcp-server, udp or any
    bool on = true;
    QJsonObject match; // one key of FrameMatch::Kinds()
    FrameSpec frame;
    QString reply;
    bool replyHex = false;
    int delayMs = 0; // 0 to 60 000
    QJsonObject extra;
    bool operator==(const ReplyRule&) const = default;
};

struct SavedCommand {
    QString name;
    QString side = QStringLiteral("serial"); // serial or network
    QString text;
    bool hex = false;
    bool escapes = false;
    QString checksum; // a checksum's name, or empty
    LineEnding lineEnding = LineEnding::None;
    QJsonObject extra;
    bool operator==(const SavedCommand&) const = default;
};

struct SequenceStep {
    QString command;   // sends the saved command of that name, or
    int waitMs = 0;    // waits this long, or
    QJsonObject until; // waits for a frame that matches, at most timeoutMs
    int timeoutMs = 0;
    FrameSpec frame;
    QJsonObject extra;
    bool operator==(const SequenceStep&) const = default;
};

struct Sequence {
    QString name;
    QString side = QStringLiteral("serial");
    std::vector<SequenceStep> steps;
    QJsonObject extra;
    bool operator==(const Sequence&) const = default;
};

struct AutomationLists {
    std::vector<ReplyRule> rules;
    std::vector<SavedCommand> commands;
    std::vector<Sequence> sequences;
    QJsonObject extra;
    bool operator==(const AutomationLists&) const = default;
};

// The longest a rule may wait before it answers.
inline constexpr int kLongestReplyDelayMs = 60'000;
