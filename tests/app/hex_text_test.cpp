/*
 * Checks the path between typed hex text and bytes in both directions. BytesFromHexText splits
 * text into tokens and gives their bytes or throws EConvertError naming the bad token, HexForm
 * writes bytes as text, and IsHexForm tells whether a text has exactly that written form. The
 * reader takes more than the writer produces: prefixes, commas, lower case and missing blanks are
 * all accepted on input.
 */
#include <gtest/gtest.h>

#include "codec/hex_form.h"
#include "codec/hex_text.h"
#include "app/hex_wrap.h"

namespace {

TEST(AppHexText, GivesTheBytesOfEachTokenInOrder)
{
    const struct {
        const char* text;
        // A QByteArray made from a plain literal ends at the first zero byte, so rows that hold
        // zeros give their length.
        QByteArray bytes;
    } cases[] = {
        {"0102", "\x01\x02"},
        {"01 02", "\x01\x02"},
        {"0x01,0x02", "\x01\x02"},
        {"01 03 00 00 00 0A", QByteArray("\x01\x03\x00\x00\x00\x0A", 6)},
        {"\t01,\r\n 02 ,, 03\n", "\x01\x02\x03"},
        {"0X0a 0xFf ab CD", "\x0A\xFF\xAB\xCD"},
        {"0x00ff7F", QByteArray("\x00\xFF\x7F", 3)},
        {"", ""},
        {" ,\t\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesFromHexText(QString::fromUtf8(c.text)), c.bytes) << c.text;
}

TEST(AppHexText, RejectsABadTokenByItsTextAndPlace)
{
    // Items count from 1. A semicolon does not separate, so "01;02" is one bad token. The "%2" row
    // requires the token to be quoted as typed, not taken for a placeholder in the message.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1", "'1' 不是有效的十六进制数（第 1 项）"},
        {"01 020 03", "'020' 不是有效的十六进制数（第 2 项）"},
        {"01,0x1", "'0x1' 不是有效的十六进制数（第 2 项）"},
        {"0x", "'0x' 不是有效的十六进制数（第 1 项）"},
        {"01 0X\n", "'0X' 不是有效的十六进制数（第 2 项）"},
        {"01 02 0g", "'0g' 不是有效的十六进制数（第 3 项）"},
        {"0x0x01", "'0x0x01' 不是有效的十六进制数（第 1 项）"},
        {"x01", "'x01' 不是有效的十六进制数（第 1 项）"},
        {"01;02", "'01;02' 不是有效的十六进制数（第 1 项）"},
        {"01 ０２", "'０２' 不是有效的十六进制数（第 2 项）"},
        {"01 中文", "'中文' 不是有效的十六进制数（第 2 项）"},
        {"%2 %1", "'%2' 不是有效的十六进制数（第 1 项）"},
    };
    for (const auto& c : cases) {
        try {
            BytesFromHexText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
}

TEST(AppHexText, ReadsBackTheHexFormOfEveryByteValue)
{
    QByteArray bytes(qsizetype{64} * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    EXPECT_EQ(BytesFromHexText(HexForm(bytes)), bytes);
}

// The receive box lays out hex form by pairs only where the text is exactly
// what HexForm writes: upper-case digits, each pair with its blank.
TEST(AppHexText, HexFormIsUpperCasePairsEachWithItsBlank)
{
    const struct {
        const char* text;
        bool hexForm;
    } cases[] = {
        {"", true},
        {"41 0D 00 FF ", true},
        {"41 0d ", false}, // typed text may be lower case; the hex form never is
        {"41 0D", false},
        {"41  ", false},
        {"4G ", false},
        {"41\t", false},
        {"0x41 ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHexForm(QString::fromUtf8(c.text)), c.hexForm) << c.text;
}

} // namespace
