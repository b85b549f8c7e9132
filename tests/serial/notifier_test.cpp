/*
 * Checks that notifications posted through a Notifier's channel reach its handler on the main
 * thread in posting order, and that posting fails once the Notifier is destroyed. The channel is
 * shared, so it can outlive its Notifier. Handlers get their chance to run when a test turns the
 * Qt event loop with qWaitFor or processEvents.
 */
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "serial/notifier.h"

namespace {

// The word holds the length without the extra byte, which make_unique leaves zero: "abc" takes 4
// bytes and has word 3.
Notification DataNotification(const char* text)
{
    const std::size_t n = std::strlen(text);
    Notification notification{.number = ReceivedDataNotification, .word = static_cast<std::uint32_t>(n)};
    notification.block = std::make_unique<std::uint8_t[]>(n + 1);
    std::memcpy(notification.block.get(), text, n);
    return notification;
}

struct Seen {
    std::uint32_t number;
    std::uint32_t word;
    std::uint32_t value;
    std::string bytes;
};

} // namespace

TEST(SerialNotifier, WorkersPostsAreDispatchedOnTheMainThreadInOrder)
{
    std::vector<Seen> seen;
    // Once false it stays false, so a single dispatch on another thread is enough to fail the
    // test.
    bool on_main_thread = true;
    Notifier notifier([&](const Notification& n) {
        on_main_thread = on_main_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
        seen.push_back({n.number, n.word, n.value,
                        n.block ? std::string(reinterpret_cast<const char*>(n.block.get()), n.word) : ""});
    });
    const std::shared_ptr<PostChannel>& channel = notifier.Channel();
    std::thread worker([&] {
        EXPECT_TRUE(channel->Post(DataNotification("abc")));
        EXPECT_TRUE(channel->Post({.number = ReceiveErrorNotification, .value = 0x8}));
        EXPECT_TRUE(channel->Post({.number = ModemStateNotification, .value = 12}));
        channel->PostHangup();
        EXPECT_TRUE(channel->Post({.number = SendQueueEmptyNotification}));
    });
    // Joining before the event loop turns means that Post cannot wait for its dispatch: it would
    // block here for good.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 5; }, 10000));
    EXPECT_TRUE(on_main_thread);
    EXPECT_EQ(seen[0].number, ReceivedDataNotification);
    EXPECT_EQ(seen[0].word, 3u);
    EXPECT_EQ(seen[0].bytes, "abc");
    EXPECT_EQ(seen[1].number, ReceiveErrorNotification);
    EXPECT_EQ(seen[1].value, 0x8u);
    EXPECT_EQ(seen[2].number, ModemStateNotification);
    EXPECT_EQ(seen[2].value, 12u);
    EXPECT_EQ(seen[3].number, HangupRequest);
    EXPECT_EQ(seen[4].number, SendQueueEmptyNotification);
}

TEST(SerialNotifier, PostingFailsOnceTheReceiverIsGone)
{
    int dispatched = 0;
    std::shared_ptr<PostChannel> channel;
    {
        Notifier notifier([&](const Notification&) { ++dispatched; });
        channel = notifier.Channel();
        // Still queued when the receiver goes: dropped with its block.
        EXPECT_TRUE(channel->Post(DataNotification("lost")));
    }
    EXPECT_FALSE(channel->Post(DataNotification("late")));
    channel->PostHangup();
    // Gives anything still queued a chance to run, so the zero below means dropped, not merely
    // late.
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched, 0);
}
