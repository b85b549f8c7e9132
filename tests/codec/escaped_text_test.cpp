/*
 * Checks how text with backslash escapes becomes bytes to send, and how a wrong escape is
 * reported. The first test compares bytes, with everything outside an escape going through code
 * page 936. The second expects an exception whose message quotes the bad escape and gives its
 * place.
 */
#include <gtest/gtest.h>

#include "codec/escaped_text.h"

namespace {

TEST(CodecEscapedText, EachEscapeGivesItsByteAndTheRestIsCodePage936)
{
    const struct {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"", ""},
        {"AT", "AT"},
        {R"(AT\r\n)", "AT\r\n"},
        {R"(a\tb)", "a\tb"},
        {R"(\n)", "\n"},
        {R"(C:\\x41)", R"(C:\x41)"},
        {R"(\\\\)", R"(\\)"},
        {R"(\x41\x0d\x0D\xfF\x00)", QByteArray("A\r\r\xFF\x00", 5)},
        {R"(\x414)", "A4"}, // two digits, no more
        {"车位\\x0D", "\xB3\xB5\xCE\xBB\x0D"},
        {"a\nb\\n", "a\r\nb\n"}, // a line break typed in the box goes out as CR LF, as without escapes
        {"%1\\t%2", "%1\t%2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesFromEscapedText(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(CodecEscapedText, AMalformedEscapeIsNamedWithItsPlace)
{
    // The place is that of the backslash, counted from 1 in the text as typed: in ok\n\z the valid
    // escape takes places 3 and 4, so the bad one is at 5. The row with %1 checks that a percent
    // sign in the text does not disturb the message.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"(\q)", R"('\q' 不是有效的转义（第 1 个字符）)"},
        {R"(ok\n\z)", R"('\z' 不是有效的转义（第 5 个字符）)"},
        {R"(\N)", R"('\N' 不是有效的转义（第 1 个字符）)"},
        {R"(ab\x4g)", R"('\x4g' 不是有效的转义（第 3 个字符）)"},
        {R"(\xg1)", R"('\xg1' 不是有效的转义（第 1 个字符）)"},
        {R"(\x4)", R"('\x4' 不是有效的转义（第 1 个字符）)"},
        {R"(\x)", R"('\x' 不是有效的转义（第 1 个字符）)"},
        {R"(\X41)", R"('\X' 不是有效的转义（第 1 个字符）)"},
        {R"(abc\)", R"('\' 不是有效的转义（第 4 个字符）)"},
        {R"(\\\)", R"('\' 不是有效的转义（第 3 个字符）)"},
        {"车\\车", "'\\车' 不是有效的转义（第 2 个字符）"},
        {"\\😀", "'\\😀' 不是有效的转义（第 1 个字符）"}, // a character beyond 16 bits stays whole
        {R"(%1\q)", R"('\q' 不是有效的转义（第 3 个字符）)"},
    };
    for (const auto& c : cases) {
        try {
            BytesFromEscapedText(QString::fromUtf8(c.text));
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

} // namespace
