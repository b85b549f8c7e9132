#include <QTest>
#include <gtest/gtest.h>

#include <vector>

#include "session/frame_splitter.h"

namespace {

std::vector<QByteArray> Split(const QByteArray& delimiter, const std::vector<QByteArray>& reads)
{
    FrameSplitter splitter;
    splitter.SetDelimiter(delimiter);
    std::vector<QByteArray> frames;
    splitter.OnFrame = [&](QByteArrayView frame) { frames.push_back(frame.toByteArray()); };
    for (const QByteArray& read : reads)
        splitter.Feed(read);
    return frames;
}

} // namespace

// A frame ends with its delimiter, which it keeps, however the reads cut the
// stream: a delimiter itself may be cut in two.
TEST(SessionFrameSplitter, ADelimiterEndsEachFrameWhereverTheReadsCut)
{
    const struct {
        const char* what;
        QByteArray delimiter;
        std::vector<QByteArray> reads;
        std::vector<QByteArray> frames;
    } cases[] = {
        {"two in one read", "\r\n", {"AT\r\nOK\r\n"}, {"AT\r\n", "OK\r\n"}},
        {"one over three reads", "\r\n", {"A", "T", "\r\n"}, {"AT\r\n"}},
        {"the delimiter cut in two", "\r\n", {"AT\r", "\nOK"}, {"AT\r\n"}},
        {"a display's message", ">", {"/P02", "20768>/P0220", "12>"}, {"/P0220768>", "/P022012>"}},
        {"hex bytes",
         QByteArray::fromHex("0d0a03"),
         {QByteArray::fromHex("01020d0a"), QByteArray::fromHex("03")},
         {QByteArray::fromHex("01020d0a03")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.delimiter, c.reads), c.frames) << c.what;
}

// Without a delimiter the idle gap ends a frame; reads closer than the gap
// make one frame.
TEST(SessionFrameSplitter, WithoutADelimiterTheIdleGapEndsAFrame)
{
    FrameSplitter splitter;
    splitter.SetGapMs(50);
    std::vector<QByteArray> frames;
    splitter.OnFrame = [&](QByteArrayView frame) { frames.push_back(frame.toByteArray()); };
    splitter.Feed("01 03");
    splitter.Feed(" 00 0A");
    EXPECT_TRUE(frames.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.empty(); }, 5000));
    splitter.Feed("next");
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() == 2; }, 5000));
    EXPECT_EQ(frames, (std::vector<QByteArray>{"01 03 00 0A", "next"}));
}

// A stream that never ends a frame is handed on in frames of the longest
// length, nothing lost.
TEST(SessionFrameSplitter, AFrameThatNeverEndsIsHandedOnAtTheLongestLength)
{
    const QByteArray stream(FrameSplitter::kLongestFrame * 2 + 10, 'x');
    const std::vector<QByteArray> frames = Split("\n", {stream.first(100), stream.sliced(100), "\n"});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), FrameSplitter::kLongestFrame);
    EXPECT_EQ(frames[1].size(), FrameSplitter::kLongestFrame);
    EXPECT_EQ(frames[2], QByteArray(10, 'x') + "\n");
}
