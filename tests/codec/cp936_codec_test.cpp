// Code page 936: the send text's bytes, and decoding a stream that arrives in pieces.
#include <gtest/gtest.h>

#include <vector>

#include "codec/cp936_codec.h"

namespace {

// Holds a text and the exact bytes it must become, with a name that tells the rows apart in a
// failure.
struct EncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(CodecCp936, EncodesTheSendText)
{
    // A character without a code becomes one '?', never nothing, so the loss is visible. The emoji
    // is two UTF-16 units in the string and still gives a single '?'. Its literal is split before
    // the b because a hex escape would otherwise take that letter as a further digit.
    const EncodeCase cases[] = {
        {"empty", QString(), QByteArray()},
        {"one ASCII byte", QStringLiteral("A"), "A"},
        {"Chinese", QStringLiteral("中文"), "\xD6\xD0\xCE\xC4"},
        {"GBK beyond GB2312", QStringLiteral("镕"), "\xE9\x46"},
        {"line breaks as CR LF", QStringLiteral("a\nb\n"), "a\r\nb\r\n"},
        {"empty lines", QStringLiteral("\n\n"), "\r\n\r\n"},
        {"euro sign", QStringLiteral("€"), "\x80"},
        {"hex digits stay text", QStringLiteral("41 42"), "41 42"},
        {"Hangul has no code", QStringLiteral("x한y"), "x?y"},
        {"outside the BMP: one '?' per character", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), "a?b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeCp936(c.text), c.bytes) << c.name;
}

TEST(CodecCp936, EncodesALongTextWhole)
{
    // Each round adds five bytes: two for the Chinese character, one for the letter and two for
    // the line break as CR LF. So 20000 rounds give 100000 bytes.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("中a\n");
    const QByteArray bytes = EncodeCp936(text);
    ASSERT_EQ(bytes.size(), 100000);
    EXPECT_TRUE(bytes.startsWith("\xD6\xD0" "a\r\n\xD6\xD0"));
    EXPECT_TRUE(bytes.endsWith("\xD6\xD0" "a\r\n"));
}

// The two lists run side by side and need the same length: shown[i] is what comes out when
// pieces[i] goes in, and is empty where a lead byte is still waiting.
struct DecodeCase {
    const char* name;
    std::vector<QByteArray> pieces;
    std::vector<QString> shown; // what each piece brings out
};

TEST(CodecCp936, DecodesAStreamInPieces)
{
    const QString bad(QChar::ReplacementCharacter);
    // When the byte after a lead cannot complete it, only the lead turns into the replacement
    // character and the second byte is read afresh. So B0 0D 0A keeps its line break, and 81 30 81
    // 30 gives a replacement and a 0 twice. In B0 B0 B0 the first two bytes pair up and the third
    // stays waiting, so it does not show.
    const DecodeCase cases[] = {
        {"ASCII", {"AB", "C"}, {"AB", "C"}},
        {"whole character", {"\xB0\xA1"}, {QStringLiteral("啊")}},
        {"character split between pieces", {"A\xB0", "\xA1" "B"}, {"A", QStringLiteral("啊B")}},
        {"lead byte alone in a piece", {"\xD6", "\xD0", "\xCE", "\xC4"}, {"", QStringLiteral("中"), "", QStringLiteral("文")}},
        {"empty piece keeps the lead waiting", {"\xD6", "", "\xD0"}, {"", "", QStringLiteral("中")}},
        {"trail byte that is also a lead byte", {"\xB0\xB0\xB0"}, {QStringLiteral("鞍")}},
        {"0x80 alone is the euro sign", {"\x80"}, {QStringLiteral("€")}},
        {"0xFF alone", {"\xFF"}, {QString(QChar(0xF8F5))}},
        {"broken pair keeps its CR LF", {"\xB0\r\n"}, {bad + "\r\n"}},
        {"broken pair split", {"\xB0", "\r\n"}, {"", bad + "\r\n"}},
        {"broken pair keeps ASCII", {"\xB0\x7F" "C"}, {bad + "\x7F" "C"}},
        {"lead before 0xFF", {"\xB0\xFF"}, {bad + QChar(0xF8F5)}},
        {"four-byte GB18030 is not GBK", {"\x81\x30\x81\x30"}, {bad + "0" + bad + "0"}},
        {"user-defined area", {"\xA1\x40"}, {QString(QChar(0xE4C6))}},
    };
    for (const auto& c : cases) {
        Cp936StreamDecoder decoder;
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(decoder.Decode(c.pieces[i]), c.shown[i]) << c.name << ", piece " << i;
    }
}

TEST(CodecCp936, FinishShowsAWaitingLeadAndResetForgetsIt)
{
    Cp936StreamDecoder decoder;
    EXPECT_EQ(decoder.Decode("A\xB0"), "A");
    // The waiting B0 comes out once as a replacement character; the second Finish has nothing left
    // to show. A1 then starts a new character and does not pair with B0.
    EXPECT_EQ(decoder.Finish(), QString(QChar::ReplacementCharacter));
    EXPECT_EQ(decoder.Finish(), QString());
    EXPECT_EQ(decoder.Decode("\xA1"), QString()); // a lead byte of its own now

    decoder.Reset();
    EXPECT_EQ(decoder.Decode("\xB0"), QString());
    // Without this the waiting B0 would take D6 as its second byte, and the character would be
    // lost.
    decoder.Reset();
    EXPECT_EQ(decoder.Decode("\xD6\xD0"), QStringLiteral("中"));
}

TEST(CodecCp936, DecodesWhatItEncodes)
{
    const QString text = QStringLiteral("车位信息 Parking 0123 €\n第二行");
    Cp936StreamDecoder decoder;
    QString shown;
    // One byte at a time splits each two-byte character between calls, so the decoder has to carry
    // every lead byte over.
    for (const char byte : EncodeCp936(text))
        shown += decoder.Decode(QByteArrayView(&byte, 1));
    // The text does not come back quite as it was: encoding writes the line break as CR LF, and
    // decoding leaves both in place.
    EXPECT_EQ(shown, QString(text).replace(u'\n', QStringLiteral("\r\n")));
}

} // namespace
