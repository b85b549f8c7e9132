/*
 * Table-driven checks of SendFormBytes, which turns typed text and a SendForm into the bytes to
 * send. The rows pin the order of its steps: convert the text, append a checksum over the
 * converted bytes, append the chosen line ending. The second test covers conversion failures,
 * which leave as an EConvertError.
 */
#include <gtest/gtest.h>

#include "codec/send_form.h"
#include "codec/str_to_int.h"

namespace {

TEST(CodecSendForm, TheChecksumCoversTheConvertedBytesAndTheLineEndingComesLast)
{
    // Some checksums can be followed by hand. Sum8 of AT CR LF is 41+54+0D+0A = AC, so the escaped
    // ending counts and the chosen one does not. Xor of 01 and 03 is 02. For Lrc, 61 0D 0A 62 sum
    // to DA, negated to 26.
    const struct {
        const char* name;
        const char* text;
        SendForm form;
        // A literal ends at its first zero byte when it becomes a QByteArray, so a row with 00 in
        // it needs fromHex.
        QByteArray bytes;
    } cases[] = {
        {"text as it is", "AT\\r", {}, "AT\\r"},
        {"a typed line break", "a\nb", {}, "a\r\nb"},
        {"Chinese text", "车位", {}, "\xB3\xB5\xCE\xBB"},
        {"text with its ending", "AT", {.lineEnding = LineEnding::CrLf}, "AT\r\n"},
        {"check value", "123456789", {.checksum = Checksum::Crc16Modbus}, "123456789\x37\x4B"},
        {"check value, high byte first", "123456789", {.checksum = Checksum::Crc16Ccitt, .lineEnding = LineEnding::Lf},
         "123456789\x29\xB1\n"},
        {"a Modbus request", "01 03 00 00 00 02",
         {.hex = true, .checksum = Checksum::Crc16Modbus, .lineEnding = LineEnding::CrLf},
         QByteArray::fromHex("010300000002C40B0D0A")},
        {"hex bytes and crc32", "31 32 33 34 35 36 37 38 39", {.hex = true, .checksum = Checksum::Crc32},
         QByteArray::fromHex("3132333435363738392639F4CB")},
        {"escapes under the checksum", "\\x01\\x03", {.escapes = true, .checksum = Checksum::Xor,
                                                      .lineEnding = LineEnding::Cr},
         "\x01\x03\x02\r"},
        {"an escaped line ending is covered, the chosen one not", "AT\\r\\n",
         {.escapes = true, .checksum = Checksum::Sum8, .lineEnding = LineEnding::CrLf}, "AT\r\n\xAC\r\n"},
        {"a typed line break is covered as CR LF", "a\nb", {.checksum = Checksum::Lrc}, "a\r\nb\x26"},
        {"escapes are a text send's only", "41 5c", {.hex = true, .escapes = true}, "A\\"},
        {"no bytes, no checksum", "", {.checksum = Checksum::Crc16Modbus, .lineEnding = LineEnding::Cr}, "\r"},
        {"no hex bytes, no checksum", " ", {.hex = true, .checksum = Checksum::Crc32}, ""},
        {"nothing", "", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendFormBytes(QString::fromUtf8(c.text), c.form).toHex(' '), c.bytes.toHex(' ')) << c.name;
}

TEST(CodecSendForm, ATextThatDoesNotConvertRaisesTheConversionsError)
{
    // Positions count from one: 0g is the second item, and the backslash in AT\q is the third
    // character.
    const struct {
        const char* text;
        SendForm form;
        const char* error;
    } cases[] = {
        {"01 0g", {.hex = true, .checksum = Checksum::Crc16Modbus}, "'0g' 不是有效的十六进制数（第 2 项）"},
        {"AT\\q", {.escapes = true, .lineEnding = LineEnding::CrLf}, "'\\q' 不是有效的转义（第 3 个字符）"},
    };
    for (const auto& c : cases) {
        try {
            SendFormBytes(QString::fromUtf8(c.text), c.form);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

} // namespace
