// The byte counters: both directions on each side, counted from real traffic
// (a pseudo-terminal as COM1, a TCP peer on 127.0.0.1), shown in the
// workbench's status bar, and reset.
#include <QTest>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "app/preferences.h"
#include "session/traffic_log.h"
#include "tests/common/config_home.h"
#include "tests/common/listener.h"
#include "tests/common/modal_boxes.h"
#include "tests/serial/pty_pair.h"

namespace {

// One test drives a TForm1 through its own buttons and edit boxes, then compares the totals it has
// kept. The four transfers differ in length, so a count booked under the wrong side or direction
// cannot match by luck. Counted() copies the totals into a Traffic, which lets a single comparison
// cover them together. Each transfer is confirmed at its receiving end before the totals are read,
// and the waits on the form are bounded by kWaitMs.
constexpr int kWaitMs = 20000;

// Initialisers are positional, so field order matters: {3, 4, 2, 6} means serial 3 in and 4 out,
// network 2 in and 6 out.
struct Traffic {
    quint64 serialRx, serialTx, networkRx, networkTx;
    bool operator==(const Traffic&) const = default;
};

Traffic Counted(const TForm1& form)
{
    const ByteCounters& c = form.Counters;
    return {c.Count(Side::Serial, TrafficDirection::Received),
            c.Count(Side::Serial, TrafficDirection::Sent),
            c.Count(Side::Network, TrafficDirection::Received),
            c.Count(Side::Network, TrafficDirection::Sent)};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Traffic.
void PrintTo(const Traffic& t, std::ostream* os)
{
    *os << "serial RX " << t.serialRx << " TX " << t.serialTx << ", network RX " << t.networkRx << " TX "
        << t.networkTx;
}

TEST(AppByteCounters, CountBothDirectionsOnEachSideAndReset)
{
    // Declared before the form, so it is destroyed after it.
    PtyPair pair;
    ConfigHome config;
    config.Link("COM1", pair.Name());
    Listener peer;
    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QString::number(peer.Port()));
    EXPECT_TRUE(AnswerBoxes([&] { form.Button1->click(); }).empty());
    form.Button4->click();
    ASSERT_TRUE(peer.WaitForAccepted());

    form.Memo2->setPlainText(QStringLiteral("abcd")); // 4 bytes out of the port
    form.Button2->click();
    EXPECT_EQ(pair.Read(4), "abcd");
    pair.Write("xyz"); // 3 bytes in
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Memo1->toPlainText() == QStringLiteral("xyz"); }, kWaitMs));
    // The peer can accept before the form has handled its own side of the connection, so the
    // network send waits for the button text to change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Button4->text() == QStringLiteral("断开"); }, kWaitMs));
    form.Memo4->setPlainText(QStringLiteral("123456")); // 6 bytes to the peer
    form.Button3->click();
    EXPECT_EQ(peer.Read(6), "123456");
    peer.accepted->write("ok"); // 2 bytes back
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Memo3->toPlainText() == QStringLiteral("ok"); }, kWaitMs));

    EXPECT_EQ(Counted(form), (Traffic{3, 4, 2, 6}));
    // Shown in the workbench's second panel, whole; the original layout's stays
    // empty.
    EXPECT_EQ(form.StatusBar1->PanelText(1), QString());
    form.ShowLayout(WindowLayout::Workbench);
    EXPECT_EQ(form.StatusBar1->PanelText(1), QStringLiteral("串口 RX 3 TX 4  网络 RX 2 TX 6"));
    const QLabel* panel = form.StatusBar1->findChildren<QLabel*>().value(1);
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));

    form.ResetCounters();
    EXPECT_EQ(Counted(form), (Traffic{0, 0, 0, 0}));
    EXPECT_EQ(form.StatusBar1->PanelText(1), QStringLiteral("串口 RX 0 TX 0  网络 RX 0 TX 0"));
    form.ShowLayout(WindowLayout::Original);
    EXPECT_EQ(form.StatusBar1->PanelText(1), QString());
    // The panel widened to fit the text must shrink back.
    EXPECT_EQ(panel->width(), 50);
}

} // namespace
