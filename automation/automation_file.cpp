/*
 * Turns automation.json into the operator's lists and back, and loads and saves it on disk.
 * Reading goes down from the root through the lists to their elements, and the readers share one
 * error string: they may carry on after damage, but a text left in it makes AutomationFromJson
 * hand back empty lists, so a file counts whole or not at all. Writing goes the other way and
 * starts the root and each rule, command, sequence and step from its `extra`, laying the known
 * keys over it. LoadAutomation tries to rename a file it cannot use, so that a later save does not
 * replace it.
 */
#include "automation/automation_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>

#include "codec/hex_text.h"

namespace {

// `json` without the keys this program reads, which stay in `extra`.
QJsonObject Rest(QJsonObject json, std::initializer_list<const char*> known)
{
    // `json` came by value, so the caller's object keeps its keys; a key that is not there is
    // simply passed over.
    for (const char* key : known)
        json.remove(QLatin1String(key));
    return json;
}

// A delimiter written as text or in hex, or a gap; an unreadable hex
// delimiter is damage.
FrameSpec FrameFromJson(const QJsonObject& json, QString* error)
{
    FrameSpec frame;
    // toInt gives 0 for a missing key, a text or a fraction, and 0 means the channel's default
    // gap.
    frame.gapMs = json.value(QStringLiteral("gap_ms")).toInt();
    // When both keys are there, delimiter_hex wins and delimiter is not looked at.
    if (json.contains(QStringLiteral("delimiter_hex"))) {
        try {
            frame.delimiter = BytesFromHexText(json.value(QStringLiteral("delimiter_hex")).toString());
        } catch (const EConvertError& e) {
            *error = QStringLiteral("分帧的十六进制分隔符有误：%1").arg(QString::fromUtf8(e.what()));
        }
    } else {
        frame.delimiter = json.value(QStringLiteral("delimiter")).toString().toUtf8();
    }
    return frame;
}

QJsonObject FrameToJson(const FrameSpec& frame)
{
    QJsonObject json;
    // Only plain ASCII, CR, LF and tab go out as text, because they read back through toUtf8 as
    // the same bytes. One byte outside that set sends the whole delimiter to hex: 0D 00 becomes
    // "0D 00", while 0D 0A stays text.
    const bool printable = std::all_of(frame.delimiter.begin(), frame.delimiter.end(), [](char c) {
        return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t';
    });
    if (!frame.delimiter.isEmpty() && printable)
        json[QStringLiteral("delimiter")] = QString::fromLatin1(frame.delimiter);
    else if (!frame.delimiter.isEmpty())
        json[QStringLiteral("delimiter_hex")] = QString::fromLatin1(frame.delimiter.toHex(' ').toUpper());
    // The default gap is left out, so a FrameSpec with nothing set gives an empty object and the
    // callers then write no "frame" key.
    if (frame.gapMs > 0)
        json[QStringLiteral("gap_ms")] = frame.gapMs;
    return json;
}

ReplyRule RuleFromJson(const QJsonObject& json, QString* error)
{
    ReplyRule rule;
    rule.name = json.value(QStringLiteral("name")).toString();
    // The default stands in both for a missing key and for a value of another type, so neither
    // counts as damage.
    rule.channel = json.value(QStringLiteral("channel")).toString(QStringLiteral("any"));
    rule.on = json.value(QStringLiteral("on")).toBool(true);
    rule.match = json.value(QStringLiteral("match")).toObject();
    rule.frame = FrameFromJson(json.value(QStringLiteral("frame")).toObject(), error);
    const QJsonObject reply = json.value(QStringLiteral("reply")).toObject();
    // The presence of "hex" decides the form, even beside a "text"; a rule without a reply becomes
    // an empty text reply.
    rule.replyHex = reply.contains(QStringLiteral("hex"));
    rule.reply = reply.value(rule.replyHex ? QStringLiteral("hex") : QStringLiteral("text")).toString();
    // A delay out of range is pulled in rather than refused: 90000 becomes 60000 and -5 becomes 0.
    rule.delayMs = std::clamp(json.value(QStringLiteral("delay_ms")).toInt(), 0, kLongestReplyDelayMs);
    // This list has to name the keys read above. A "frame" left in `extra`, for example, would
    // come back on saving after the operator had cleared it, since RuleToJson writes that key only
    // when there is something to write.
    rule.extra = Rest(json, {"name", "channel", "on", "match", "frame", "reply", "delay_ms"});
    return rule;
}

QJsonObject RuleToJson(const ReplyRule& rule)
{
    // `extra` goes first so that the known keys, set after it, win over one of the same name.
    QJsonObject json = rule.extra;
    json[QStringLiteral("name")] = rule.name;
    json[QStringLiteral("channel")] = rule.channel;
    json[QStringLiteral("on")] = rule.on;
    json[QStringLiteral("match")] = rule.match;
    if (const QJsonObject frame = FrameToJson(rule.frame); !frame.isEmpty())
        json[QStringLiteral("frame")] = frame;
    // Just one of the two keys is written, so RuleFromJson finds the same form again.
    json[QStringLiteral("reply")] =
        QJsonObject{{rule.replyHex ? QStringLiteral("hex") : QStringLiteral("text"), rule.reply}};
    json[QStringLiteral("delay_ms")] = rule.delayMs;
    return json;
}

SavedCommand CommandFromJson(const QJsonObject& json)
{
    SavedCommand command;
    command.name = json.value(QStringLiteral("name")).toString();
    command.side = json.value(QStringLiteral("side")).toString(QStringLiteral("serial"));
    command.hex = json.contains(QStringLiteral("hex"));
    command.text = json.value(command.hex ? QStringLiteral("hex") : QStringLiteral("text")).toString();
    command.escapes = json.value(QStringLiteral("escapes")).toBool();
    command.checksum = json.value(QStringLiteral("checksum")).toString();
    command.lineEnding = LineEndingFromKey(json.value(QStringLiteral("line_ending")).toString());
    // "escapes" and "checksum" matter most here: CommandToJson leaves them out when unset, so a
    // stale copy in `extra` would switch them on again.
    command.extra = Rest(json, {"name", "side", "text", "hex", "escapes", "checksum", "line_ending"});
    return command;
}

QJsonObject CommandToJson(const SavedCommand& command)
{
    QJsonObject json = command.extra;
    json[QStringLiteral("name")] = command.name;
    json[QStringLiteral("side")] = command.side;
    json[command.hex ? QStringLiteral("hex") : QStringLiteral("text")] = command.text;
    json[QStringLiteral("line_ending")] = LineEndingKey(command.lineEnding);
    if (command.escapes)
        json[QStringLiteral("escapes")] = true;
    if (!command.checksum.isEmpty())
        json[QStringLiteral("checksum")] = command.checksum;
    return json;
}

// Reads the fields of all the forms a step can take without choosing between them; a step that
// holds none of them is no damage and comes out as a wait of 0 ms.
SequenceStep StepFromJson(const QJsonObject& json, QString* error)
{
    SequenceStep step;
    step.command = json.value(QStringLiteral("command")).toString();
    step.waitMs = json.value(QStringLiteral("wait_ms")).toInt();
    step.until = json.value(QStringLiteral("until")).toObject();
    step.timeoutMs = json.value(QStringLiteral("timeout_ms")).toInt();
    step.frame = FrameFromJson(json.value(QStringLiteral("frame")).toObject(), error);
    step.extra = Rest(json, {"command", "wait_ms", "until", "timeout_ms", "frame"});
    return step;
}

QJsonObject StepToJson(const SequenceStep& step)
{
    QJsonObject json = step.extra;
    // The first form that is set is the one written: a command before an until, an until before a
    // wait. A step with both a command and a wait of 200 ms is written as the command alone.
    if (!step.command.isEmpty())
        json[QStringLiteral("command")] = step.command;
    else if (!step.until.isEmpty()) {
        json[QStringLiteral("until")] = step.until;
        json[QStringLiteral("timeout_ms")] = step.timeoutMs;
        if (const QJsonObject frame = FrameToJson(step.frame); !frame.isEmpty())
            json[QStringLiteral("frame")] = frame;
    } else
        json[QStringLiteral("wait_ms")] = step.waitMs;
    return json;
}

// Each element of the array that is an object, through `from`; anything else
// in the array is damage.
template <typename T, typename From>
std::vector<T> ListFromJson(const QJsonObject& root, const char* key, QString* error, From from)
{
    std::vector<T> list;
    const QJsonValue value = root.value(QLatin1String(key));
    // A missing key is an empty list, but a key that holds null or anything else that is not an
    // array is damage.
    if (!value.isUndefined() && !value.isArray()) {
        *error = QStringLiteral("“%1”应是一个列表").arg(QLatin1String(key));
        return list;
    }
    for (const auto& item : value.toArray()) {
        // Each earlier item has been pushed, so the list's size plus one is this item's place
        // counted from 1: with two read, the message names item 3.
        if (!item.isObject()) {
            *error = QStringLiteral("“%1”的第 %2 项不是一个对象").arg(QLatin1String(key)).arg(list.size() + 1);
            return list;
        }
        // `from` may set the error and still return an element; the loop goes on, and a later
        // error then replaces the earlier text.
        list.push_back(from(item.toObject()));
    }
    return list;
}

} // namespace

