#include <QTest>

#include "tests/parking/parking_window.h"

namespace {

// Each test first ticks until a tick shows "9": the counter then stands at 1.
// A send step on the way starts the timer once its run has ended; it is
// stopped again so that only the test ticks.
void TickUntilNine(TForm1& form)
{
    for (int i = 0; i < 11 && form.Label25->text() != QStringLiteral("9"); ++i) {
        form.Timer1Timer(form.Timer1);
        WaitForRuns(form);
    }
    form.Timer1->stop();
    ASSERT_EQ(form.Label25->text(), QStringLiteral("9"));
}

using ParkingCountdown = ParkingWindowTest;

TEST_F(ParkingCountdown, TenTicksCountDownAndTheEleventhSends)
{
    StartServer();
    TickUntilNine(form_);
    ConnectDisplays(2);

    form_.Timer1->start();
    for (const char* shown : {"8", "7", "6", "5", "4", "3", "2", "1", "0"}) {
        form_.Timer1Timer(form_.Timer1);
        EXPECT_EQ(form_.Label25->text(), QLatin1String(shown));
    }
    EXPECT_EQ(form_.DBNumberEditEh2->text(), QString()); // no run yet
    form_.Timer1Timer(form_.Timer1);                    // the send step
    EXPECT_FALSE(form_.Timer1->isActive());             // off while the run counts
    WaitForRuns(form_);
    EXPECT_EQ(form_.Label25->text(), QStringLiteral("0"));
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
    EXPECT_TRUE(form_.Timer1->isActive());
    for (auto& display : displays_)
        EXPECT_EQ(display->Read(10), "/P0220090>");
    form_.Timer1Timer(form_.Timer1);
    EXPECT_EQ(form_.Label25->text(), QStringLiteral("9"));
}

// Stopping keeps the counter where it stood; the send button leaves it alone.
TEST_F(ParkingCountdown, ResumesWhereItStoodAndIgnoresTheSendButton)
{
    StartServer();
    TickUntilNine(form_);
    for (int i = 0; i < 3; ++i)
        form_.Timer1Timer(form_.Timer1);
    ASSERT_EQ(form_.Label25->text(), QStringLiteral("6"));

    SendAndWait(form_);
    EXPECT_EQ(form_.Label25->text(), QStringLiteral("6"));
    EXPECT_FALSE(form_.Timer1->isActive());
    form_.DBNumberEditEh2->SetValue(std::nullopt);

    ConnectDisplays(1);
    form_.Timer1->start(); // as starting the server again does
    for (const char* shown : {"5", "4", "3", "2", "1", "0"}) {
        form_.Timer1Timer(form_.Timer1);
        EXPECT_EQ(form_.Label25->text(), QLatin1String(shown));
        EXPECT_EQ(form_.DBNumberEditEh2->text(), QString());
    }
    form_.Timer1Timer(form_.Timer1); // the 7th tick sends
    WaitForRuns(form_);
    EXPECT_EQ(form_.DBNumberEditEh2->Value(), 1410);
    EXPECT_EQ(StopAndCollect(), std::vector<QByteArray>{"/P0220090>"});
}

// A run that ends early still leaves the timer running.
TEST_F(ParkingCountdown, TheTimerRunsOnAfterAnyRun)
{
    TickUntilNine(form_);
    form_.Timer1->start();
    form_.DBNumberEditEh1->SetValue(std::nullopt);
    for (int i = 0; i < 10; ++i)
        form_.Timer1Timer(form_.Timer1);
    EXPECT_TRUE(form_.Timer1->isActive());
    db_.Exec({QStringLiteral("DROP TABLE TC_Inoutls")});
    form_.DBNumberEditEh1->SetValue(1500);
    for (int i = 0; i < 11; ++i)
        form_.Timer1Timer(form_.Timer1);
    WaitForRuns(form_);
    EXPECT_TRUE(form_.Timer1->isActive());
    EXPECT_EQ(form_.StatusBar1->PanelText(0), QStringLiteral("车位统计失败，未发送。"));
    form_.Timer1->stop();
}

// Whole cycles on the real timer, shortened to 20 ms a tick: every display
// gets every message, whole and nothing else, and the label counts 9 to 0
// between sends.
TEST_F(ParkingCountdown, WholeCyclesOnTheRealTimerReachEveryDisplay)
{
    TickUntilNine(form_);
    form_.Timer1->setInterval(20);
    StartServer(); // Button4 started Timer1; it waits until the displays are in
    ConnectDisplays(3);

    struct Tick {
        QString label;
        bool timerOn;
    };
    std::vector<Tick> ticks; // as each tick left them
    QObject::connect(form_.Timer1, &QTimer::timeout, &form_,
                     [&] { ticks.push_back({form_.Label25->text(), form_.Timer1->isActive()}); });
    form_.Timer1->start();
    const QByteArray firstDisplay = displays_[0]->Read(30); // three messages
    ASSERT_EQ(firstDisplay, QByteArray("/P0220090>").repeated(3));
    const std::vector<QByteArray> received = StopAndCollect();
    EXPECT_FALSE(form_.Timer1->isActive());

    // A send tick leaves the label as it was and the timer off for its run;
    // every other tick counts down.
    int sends = 0;
    QString previous = QStringLiteral("9");
    std::vector<QString> sinceSend;
    for (const Tick& tick : ticks) {
        EXPECT_EQ(tick.timerOn, tick.label != previous) << tick.label.toStdString();
        if (tick.label == previous) {
            ++sends;
            if (sends > 1) {
                EXPECT_EQ(sinceSend, (std::vector<QString>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
            }
            sinceSend.clear();
        } else {
            sinceSend.push_back(tick.label);
        }
        previous = tick.label;
    }
    EXPECT_GE(sends, 3);
    const QByteArray all = QByteArray("/P0220090>").repeated(sends);
    EXPECT_EQ(firstDisplay + received[0], all);
    EXPECT_EQ(received[1], all);
    EXPECT_EQ(received[2], all);
}

} // namespace
