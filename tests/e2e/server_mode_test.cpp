// The operator starts the TCP server from the keyboard and the mouse, a
// display connects, and the window is closed.
#include <QColor>
#include <QPoint>
#include <QTest>

#include <memory>

#include "tests/common/window_places.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/network/loopback_peer.h"

namespace {

using E2EServer = E2EFixture;

TEST_F(E2EServer, StartsTheServerAcceptsADisplayAndCloses)
{
    EXPECT_EQ(WindowSize(), QSize(506, 308));

    // Edit1 has the focus after the click; Tab passes Edit2 and Button4 to the
    // mode list, where Down picks "TCP Server".
    TypeInto(kEdit1.x(), kEdit1.y(), QStringLiteral("127.0.0.1"));
    Keys({"Tab", "Tab", "Tab", "Down"});
    const uint16_t port = UnusedPort();
    TypeInto(kEdit2.x(), kEdit2.y(), QString::number(port));
    ClickAt(kButton4.x(), kButton4.y());

    // The display gets through once the server listens.
    std::unique_ptr<RawPeer> display;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            display = std::make_unique<RawPeer>(port);
            return display->Connected();
        },
        20000));
    // Accepted: the indicator turns green.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Screenshot().pixelColor(kShape2) == QColor(0, 128, 0); }, 20000));

    ASSERT_TRUE(CloseWindowAndWaitForExit());
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
    bool closed = false;
    display->ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
}

} // namespace
