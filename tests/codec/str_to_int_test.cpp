/*
 * Pins which texts StrToInt takes as signed 32-bit decimals, and how PortFromText narrows the same
 * texts to 16 bits.
 */
#include <gtest/gtest.h>

#include "codec/str_to_int.h"

namespace {

TEST(CodecStrToInt, ConvertsSigned32BitDecimalText)
{
    const struct {
        const char* text;
        int32_t value;
        // The port is the value's low 16 bits: 70000 - 65536 = 4464, and -1 gives 65535.
        uint16_t port;
    } cases[] = {
        {"7799", 7799, 7799},       {"0", 0, 0},
        {"-1", -1, 65535},          {"70000", 70000, 4464},
        {"+5", 5, 5},               {"  12", 12, 12},
        {"2147483647", 2147483647, 65535}, {"-2147483648", INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(QString::fromUtf8(c.text)), c.value) << c.text;
        EXPECT_EQ(PortFromText(QString::fromUtf8(c.text)), c.port) << c.text;
    }
}

TEST(CodecStrToInt, RejectsOtherTextsWithTheirText)
{
    // Spaces may lead but not trail, and the range is tried one past each end.
    for (const char* text : {"", "abc", "99999999999", "2147483648", "-2147483649", "12 ", "1.5", "-", "0x10"}) {
        try {
            StrToInt(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

} // namespace
