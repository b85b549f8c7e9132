// The operator starts the program with --start: the window opens with the
// TCP server started, and a display that connects gets the space count
// without anyone touching the window.
#include <QColor>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "tests/common/window_places.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kWaitMs = 20000;
constexpr int kCycleWaitMs = 12000; // a cycle is 11 s: the countdown and the count

class E2EStartOption : public E2EFixture {
protected:
    E2EStartOption() : port_(UnusedPort())
    {
        database_.Exec(CarParkTables(7, 0));
        arguments_ = {"--start", "--port", QString::number(port_), "--total", "1000", "--settings",
                      WriteSettings(settingsDir_.path(), database_.ConnectionString())};
    }

    const uint16_t port_;
    SqliteDatabase database_;
    QTemporaryDir settingsDir_;
};

TEST_F(E2EStartOption, TheServerRunsAtOnceAndADisplayGetsTheCount)
{
    std::unique_ptr<QTcpSocket> display;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            display = ConnectDisplay(port_);
            return display->state() == QAbstractSocket::ConnectedState;
        },
        kWaitMs));
    // Accepted: the indicator turns green.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Screenshot().pixelColor(kShape2) == QColor(0, 128, 0); }, kWaitMs));
    // 1000 spaces on the command line, 7 vehicles inside.
    EXPECT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220993>"));
}

} // namespace