// `error` must point to a string that is empty on entry: it is not cleared here, and any text in
// it at the end discards the lists.
AutomationLists AutomationFromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
    // The parser counts bytes from 0, the message from 1, so an offset of 11 is reported as byte
    // 12.
    if (parse.error != QJsonParseError::NoError) {
        *error = QStringLiteral("第 %1 个字节：%2").arg(parse.offset + 1).arg(parse.errorString());
        return {};
    }
    if (!document.isObject()) {
        *error = QStringLiteral("最外层应是一个对象");
        return {};
    }
    const QJsonObject root = document.object();
    AutomationLists lists;
    lists.rules =
        ListFromJson<ReplyRule>(root, "rules", error, [error](const QJsonObject& o) { return RuleFromJson(o, error); });
    lists.commands = ListFromJson<SavedCommand>(root, "commands", error, CommandFromJson);
    lists.sequences = ListFromJson<Sequence>(root, "sequences", error, [error](const QJsonObject& o) {
        Sequence sequence;
        sequence.name = o.value(QStringLiteral("name")).toString();
        sequence.side = o.value(QStringLiteral("side")).toString(QStringLiteral("serial"));
        // The steps report into the same error string, so one bad step discards the whole file and
        // not just its sequence.
        sequence.steps = ListFromJson<SequenceStep>(o, "steps", error,
                                                    [error](const QJsonObject& s) { return StepFromJson(s, error); });
        sequence.extra = Rest(o, {"name", "side", "steps"});
        return sequence;
    });
    lists.extra = Rest(root, {"rules", "commands", "sequences"});
    if (!error->isEmpty())
        return {};
    return lists;
}

