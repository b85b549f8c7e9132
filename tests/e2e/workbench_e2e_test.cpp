// The workbench on a virtual display, driven with the mouse and the keyboard:
// the serial panel in view and worked by clicks, and the layout chosen from
// the status bar's menu or with Ctrl+Shift+L, remembered for the next start.
#include <QFile>
#include <QSettings>
#include <QTest>

#include "tests/common/config_home.h"
#include "tests/common/window_places.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/serial/pty_pair.h"

namespace {

constexpr int kWaitMs = 20000;
const QSize kOriginalSize(506, 308);
const QColor kGreen(0, 128, 0);

// The serial panel, which the original layout hides, opened, sent from and
// read in the workbench with the mouse. COM1 is a pseudo-terminal linked in
// the user's ports folder; the test plays the device on its far end.
class E2EWorkbenchSerial : public E2EFixture {
protected:
    E2EWorkbenchSerial()
    {
        config_.Link("COM1", device_.Name());
        arguments_ = {QStringLiteral("--workbench")};
    }

    // Memo1's text as the operator copies it out.
    QString CopyMemo1()
    {
        ClickAt(workbench::kMemo1.x(), workbench::kMemo1.y());
        Keys({"ctrl+a", "ctrl+c"});
        return ClipboardText();
    }

    void ExpectMemo1(const QString& text)
    {
        QString copied;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (copied = CopyMemo1()) == text; }, kWaitMs)) << copied.toStdString();
    }

    PtyPair device_;

private:
    ConfigHome config_;
};

TEST_F(E2EWorkbenchSerial, OpensComOneSendsTheSendBoxAndShowsTheReplyAllByMouse)
{
    EXPECT_NE(WindowSize(), kOriginalSize);
    ClickAt(workbench::kButton1.x(), workbench::kButton1.y()); // "打开串口"
    EXPECT_TRUE(QTest::qWaitFor([&] { return Screenshot().pixelColor(workbench::kShape1) == kGreen; }, kWaitMs))
        << "the port's indicator turns green";

    TypeInto(workbench::kMemo2.x(), workbench::kMemo2.y(), QStringLiteral("AT+VER?"));
    ClickAt(workbench::kButton2.x(), workbench::kButton2.y()); // "发 送"
    EXPECT_EQ(device_.Read(7, kWaitMs), QByteArray("AT+VER?"));

    device_.Write("VER 2.1\r\n");
    ExpectMemo1(QStringLiteral("VER 2.1\n"));
    ClickAt(workbench::kChkComHex.x(), workbench::kChkComHex.y()); // "十六进制显示"
    device_.Write(QByteArray("\x00\xFF\x41", 3));
    ExpectMemo1(QStringLiteral("VER 2.1\n00 FF 41 "));

    ASSERT_TRUE(CloseWindowAndWaitForExit());
    EXPECT_EQ(program_.exitCode(), 0);
}

// The program starts with XDG_CONFIG_HOME at a folder of the test's own,
// without tcpcom.conf.
class E2ELayoutChoice : public E2EFixture {
protected:
    QString Remembered() const
    {
        return QSettings(QString::fromStdString(config_.Ports().parent_path().string()) + "/tcpcom.conf",
                         QSettings::IniFormat)
            .value("window/layout")
            .toString();
    }

    bool WaitForSize(const QSize& size)
    {
        return QTest::qWaitFor([&] { return WindowSize() == size; }, kWaitMs);
    }

    void Restart()
    {
        ASSERT_TRUE(CloseWindowAndWaitForExit());
        ASSERT_NO_FATAL_FAILURE(StartProgram());
    }

private:
    ConfigHome config_;
};

TEST_F(E2ELayoutChoice, TheChoiceFromTheMenuOrTheKeysIsTheNextStartsAndTheOptionWinsForOneRun)
{
    EXPECT_EQ(WindowSize(), kOriginalSize) << "no preferences: the original layout";

    // A right click on the status bar; its menu's second item is "工作台布局".
    Xdotool({"mousemove", "--window", window_, QString::number(kStatusBar.x()), QString::number(kStatusBar.y()),
             "click", "3"});
    Keys({"Down", "Down", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowSize().height() > kOriginalSize.height(); }, kWaitMs));
    const QSize workbench = WindowSize();
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(Remembered(), QStringLiteral("workbench"));
    EXPECT_TRUE(WaitForSize(workbench)) << "the workbench again, at the size it was left";

    // Ctrl+Shift+L, with the focus in the window: back to the original layout.
    ClickAt(workbench::kMemo1.x(), workbench::kMemo1.y());
    Keys({"ctrl+shift+l"});
    EXPECT_TRUE(WaitForSize(kOriginalSize));
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_EQ(Remembered(), QStringLiteral("original"));
    EXPECT_TRUE(WaitForSize(kOriginalSize));

    // --workbench wins over the file for its run and leaves the file alone.
    arguments_ = {QStringLiteral("--workbench")};
    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_TRUE(WaitForSize(workbench));
    ASSERT_TRUE(CloseWindowAndWaitForExit());
    EXPECT_EQ(Remembered(), QStringLiteral("original"));
}

} // namespace
