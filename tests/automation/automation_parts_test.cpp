// The parts of a reply rule: what a frame must match and what the reply
// becomes, each from the text a person writes into automation.json.
#include <QJsonObject>
#include <QTime>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "automation/frame_match.h"
#include "automation/reply_template.h"

namespace {

using Groups = std::optional<std::vector<QByteArray>>;

// A pattern that fails to parse and a frame that misses both return nullopt; the EXPECT_TRUE tells
// them apart, so a case that expects a miss cannot pass on a broken pattern.
Groups Matched(const QJsonObject& json, const QByteArray& frame, const QByteArray& delimiter = {})
{
    QString error;
    const std::optional<FrameMatch> match = FrameMatch::FromJson(json, &error);
    EXPECT_TRUE(match) << error.toStdString();
    return match ? match->Match(frame, delimiter) : std::nullopt;
}

QJsonObject Json(const char* kind, const QString& value) { return {{QLatin1String(kind), value}}; }

} // namespace

TEST(AutomationMatch, EachKindMatchesTheFramesItShouldWithItsGroups)
{
    const QByteArray gb = QByteArray::fromHex("c4e3bac3"); // 你好 in GB2312
    const struct {
        const char* what;
        QJsonObject match;
        QByteArray frame;
        // The bytes that ended the frame, still at its end, or empty. A pattern may leave them out
        // or spell them: on `OK\r\n`, exact `OK` returns two bytes and exact `OK\r\n` returns all
        // four.
        QByteArray delimiter;
        // No value means a miss. Otherwise element 0 is the match and the captures follow in
        // order. For prefix, suffix and contains, element 0 is the whole frame less its delimiter;
        // for a regex it is only the part that matched, so `^AB|xy` on `1xy` gives `xy`.
        Groups groups;
    } cases[] = {
        {"exact", Json("exact", "AT"), "AT", {}, std::vector<QByteArray>{"AT"}},
        {"exact is not a prefix", Json("exact", "AT"), "ATZ", {}, std::nullopt},
        {"exact without the delimiter", Json("exact", "OK"), "OK\r\n", "\r\n", std::vector<QByteArray>{"OK"}},
        {"exact with the delimiter", Json("exact", "OK\r\n"), "OK\r\n", "\r\n", std::vector<QByteArray>{"OK\r\n"}},
        {"contains", Json("contains", "ERR"), "+CME ERROR: 10", {}, std::vector<QByteArray>{"+CME ERROR: 10"}},
        {"contains in Chinese",
         Json("contains", QStringLiteral("你好")),
         "<" + gb + ">",
         {},
         std::vector<QByteArray>{"<" + gb + ">"}},
        {"prefix", Json("prefix", "/P0220"), "/P022012>", {}, std::vector<QByteArray>{"/P022012>"}},
        {"prefix misses", Json("prefix", "/P0220"), "P0220", {}, std::nullopt},
        {"suffix before the delimiter", Json("suffix", ">"), "/P022012>\n", "\n", std::vector<QByteArray>{"/P022012>"}},
        {"contains in hex", Json("contains_hex", "0D 0A"), "a\r\nb", {}, std::vector<QByteArray>{"a\r\nb"}},
        {"prefix in hex",
         Json("prefix_hex", "01 03"),
         QByteArray::fromHex("0103ff"),
         {},
         std::vector<QByteArray>{QByteArray::fromHex("0103ff")}},
        {"regex groups", Json("regex", "^/P0220(\\d+)>$"), "/P0220768>", ">",
         std::vector<QByteArray>{"/P0220768>", "768"}},
        {"regex on the text before CR LF", Json("regex", "^OK$"), "OK\r\n", "\r\n", std::vector<QByteArray>{"OK"}},
        {"regex groups in Chinese come back in GB2312",
         Json("regex", QStringLiteral("(你.)")),
         "x" + gb,
         {},
         std::vector<QByteArray>{gb, gb}},
        {"regex misses", Json("regex", "^\\d+$"), "12a", {}, std::nullopt},
        {"an anchored regex's literal start", Json("regex", "^AB"), "xAB", {}, std::nullopt},
        {"an alternative anchors only itself", Json("regex", "^AB|xy"), "1xy", {}, std::vector<QByteArray>{"xy"}},
        {"an optional first letter", Json("regex", "^AB?C"), "AC", {}, std::vector<QByteArray>{"AC"}},
        {"hex pattern with wildcards and groups",
         Json("hex", "(?? ?\?) 00 00 00 06 01 03 (?? ?\?) 00 02"),
         QByteArray::fromHex("1a2b000000060103000a0002"),
         {},
         std::vector<QByteArray>{QByteArray::fromHex("1a2b000000060103000a0002"), QByteArray::fromHex("1a2b"),
                                 QByteArray::fromHex("000a")}},
        {"hex pattern of another length",
         Json("hex", "01 03 ?? ??"),
         QByteArray::fromHex("0103000000"),
         {},
         std::nullopt},
        {"hex pattern, a byte differs", Json("hex", "01 03 ?? ??"), QByteArray::fromHex("01040000"), {}, std::nullopt},
        {"hex pattern written together",
         Json("hex", "0103(???\?)"),
         QByteArray::fromHex("0103abcd"),
         {},
         std::vector<QByteArray>{QByteArray::fromHex("0103abcd"), QByteArray::fromHex("abcd")}},
    };
    // Comparing the optionals keeps a miss distinct from a match without captures, which still
    // holds one element.
    for (const auto& c : cases)
        EXPECT_EQ(Matched(c.match, c.frame, c.delimiter), c.groups) << c.what;
}

