// Reading IPv4 addresses from the window's texts.
#include <gtest/gtest.h>

#include "codec/str_to_int.h"
#include "network/ipv4_text.h"

namespace {

TEST(NetworkIPv4Text, StrictDottedForm)
{
    const struct {
        const char* text;
        std::optional<uint32_t> address;
    } cases[] = {
        {"127.0.0.1", 0x7f000001},   {"0.0.0.0", 0},          {"255.255.255.255", 0xffffffff},
        {"256.0.0.1", std::nullopt}, {"1.2.3", std::nullopt}, {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},    {"a.b.c.d", std::nullopt}, {"-1.2.3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},  {"localhost", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDottedIPv4(QString::fromLatin1(c.text)), c.address) << c.text;
}

// A part that is no integer throws EConvertError, while an integer out of range, such as 300 or
// -1, gives nullopt. The errors show the split: the fourth part is all that follows the third dot,
// '4.5' for 1.2.3.4.5, and is empty for 1.2.3. A leading blank is accepted here, unlike in the
// strict form.
TEST(NetworkIPv4Text, BindingAddressConvertsEachPartAsAnInteger)
{
    const struct {
        const char* text;
        std::optional<uint32_t> address;
        const char* error; // the conversion message, or null
    } cases[] = {
        {"127.0.0.1", 0x7f000001, nullptr},
        {"10.1.2.3", 0x0a010203, nullptr},
        {" 10.1.2.3", 0x0a010203, nullptr},
        {"300.0.0.1", std::nullopt, nullptr},
        {"-1.0.0.1", std::nullopt, nullptr},
        {"abc", std::nullopt, "'abc' is not a valid integer value"},
        {"1.2.3", std::nullopt, "'' is not a valid integer value"},
        {"1.2.3.4.5", std::nullopt, "'4.5' is not a valid integer value"},
        {"host.example.com", std::nullopt, "'host' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        if (c.error) {
            try {
                BindingAddress(QString::fromLatin1(c.text));
                // Reached only when the conversion did not throw.
                ADD_FAILURE() << c.text;
            } catch (const EConvertError& error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        } else {
            EXPECT_EQ(BindingAddress(QString::fromLatin1(c.text)), c.address) << c.text;
        }
    }
}

} // namespace
