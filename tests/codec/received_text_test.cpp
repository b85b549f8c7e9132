// What a receive box shows of each batch: the hex form and the text form.
#include <gtest/gtest.h>

#include <vector>

#include "codec/hex_form.h"
#include "codec/received_text.h"

namespace {

TEST(CodecHexForm, TwoUpperCaseDigitsAndABlankPerByte)
{
    // The blank also follows the last byte, so batches shown one after another need no separator.
    // Arrays with a zero byte are given their length, as a plain literal would end there.
    const struct {
        QByteArray bytes;
        QString hex;
    } cases[] = {
        {QByteArray(), QString()},
        {QByteArray("\x41\x0D\x00\xFF", 4), "41 0D 00 FF "},
        {QByteArray("\x00\xFF\x0A", 3), "00 FF 0A "},
        {"\x01\x09\x10\x9A\xAB\xCD\xEF", "01 09 10 9A AB CD EF "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexForm(c.bytes), c.hex) << c.hex.toStdString();

    // Goes through all the byte values, three characters each, so 256 bytes make 768 characters
    // and byte i starts at 3 times i.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString hex = HexForm(all);
    ASSERT_EQ(hex.size(), 768);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(hex.mid(qsizetype{i} * 3, 3), QStringLiteral("%1 ").arg(i, 2, 16, QChar(u'0')).toUpper());
}

// Text is the default form, so a row needs to say true only for the batches shown in hex.
struct Batch {
    QByteArray bytes;
    bool hex = false;
};

// The output is compared joined and not batch by batch, so a row does not say which batch brought
// out a character.
struct BatchCase {
    const char* name;
    std::vector<Batch> batches;
    QString shown; // everything the batches bring out, in order
};

TEST(CodecReceivedText, ShowsBatchesInOrder)
{
    const QString bad(QChar::ReplacementCharacter);
    // A CR shows its line break at once, and an LF that follows is swallowed, even in a later
    // batch or after a zero byte. A hex batch ends that: CR, hex 41, LF gives two breaks. It also
    // ends a character left half read, whose lead byte shows as a replacement before the hex. Zero
    // bytes are dropped in text form even between the halves of a character, but show as 00 in
    // hex.
    const BatchCase cases[] = {
        {"two batches, text", {{"AB"}, {"CD"}}, "ABCD"},
        {"two batches, hex", {{"AB", true}, {"CD", true}}, "41 42 43 44 "},
        {"text then hex, nothing between", {{"AB"}, {"CD", true}}, "AB43 44 "},
        {"hex then text", {{"AB", true}, {"CD"}}, "41 42 CD"},
        {"empty batch", {{"AB"}, {""}, {"", true}}, "AB"},
        {"zero byte dropped, the rest shown", {{QByteArray("A\0B", 3)}}, "AB"},
        {"batch starting with a zero byte", {{QByteArray("\0AB", 3)}}, "AB"},
        {"zero byte alone", {{QByteArray(1, '\0')}, {"A"}}, "A"},
        {"zero bytes only", {{QByteArray(5, '\0')}}, ""},
        {"zero byte in hex form", {{QByteArray("A\0B", 3), true}}, "41 00 42 "},
        {"zero byte inside a character", {{QByteArray("\xD6\0\xD0", 3)}}, QStringLiteral("中")},
        {"CR LF is one line break", {{"a\r\nb"}}, "a\nb"},
        {"CR LF split between batches", {{"a\r"}, {"\nb"}}, "a\nb"},
        {"CR, zero byte, LF", {{"a\r"}, {QByteArray(1, '\0')}, {"\nb"}}, "a\nb"},
        {"two line breaks", {{"\r\n\r\n"}}, "\n\n"},
        {"CR then LF twice", {{"\r"}, {"\n"}, {"\n"}}, "\n\n"},
        {"lone CR and lone LF", {{"a\rb\nc"}}, "a\nb\nc"},
        {"CR LF in hex form", {{"\r\n", true}}, "0D 0A "},
        {"hex between CR and LF", {{"\r"}, {"A", true}, {"\n"}}, "\n41 \n"},
        {"Chinese", {{"\xB3\xB5\xCE\xBB"}}, QStringLiteral("车位")},
        {"character split between batches", {{"A\xB3"}, {"\xB5" "B"}}, QStringLiteral("A车B")},
        {"split character, byte by byte", {{"\xB3"}, {"\xB5"}, {"\xCE"}, {"\xBB"}}, QStringLiteral("车位")},
        {"split character cut by hex", {{"A\xB3"}, {"\xB5", true}}, "A" + bad + "B5 "},
        {"broken pair before CR LF", {{"\xB3\r\n"}}, bad + "\n"},
        {"truncated sequence then ASCII", {{"\xB3"}, {"0y"}}, bad + "0y"},
        {"lead byte then a letter that can be its second byte", {{"\x81"}, {"@"}}, QStringLiteral("丂")},
        {"0x80 and 0xFF alone", {{"\x80"}, {"\xFF"}}, QStringLiteral("€") + QChar(0xF8F5)},
    };
    for (const auto& c : cases) {
        // One object takes all the batches of a row, because what is left open at the end of one
        // batch has to meet the next. Each row starts with a new one.
        ReceivedText received;
        QString shown;
        for (const auto& batch : c.batches)
            shown += batch.hex ? received.Hex(batch.bytes) : received.Text(batch.bytes);
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(CodecReceivedText, ResetForgetsWhatTheLastBatchLeftOpen)
{
    ReceivedText received;
    // Leaves two things open: a CR whose LF may follow, and the lead byte B3.
    EXPECT_EQ(received.Text("a\r\xB3"), "a\n");
    received.Reset();
    // Without the reset B3 would pair with CE and leave BB over; after it, CE BB is read as a
    // character of its own.
    EXPECT_EQ(received.Text("\xCE\xBB"), QStringLiteral("位"));
    EXPECT_EQ(received.Text("\n"), "\n");
}

TEST(CodecReceivedText, EveryByteOfARandomStreamShows)
{
    // Whatever the bytes and wherever the batches split them, the text is
    // the same as for the whole stream at once.
    QByteArray stream(qsizetype{64} * 1024, '\0');
    // The seed is fixed, so the stream is the same in every run and a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits, and each byte is taken from the middle of the value.
    quint32 seed = 12345;
    for (auto& byte : stream) {
        seed = seed * 1103515245 + 12345;
        byte = char(seed >> 16);
    }
    ReceivedText whole;
    const QString expected = whole.Text(stream);
    // Batches of one byte cut every pair, and the odd size 3 moves the cuts along between odd and
    // even places, so characters and CR LF pairs are split in different ways.
    for (const qsizetype size : {1, 2, 3, 64, 2048}) {
        ReceivedText received;
        QString shown;
        // The last batch may be short: 65536 bytes in threes leave a single byte over, which qMin
        // allows for.
        for (qsizetype at = 0; at < stream.size(); at += size)
            shown += received.Text(QByteArrayView(stream).sliced(at, qMin(size, stream.size() - at)));
        EXPECT_EQ(shown, expected) << "batches of " << size;
    }
    // Zero bytes in the stream are to be dropped, not passed on as null characters in the text.
    EXPECT_FALSE(expected.contains(QChar(0)));
}

} // namespace
