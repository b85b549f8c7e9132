// The window's serial panel on a real pseudo-terminal that the user's ports
// folder maps as COM1: open and close with Button1, send Memo2 with Button2,
// received bytes in Memo1.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/form1.h"
#include "codec/hex_text.h"
#include "codec/line_ending.h"
#include "codec/received_text.h"
#include "serial/arbitrary_baud.h"
#include "session/traffic_log.h"
#include "tests/common/config_home.h"
#include "tests/common/context_menu.h"
#include "tests/common/device_settings.h"
#include "tests/common/full_file_system.h"
#include "tests/common/modal_boxes.h"
#include "tests/common/traffic_lines.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/process_counts.h"
#include "tests/serial/pty_pair.h"

namespace {

const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");

class SerialPanel : public testing::Test {
protected:
    SerialPanel() { config.Link("COM1", pair.Name()); }

    // Clicks the button and returns the message boxes it showed.
    static std::vector<ShownBox> Click(QPushButton* button)
    {
        return AnswerBoxes([button] { button->click(); });
    }

    void ExpectOpen(bool open) const
    {
        EXPECT_EQ(form.Button1->text(), open ? kCloseCaption : kOpenCaption);
        EXPECT_EQ(form.Shape1->BrushColor(), open ? clGreen : clSilver);
        EXPECT_EQ(form.Comm1->Opened(), open);
    }

    void Open()
    {
        EXPECT_TRUE(Click(form.Button1).empty());
        ExpectOpen(true);
    }

    PtyPair pair;
    ConfigHome config;
    TForm1 form;
};

void ExpectOneNotice(const std::vector<ShownBox>& boxes)
{
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("未发现可用串口或被占用"));
}