TEST(AutomationMatch, WhatDoesNotParseIsNamedForTheEditor)
{
    // Each entry breaks one rule of the format: bad syntax in a regex or hex pattern, an empty
    // text, no kind at all, or two kinds at once.
    const struct {
        QJsonObject match;
        // A fragment of the message, not all of it, so the wording around it may change without
        // failing the test.
        const char* error;
    } cases[] = {
        {Json("regex", "(unclosed"), "正则表达式有误"},
        {Json("hex", "01 0"), "不成对"},
        {Json("hex", "01 zz"), "不是一个字节或 ??"},
        {Json("hex", "(01 (02))"), "括号不能套用"},
        {Json("hex", "01)"), "多了一个"},
        {Json("hex", "(01"), "没有对应"},
        {Json("contains_hex", "0x1"), "不是有效的十六进制数"},
        {Json("exact", ""), "是空的"},
        {QJsonObject{}, "没有匹配条件"},
        {QJsonObject{{"exact", "a"}, {"contains", "b"}}, "只能有一种"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by the one before cannot satisfy the check.
        QString error;
        EXPECT_FALSE(FrameMatch::FromJson(c.match, &error)) << c.error;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(AutomationReply, GroupsFieldsAndChecksumsComeOutAsTheProtocolWantsThem)
{
    // Shaped as `FrameMatch::Match` returns them, with the whole match first, so `$0` and `$1` are
    // plain indexes.
    const std::vector<QByteArray> groups{"/P0220768>", "768"};
    // Element 0 is left empty because the reply that uses this takes only `$1`, the two
    // transaction bytes.
    const std::vector<QByteArray> modbusTcp{"", QByteArray::fromHex("1a2b")};
    // The checksums can be worked by hand. The digits 1 to 9 as ASCII add up to 477, or 0x1DD, so
    // sum8 keeps DD; lrc is its two's complement, 0x100 - 0xDD = 0x23; xor leaves 0x31. A later
    // field also covers an earlier one's output: `01 {sum8} 02 {sum8}` gives 01 01 02 04, the last
    // being 01 + 01 + 02.
    const struct {
        const char* what;
        QString reply;
        // Decides how the reply is read: as pairs of hex digits, or as text that goes out in
        // GB2312.
        bool hex;
        // How many captures the rule's pattern offers, not counting the whole match; Parse checks
        // each `$n` against it before any frame has come.
        int groupCount;
        std::vector<QByteArray> groups;
        QByteArray bytes;
    } cases[] = {
        {"text with a group", "OK $1\r\n", false, 1, groups, "OK 768\r\n"},
        {"the whole match, a dollar", "[$0] $$5", false, 1, groups, "[/P0220768>] $5"},
        {"text in GB2312", QStringLiteral("收到$1"), false, 1, groups, QByteArray::fromHex("cad5b5bd") + "768"},
        {"a Modbus RTU reply",
         "01 03 04 00 2A 00 2B {crc16-modbus}",
         true,
         0,
         {},
         QByteArray::fromHex("010304002a002b9be4")},
        {"a Modbus TCP reply with the request's transaction", "$1 00 00 00 07 01 03 04 00 2A 00 2B", true, 1, modbusTcp,
         QByteArray::fromHex("1a2b00000007010304002a002b")},
        {"CRC-16/CCITT, high byte first", "123456789{crc16-ccitt}", false, 0, {}, "123456789\x29\xB1"},
        {"CRC-32, low byte first", "123456789{crc32}", false, 0, {}, "123456789\x26\x39\xF4\xCB"},
        {"xor", "123456789{xor}", false, 0, {}, "123456789\x31"},
        {"sum8", "123456789{sum8}", false, 0, {}, "123456789\xDD"},
        {"lrc", "123456789{lrc}", false, 0, {}, "123456789\x23"},
        {"a checksum covers what came before it only",
         "01 {sum8} 02 {sum8}",
         true,
         0,
         {},
         QByteArray::fromHex("01010204")},
        {"a brace that is no field is text", "{x} {", false, 0, {}, "{x} {"},
        {"the counter", "#{counter}", false, 0, {}, "#7"},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<ReplyTemplate> reply = ReplyTemplate::Parse(c.reply, c.hex, c.groupCount, &error);
        // Stops here on a failed parse, since the next line dereferences the template.
        ASSERT_TRUE(reply) << c.what << ": " << error.toStdString();
        // The 7 is the counter handed in by the caller, which `#{counter}` prints as `#7`. Both
        // sides are compared as spaced hex so that a failure shows binary bytes legibly.
        EXPECT_EQ(reply->Bytes(c.groups, 7).toHex(' '), c.bytes.toHex(' ')) << c.what;
    }
}

TEST(AutomationReply, TheTimeIsTheTimeOfDayAndBadRepliesAreNamed)
{
    QString error;
    const QTime before = QTime::currentTime();
    const QByteArray now = ReplyTemplate::Parse(u"{time}", false, 0, &error)->Bytes({}, 1);
    const QTime shown = QTime::fromString(QString::fromLatin1(now), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << now.toStdString();
    // The reply drops the fraction of a second, so it can read as earlier than `before`: a start
    // at 10:00:00.900 may show 10:00:00. The absolute value allows for either direction.
    EXPECT_LE(std::abs(shown.secsTo(before)), 2);

    // With one group, `$2` is refused when the reply is parsed, not when a frame finally needs it.
    EXPECT_FALSE(ReplyTemplate::Parse(u"$2", false, 1, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("只有 1 个分组"))) << error.toStdString();
    EXPECT_FALSE(ReplyTemplate::Parse(u"01 0G", true, 0, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("十六进制应答有误"))) << error.toStdString();
}
