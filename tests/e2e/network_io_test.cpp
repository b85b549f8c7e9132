// The operator works as a TCP client against a device on this machine: the
// device's GB2312 text and then its bytes in hex form land in the receive box,
// and the send button sends the send box to the device.
#include <QTest>

#include "tests/common/listener.h"
#include "tests/common/window_places.h"
#include "tests/e2e/e2e_fixture.h"

namespace {

constexpr int kWaitMs = 20000;

class E2ENetworkIo : public E2EFixture {
protected:
    // The receive box's text as the operator copies it out: a click into the
    // box, select all and copy; the focus stays in the box.
    QString CopyMemo3()
    {
        ClickAt(kMemo3.x(), kMemo3.y());
        Keys({"ctrl+a", "ctrl+c"});
        return ClipboardText();
    }

    // Waits until the receive box holds `text`; on failure says what it held.
    void ExpectMemo3(const QString& text)
    {
        QString copied;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (copied = CopyMemo3()) == text; }, kWaitMs))
            << copied.toStdString();
    }
};

TEST_F(E2ENetworkIo, ShowsTextThenHexAndSendsTheSendBox)
{
    Listener device;
    TypeInto(kEdit1.x(), kEdit1.y(), QStringLiteral("127.0.0.1"));
    TypeInto(kEdit2.x(), kEdit2.y(), QString::number(device.Port()));
    ClickAt(kButton4.x(), kButton4.y());
    ASSERT_TRUE(device.WaitForAccepted());
    QTcpSocket* connection = device.accepted;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Screenshot().pixelColor(kShape2) == QColor(0, 128, 0); }, kWaitMs));
    ClickAt(kReceivePage.x(), kReceivePage.y());

    // GB2312 text, a character split between two writes: the second goes only
    // once the box shows the first, so the window has read the lead byte alone.
    connection->write("\xB3\xB5\xCE\xBB 1234 \xBF\xD5\xCE");
    connection->flush();
    ExpectMemo3(QStringLiteral("车位 1234 空"));
    connection->write("\xBB 0567\r\n");
    connection->flush();
    const QString text = QStringLiteral("车位 1234 空位 0567\n");
    ExpectMemo3(text);

    // Tab from Memo3 reaches Button6, then chk_TcpHex, which Space ticks.
    Keys({"Tab", "Tab", "space"});
    connection->write(QByteArray("\x00\xFF\x0D\x0A\x41", 5));
    connection->flush();
    ExpectMemo3(text + QStringLiteral("00 FF 0D 0A 41 "));

    // The send page: replace the send box's text and press the send button.
    ClickAt(kSendPage.x(), kSendPage.y());
    ClickAt(kMemo4.x(), kMemo4.y());
    Keys({"ctrl+a"});
    Xdotool({"type", "P0220 abc"});
    Keys({"Return"});
    Xdotool({"type", "xyz"});
    ClickAt(kButton3.x(), kButton3.y());
    const QByteArray expected = "P0220 abc\r\nxyz";
    EXPECT_EQ(device.Read(expected.size()), expected);
    // The next send comes right behind it: the first brought nothing more.
    ClickAt(kButton3.x(), kButton3.y());
    EXPECT_EQ(device.Read(expected.size()), expected);
}

} // namespace