TEST_F(SerialPanel, OpensAtTheChosenRateWithoutFlowControlAndTheNextClickCloses)
{
    ExpectOpen(false);
    const struct {
        int item;
        std::uint32_t rate;
    } cases[] = {{5, 9600}, {11, 115200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        form.ComboBox3->setCurrentIndex(c.item);
        Open();
        EXPECT_EQ(OutputRate(pair.Slave()), c.rate);
        const termios t = DeviceSettings(pair);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
        EXPECT_EQ(t.c_cflag & (CRTSCTS | CSTOPB), 0u);

        // Another rate chosen while the port is open waits for the next open.
        form.ComboBox3->setCurrentIndex(0);
        EXPECT_EQ(OutputRate(pair.Slave()), c.rate);

        EXPECT_TRUE(Click(form.Button1).empty());
        ExpectOpen(false);
        EXPECT_EQ(SerialThreads(), 0);
    }
    // Settings a pseudo-terminal shows no trace of.
    EXPECT_FALSE(form.Comm1->TxContinueOnXoff());
    EXPECT_EQ(form.Comm1->XonLimit(), 10);
    EXPECT_EQ(form.Comm1->XoffLimit(), 10);
    EXPECT_EQ(form.Comm1->ReadIntervalTimeout(), 10u);
}

TEST_F(SerialPanel, SendsTheSendBoxAsCp936WithCrLfLineBreaks)
{
    Open();
    const QString sample = form.Memo2->toPlainText();
    ASSERT_TRUE(sample.endsWith(u'\n'));
    QByteArray long_text(70000, Qt::Uninitialized); // more than one write request holds
    for (qsizetype i = 0; i < long_text.size(); ++i)
        long_text[i] = static_cast<char>('a' + i % 26);

    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {sample, sample.toLatin1().replace("\n", "\r\n")},
        {QStringLiteral("第一行\n第二行"), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0"},
        {QStringLiteral("第一行\n第二行\n"), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB5\xDA\xB6\xFE\xD0\xD0\r\n"},
        {QString::fromLatin1(long_text), long_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        form.Memo2->setPlainText(c.text);
        EXPECT_TRUE(Click(form.Button2).empty());
        EXPECT_EQ(pair.Read(c.bytes.size()), c.bytes);
    }
}

TEST_F(SerialPanel, SendWithThePortClosedOrAnEmptyBoxDoesNothing)
{
    EXPECT_TRUE(Click(form.Button2).empty());
    ExpectOpen(false);

    Open();
    form.Memo2->clear();
    EXPECT_TRUE(Click(form.Button2).empty());
    ExpectOpen(true);
    // The next text is the first thing the device receives.
    form.Memo2->setPlainText(QStringLiteral("x"));
    form.Button2->click();
    EXPECT_EQ(pair.Read(1), "x");
}

TEST_F(SerialPanel, TheLineEndingFollowsTheTextAndARepeatStopsWhenThePortCloses)
{
    Open();
    QComboBox* ending = form.ComOptions.LineEnding;
    ending->setCurrentIndex(ending->findData(int(LineEnding::Cr)));
    form.Memo2->setPlainText(QStringLiteral("第一行\n"));
    form.Button2->click();
    EXPECT_EQ(pair.Read(9), "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\r");

    form.Memo2->setPlainText(QStringLiteral("AT"));
    form.ComOptions.RepeatMs->setValue(20);
    form.ComOptions.Repeat->setChecked(true);
    QByteArray repeated; // read while the window's event loop runs the repeat
    EXPECT_TRUE(WaitUntil([&] { return (repeated += pair.Read(9 - repeated.size(), 1)).size() == 9; }));
    EXPECT_EQ(repeated, "AT\rAT\rAT\r");
    form.Button1->click();
    ExpectOpen(false);
    EXPECT_FALSE(form.ComOptions.Repeat->isChecked());
    EXPECT_EQ(form.StatusBar1->PanelText(0), QStringLiteral("定时发送已停止：串口已关闭"));
}

// With 十六进制发送 ticked (from Memo2's context menu, as the original layout
// reaches it) the send box holds bytes in hexadecimal, as on the network
// pages, and the line ending follows them; a bad token shows the conversion
// error, sends nothing, and stops 定时发送 with it. Unticked, the text goes
// out as text again.
TEST_F(SerialPanel, HexSendSendsTheBytesTheSendBoxSpells)
{
    Open();
    EXPECT_FALSE(form.chk_ComHexSend->isChecked()) << "off by default";
    ASSERT_TRUE(ChooseFromContextMenu(form.Memo2, QStringLiteral("十六进制发送")));
    ASSERT_TRUE(form.chk_ComHexSend->isChecked());
    QComboBox* ending = form.ComOptions.LineEnding;
    const struct {
        QString text;
        LineEnding ending;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("01 03 00 00 00 0A"), LineEnding::None, QByteArray("\x01\x03\x00\x00\x00\x0A", 6)},
        {QStringLiteral("0x41,0X42\n7f ff"), LineEnding::None, "AB\x7F\xFF"},
        {QStringLiteral("41 42"), LineEnding::CrLf, "AB\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ending->setCurrentIndex(ending->findData(int(c.ending)));
        form.Memo2->setPlainText(c.text);
        EXPECT_TRUE(Click(form.Button2).empty());
        EXPECT_EQ(pair.Read(c.bytes.size()), c.bytes);
    }

    const QString bad = QStringLiteral("01 0g 02");
    QString error; // the network pages' conversion error for the same text
    try {
        BytesFromHexText(bad);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    ASSERT_FALSE(error.isEmpty());
    form.Memo2->setPlainText(bad);
    const std::vector<ShownBox> boxes = Click(form.Button2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, error);
    form.ComOptions.Repeat->setChecked(true);
    EXPECT_TRUE(WaitUntil([&] { return !form.ComOptions.Repeat->isChecked(); }));
    EXPECT_EQ(form.StatusBar1->PanelText(0), QStringLiteral("定时发送已停止：%1").arg(error));

    form.Memo2->setPlainText(QStringLiteral("7C"));
    form.Button2->click();
    EXPECT_EQ(pair.Read(3), "|\r\n") << "nothing went out before";
    form.chk_ComHexSend->setChecked(false);
    form.Button2->click();
    EXPECT_EQ(pair.Read(4), "7C\r\n");
}

TEST_F(SerialPanel, ReceivedBytesAppearInMemo1AsTextOrHex)
{
    Open();
    const struct {
        QByteArray bytes;
        bool hex;
        QString shown;
    } cases[] = {
        {"12", false, "12"},
        {"12", true, "31 32 "},
        {QByteArray("A\0B", 3), false, "AB"}, // a zero byte hides nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        form.Button5->click();
        form.chk_ComHex->setChecked(c.hex);
        pair.Write(c.bytes);
        EXPECT_TRUE(WaitUntil([&] { return form.Memo1->toPlainText() == c.shown; }))
            << form.Memo1->toPlainText().toStdString();
    }
}

// A flood that arrives while the window is busy: all of it shows, in order, and
// the window's event loop runs between the pieces it shows.
TEST_F(SerialPanel, AFloodShowsWholeAndInOrderWhileTheWindowKeepsTurning)
{
    QByteArray burst;
    const QByteArray line("2026-12-16 08:00:00 \xB3\xB5\xCE\xBB 0567 \xD5\xFD\xB3\xA3 /P02200567>\r\n");
    while (burst.size() < qsizetype{3} * 1024 * 1024)
        burst += line;
    Open();
    for (const bool hex : {false, true}) {
        SCOPED_TRACE(hex ? "hex" : "text");
        form.Button5->click();
        form.chk_ComHex->setChecked(hex);
        const QString expected = hex ? ReceivedText().Hex(burst) : ReceivedText().Text(burst);
        // The device sends it all while the window does nothing else.
        std::thread device([&] { pair.Write(burst); });
        device.join();
        // Characters shown; in hex form the box's paragraph breaks are not counted.
        const auto count = [&] {
            const QTextDocument* text = form.Memo1->document();
            return text->characterCount() - (hex ? text->blockCount() : 1);
        };
        qsizetype shown_when_timer_fired = -1;
        QTimer::singleShot(0, [&] { shown_when_timer_fired = count(); });
        const auto shown = [&] { return hex ? form.Memo1->toPlainText().remove(u'\n') : form.Memo1->toPlainText(); };
        ASSERT_TRUE(WaitUntil([&] { return count() >= expected.size(); }));
        EXPECT_TRUE(shown() == expected);
        EXPECT_GE(shown_when_timer_fired, 0);
        EXPECT_LT(shown_when_timer_fired, expected.size() / 2);
    }
}

// What the port sends and receives goes to the traffic log, named by the
// port. A log whose writes fail says so once in the status bar, and the port
// goes on as before.
TEST_F(SerialPanel, TheTrafficLogHasWhatThePortSendsAndReceives)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("traffic.log"));
    {
        TrafficLog log(path);
        form.SetTrafficLog(&log);
        Open();
        form.Memo2->setPlainText(QStringLiteral("车位"));
        form.Button2->click();
        EXPECT_EQ(pair.Read(4), "\xB3\xB5\xCE\xBB");
        pair.Write("ok\r\n");
        EXPECT_TRUE(WaitUntil([&] { return form.Memo1->toPlainText() == "ok\n"; }));
        log.Finish();
    }
    const std::vector<TrafficLine> expected{
        {QStringLiteral("TX"), QStringLiteral("serial"), QStringLiteral("COM1"), "\xB3\xB5\xCE\xBB"},
        {QStringLiteral("RX"), QStringLiteral("serial"), QStringLiteral("COM1"), "ok\r\n"},
    };
    EXPECT_EQ(ReadTrafficLines(path), expected);

    FullFileSystem disk;
    ASSERT_TRUE(disk.Mounted()) << "mounting a small tmpfs takes root";
    TrafficLog full(disk.FilePath(QStringLiteral("traffic.log")));
    form.SetTrafficLog(&full);
    const QString failed = QStringLiteral("流量日志写入失败（%1），已停止记录").arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    form.Memo2->setPlainText(QStringLiteral("one"));
    form.Button2->click();
    EXPECT_EQ(pair.Read(3), "one");
    EXPECT_TRUE(WaitUntil([&] { return form.StatusBar1->PanelText(0) == failed; }));
    form.StatusBar1->SetPanelText(0, QString()); // said once: it stays empty
    form.Memo2->setPlainText(QStringLiteral("two"));
    form.Button2->click();
    EXPECT_EQ(pair.Read(3), "two");
    full.Finish(); // the writer has ended: what it posted is all there is
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(form.StatusBar1->PanelText(0), QString());
}

// Each failed open shows the one notice once and leaves the panel closed; once
// the cause is gone, the next click opens.
TEST_F(SerialPanel, AFailedOpenShowsTheNoticeOnceAndTheNextClickTriesAgain)
{
    TComm holder; // another user of the device
    UsePanelSettings(holder, pair.Name());
    CommProbe holder_events{holder};
    // The holder opens and waits until its write thread has gone idle: no thread
    // posts while the notice is up (Qt queues posted events under a lock the
    // thread sanitizer cannot see).
    const auto hold = [&] {
        holder.OpenPort();
        EXPECT_TRUE(WaitUntil([&] { return holder_events.empties == 1; }));
    };
    const struct {
        const char* what;
        std::function<void()> cause;
        std::function<void()> fix;
        const char* status; // the component's message, after the port's name
    } cases[] = {
        {"no such device", [&] { config.Link("COM1", config.Ports() / "missing"); },
         [&] { config.Link("COM1", pair.Name()); }, "Error opening serial port"},
        {"not a serial device", [&] { config.Link("COM1", "/dev/null"); }, [&] { config.Link("COM1", pair.Name()); },
         "File handle is not a comm handle"},
        {"held by another user", hold, [&] { holder.ClosePort(); }, "Error opening serial port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.cause();
        for (int attempt = 0; attempt < 2; ++attempt) {
            form.StatusBar1->SetPanelText(0, QString());
            ExpectOneNotice(Click(form.Button1));
            ExpectOpen(false);
            EXPECT_TRUE(form.StatusBar1->PanelText(0).startsWith(QStringLiteral("COM1 打开失败：") + c.status))
                << form.StatusBar1->PanelText(0).toStdString();
        }
        c.fix();
        Open();
        EXPECT_TRUE(Click(form.Button1).empty());
        ExpectOpen(false);
    }
}

TEST_F(SerialPanel, ADeviceTheUserMayNotOpenShowsTheNotice)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any device; run as another user to see this case";
    ASSERT_EQ(chmod(pair.Name().c_str(), 0), 0);
    ExpectOneNotice(Click(form.Button1));
    ExpectOpen(false);
    // What to do reaches the operator.
    EXPECT_TRUE(form.StatusBar1->PanelText(0).contains(QStringLiteral("dialout")))
        << form.StatusBar1->PanelText(0).toStdString();
    ASSERT_EQ(chmod(pair.Name().c_str(), S_IRUSR | S_IWUSR), 0);
    Open();
}

// Descriptors of this process open on the device, also once it is gone.
int DescriptorsOn(const std::string& device)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target == device || target == device + " (deleted)")
            ++count;
    }
    return count;
}

