#include <QByteArray>
#include <gtest/gtest.h>

#include "base/find_bytes.h"

TEST(BaseFindBytes, FindsTheFirstPlaceOrNone)
{
    const struct {
        QByteArrayView haystack;
        QByteArrayView needle;
        qsizetype at;
    } cases[] = {
        {"AT\r\nOK\r\n", "\r\n", 2},
        {"\r\r\n", "\r\n", 1}, // the first byte again before the match
        {"abc", "abc", 0},
        {"abcab", "abd", -1},
        {"xx\r", "\r\n", -1}, // only the needle's start at the end
        {"", "\r\n", -1},
        {"ab", "abc", -1},
        {QByteArrayView("a\0b", 3), QByteArrayView("\0b", 2), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindBytes(c.haystack, c.needle), c.at) << c.haystack.toByteArray().toStdString();
}
