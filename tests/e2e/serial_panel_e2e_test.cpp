// The operator uses the serial panel, which cannot be seen, from the keyboard:
// Tab from the mode list into the panel, pick the port, open it, type into the
// send box and send it. COM1 is a pseudo-terminal, linked in the user's ports
// folder; the test plays the device on its far end.
#include <QTest>

#include "tests/common/config_home.h"
#include "tests/common/window_places.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/serial/pty_pair.h"

namespace {

class E2ESerialPanel : public E2EFixture {
protected:
    // The program starts with XDG_CONFIG_HOME at a folder whose ports link
    // COM1 to the pseudo-terminal.
    E2ESerialPanel() { config_.Link("COM1", device_.Name()); }

    PtyPair device_;

private:
    ConfigHome config_;
};

TEST_F(E2ESerialPanel, OpensComOneAndSendsTheSendBoxAllByKeyboard)
{
    // Into Edit2, then Tab past Button4 to the mode list and on into the panel:
    // ComboBox3 (rate), Button1, ComboBox1 (port).
    ClickAt(kEdit2.x(), kEdit2.y());
    Keys({"Tab", "Tab", "Tab", "Tab", "Tab"});
    Keys({"Home"});               // COM1, the first port of the list
    Keys({"shift+Tab", "space"}); // Button1 opens it
    // On past Memo1, Button5 and chk_ComHex into Memo2: replace its text.
    Keys({"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"});
    // xdotool maps each Chinese character onto a spare key and maps it back
    // after the key: slow typing lets the program read the key first.
    Xdotool({"type", "--delay", "300", QStringLiteral("串口")});
    Xdotool({"type", " test"});
    Keys({"Return"});
    Xdotool({"type", "line 2"});
    Keys({"Tab", "space"}); // Button2 sends

    const QByteArray expected = "\xB4\xAE\xBF\xDA test\r\nline 2";
    const QByteArray received = device_.Read(expected.size(), 20000);
    EXPECT_EQ(received, expected);

    // The window closes with the port still open; the program ends cleanly.
    ASSERT_TRUE(CloseWindowAndWaitForExit());
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
}

} // namespace