// The inverse of AutomationFromJson. The three lists are written even when empty, and the text is
// indented because people edit the file by hand.
QByteArray AutomationToJson(const AutomationLists& lists)
{
    QJsonObject root = lists.extra;
    QJsonArray rules, commands, sequences;
    for (const ReplyRule& rule : lists.rules)
        rules.append(RuleToJson(rule));
    for (const SavedCommand& command : lists.commands)
        commands.append(CommandToJson(command));
    for (const Sequence& sequence : lists.sequences) {
        QJsonObject json = sequence.extra;
        json[QStringLiteral("name")] = sequence.name;
        json[QStringLiteral("side")] = sequence.side;
        QJsonArray steps;
        for (const SequenceStep& step : sequence.steps)
            steps.append(StepToJson(step));
        json[QStringLiteral("steps")] = steps;
        sequences.append(json);
    }
    root[QStringLiteral("rules")] = rules;
    root[QStringLiteral("commands")] = commands;
    root[QStringLiteral("sequences")] = sequences;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString AutomationPath()
{
    // The generic location carries no application name of its own, so the folder is spelled out
    // here and does not change with the name set in Qt.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/tcpcom/automation.json");
}

LoadedAutomation LoadAutomation(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    QString error;
    AutomationLists lists;
    // A file that is there but cannot be opened takes the same way as a damaged one: it is renamed
    // and reported.
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        lists = AutomationFromJson(file.readAll(), &error);
    // Closed before the rename below, which some platforms refuse while a file is open.
    file.close();
    if (error.isEmpty())
        return {std::move(lists), QString()};

    // Looks for the first free name, .bad, then .bad.2, .bad.3 and so on, so files kept from
    // earlier damage stay as they are.
    QString kept = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".bad.%1").arg(n);
    QFile damaged(path);
    // Taken from `path` because a successful rename makes `damaged` carry the new name.
    const QString name = QFileInfo(path).fileName();
    if (!damaged.rename(kept))
        return {{},
                QStringLiteral("%1 已损坏（%2），无法改名为 %3：%4；自动应答与命令从空白开始")
                    .arg(name, error, QFileInfo(kept).fileName(), damaged.errorString())};
    // One arg call with all the texts fills the places in a single pass, so a "%1" inside the
    // error or a file name is not taken for a place.
    return {{},
            QStringLiteral("%1 已损坏（%2），已保留为 %3，自动应答与命令从空白开始")
                .arg(name, error, QFileInfo(kept).fileName())};
}

Result SaveAutomation(const QString& path, const AutomationLists& lists)
{
    // The result is not needed: if the folder could not be made, the open below fails and gives
    // the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result::Failed(QStringLiteral("%1 无法写入：%2").arg(path, file.errorString()));
    // QSaveFile writes to a temporary file and remembers a failed write, so commit reports it and
    // `path` is replaced only when everything was written.
    file.write(AutomationToJson(lists));
    if (!file.commit())
        return Result::Failed(QStringLiteral("%1 无法写入：%2").arg(path, file.errorString()));
    return {};
}