// A device that goes away closes the port as Button1 would, frees the
// device, and says which port was lost; no notice. Once the device is back,
// the next click opens it.
TEST_F(SerialPanel, ADeviceThatGoesAwayClosesThePortAndSaysWhich)
{
    const int before = DescriptorsOn(pair.Name());
    Open();
    EXPECT_EQ(DescriptorsOn(pair.Name()), before + 1);
    const std::vector<ShownBox> boxes = AnswerBoxes([&] {
        pair.CloseMaster();
        EXPECT_TRUE(WaitUntil([&] { return form.Button1->text() == kOpenCaption; }));
    });
    EXPECT_TRUE(boxes.empty());
    ExpectOpen(false);
    EXPECT_EQ(SerialThreads(), 0);
    EXPECT_EQ(DescriptorsOn(pair.Name()), before);
    EXPECT_TRUE(form.StatusBar1->PanelText(0).contains(QStringLiteral("COM1")))
        << form.StatusBar1->PanelText(0).toStdString();

    PtyPair again;
    config.Link("COM1", again.Name());
    Open();
    again.Write("back");
    EXPECT_TRUE(WaitUntil([&] { return form.Memo1->toPlainText() == "back"; }));
}

// Closing the window leaves the port open; when the window goes, so do the
// port's threads, and the device is free again.
TEST_F(SerialPanel, TheWindowEndsWithThePortOpenAndLeavesNoThread)
{
    auto window = std::make_unique<TForm1>();
    EXPECT_TRUE(AnswerBoxes([&] { window->Button1->click(); }).empty());
    ASSERT_TRUE(window->Comm1->Opened());
    window->close();
    EXPECT_TRUE(window->Comm1->Opened());
    window.reset();
    EXPECT_EQ(SerialThreads(), 0);
    Open();
}

} // namespace
