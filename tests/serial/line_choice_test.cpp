// The serial line's settings as the panel applies them, read back from the
// pseudo-terminal's termios; DTR and RTS at once on an open port; a lost port
// opened again by 自动重连; 十六进制发送 kept in the preferences.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "app/form1.h"
#include "app/preferences.h"
#include "base/unique_fd.h"
#include "serial/arbitrary_baud.h"
#include "serial/comm.h"
#include "tests/common/config_home.h"
#include "tests/common/device_settings.h"
#include "tests/common/modal_boxes.h"
#include "tests/serial/pty_pair.h"

namespace {

constexpr int kWaitMs = 5000;

void Choose(QComboBox* box, const QVariant& value) { box->setCurrentIndex(box->findData(value)); }

struct Panel {
    PtyPair pair;
    ConfigHome home;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<TForm1> form;
    explicit Panel(const QByteArray& conf = {})
    {
        home.Link("COM1", pair.Name());
        if (!conf.isEmpty()) {
            QFile file(Preferences::DefaultFile());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(conf);
        }
        prefs = std::make_unique<Preferences>();
        form = std::make_unique<TForm1>();
        form->SetPreferences(prefs.get());
    }
    void Toggle()
    {
        EXPECT_TRUE(AnswerBoxes([&] { form->Button1->click(); }).empty());
    }
};

// A pseudo-terminal keeps stop bits and flow control in its termios but
// always reports 8 data bits without parity, so those two are read from the
// component, whose mapping to termios has tests of its own.
TEST(SerialLine, TheChosenShapeOfTheLineIsTheDevices)
{
    const struct {
        int dataBits;
        const char* parity;
        const char* stopBits;
        const char* flow;
        TByteSize byteSize;
        TParity parityBits;
        tcflag_t cflag; // of CSTOPB, CRTSCTS
        tcflag_t iflag; // of IXON, IXOFF
    } cases[] = {
        {8, "none", "1", "none", TByteSize::_8, TParity::None, 0, 0},
        {7, "even", "1", "none", TByteSize::_7, TParity::Even, 0, 0},
        {7, "odd", "2", "none", TByteSize::_7, TParity::Odd, CSTOPB, 0},
        {8, "mark", "1", "none", TByteSize::_8, TParity::Mark, 0, 0},
        {6, "space", "1.5", "none", TByteSize::_6, TParity::Space, CSTOPB, 0},
        {5, "none", "1", "rtscts", TByteSize::_5, TParity::None, CRTSCTS, 0},
        {8, "none", "1", "xonxoff", TByteSize::_8, TParity::None, 0, IXON | IXOFF},
    };
    Panel p;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataBits) + c.parity + c.stopBits + c.flow);
        LineControls& line = p.form->ComLine;
        Choose(line.DataBits, c.dataBits);
        Choose(line.Parity, c.parity);
        Choose(line.StopBits, c.stopBits);
        Choose(line.Flow, c.flow);
        p.Toggle();
        ASSERT_TRUE(p.form->Comm1->Opened());
        EXPECT_FALSE(line.Parity->isEnabled()) << "the shape waits while the port is open";
        const termios t = DeviceSettings(p.pair);
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), c.cflag);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflag);
        EXPECT_EQ(p.form->Comm1->ByteSize(), c.byteSize);
        EXPECT_EQ(p.form->Comm1->Parity(), c.parityBits);
        p.Toggle();
        EXPECT_TRUE(line.Parity->isEnabled());
    }
    const QSettings file(Preferences::DefaultFile(), QSettings::IniFormat);
    EXPECT_EQ(file.value("serial/data_bits").toInt(), 8);
    EXPECT_EQ(file.value("serial/flow").toString(), QStringLiteral("xonxoff"));
    EXPECT_EQ(file.value("serial/port").toString(), QStringLiteral("COM1"));
}

// XON/XOFF in the default settings would swallow 0x11 and 0x13: the default
// line passes every byte value.
TEST(SerialLine, WithoutAFileThePortIs8N1AndPassesEveryByte)
{
    Panel p;
    p.Toggle();
    const termios t = DeviceSettings(p.pair);
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    p.pair.Write("\x11\x13" "A");
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->Memo1->toPlainText() == "\x11\x13" "A"; }, kWaitMs));
    EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).allKeys(), QStringList{"serial/port"})
        << "only the port opened is remembered";
}

TEST(SerialLine, SettingsInTheFileHoldInTheOriginalLayout)
{
    Panel p("[serial]\ndata_bits=7\nparity=even\nstop_bits=1\nport=COM1\n");
    EXPECT_EQ(p.form->Layout(), WindowLayout::Original);
    p.Toggle();
    EXPECT_EQ(p.form->Comm1->ByteSize(), TByteSize::_7);
    EXPECT_EQ(p.form->Comm1->Parity(), TParity::Even);
    EXPECT_TRUE(p.form->Comm1->Opened());
}

// A pseudo-terminal has no modem lines: the component's own settings show
// what DTR and RTS were given, and the lamps stay grey.
TEST(SerialLine, DtrAndRtsActAtOnceAndTheLampsOfADeviceWithoutLinesAreGrey)
{
    Panel p;
    p.Toggle();
    LineControls& line = p.form->ComLine;
    line.Dtr->setChecked(false);
    EXPECT_EQ(p.form->Comm1->DtrControl(), TDtrControl::DtrDisable);
    line.Rts->setChecked(false);
    EXPECT_EQ(p.form->Comm1->RtsControl(), TRtsControl::RtsDisable);
    line.Dtr->setChecked(true);
    EXPECT_EQ(p.form->Comm1->DtrControl(), TDtrControl::DtrEnable);
    EXPECT_FALSE(p.form->Comm1->ModemStatus());
    for (const QLabel* lamp : line.Lamps)
        EXPECT_TRUE(lamp->styleSheet().contains("#c0c0c0")) << lamp->text().toStdString();
}

TEST(SerialLine, TheWorkbenchTakesATypedRate)
{
    Panel p;
    p.form->ShowLayout(WindowLayout::Workbench);
    ASSERT_TRUE(p.form->ComboBox3->isEditable());
    p.form->ComboBox3->setEditText("43210");
    p.Toggle();
    EXPECT_EQ(OutputRate(p.pair.Slave()), 43210u);
    p.Toggle();
    p.form->ShowLayout(WindowLayout::Original);
    EXPECT_FALSE(p.form->ComboBox3->isEditable());
}

// The device of the open COM1 goes away, and a new one appears under the
// same link: 自动重连 opens it, and without it the port stays closed.
TEST(SerialLine, ReopenOpensTheLostPortWhenItsLinkLeadsToADeviceAgainAndOnlyThen)
{
    for (const bool reopen : {true, false}) {
        SCOPED_TRACE(reopen ? "reopen" : "no reopen");
        Panel p;
        p.form->ComLine.Reopen->setChecked(reopen);
        p.Toggle();
        p.pair.CloseMaster();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p.form->Comm1->Opened(); }, kWaitMs));

        PtyPair again;
        p.home.Link("COM1", again.Name());
        if (!reopen) {
            p.home.Link("probe", again.Name()); // listed once the watch has seen the change
            EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->ComboBox1->findText("probe") >= 0; }, kWaitMs));
            EXPECT_FALSE(p.form->Comm1->Opened());
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->Comm1->Opened(); }, kWaitMs));
        EXPECT_EQ(p.form->StatusBar1->PanelText(0), QStringLiteral("串口 COM1 已重新打开"));
        again.Write("back");
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->Memo1->toPlainText() == "back"; }, kWaitMs));
    }
}

// socat making a pseudo-terminal pair anew each time it starts, behind links
// of its own in a folder the port watch knows nothing of, as a device server
// or a simulator does: the port opens Link(), the test plays the device at
// Peer(). socat is started with posix_spawn, not QProcess: the thread
// sanitizer cannot follow a fork of a process with threads.
class SocatDevice {
public:
    ~SocatDevice() { Stop(); }
    std::filesystem::path Link() const { return folder_.filePath(QStringLiteral("ttyA")).toStdString(); }
    void Start()
    {
        std::string words[] = {"socat", "pty,raw,echo=0,link=" + Link().string(),
                               "pty,raw,echo=0,link=" + Peer().string()};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
        ASSERT_EQ(posix_spawnp(&pid_, "socat", nullptr, nullptr, argv, environ), 0);
        // Both links lead to a device once socat has made its pair.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::filesystem::exists(Link()) && std::filesystem::exists(Peer()); }, kWaitMs));
    }
    // socat ends and takes its links away.
    void Stop()
    {
        peer_.Reset();
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        EXPECT_EQ(::waitpid(pid_, nullptr, 0), pid_);
        pid_ = 0;
    }
    // The device sends; the peer stays open until the next stop.
    void Write(const QByteArray& bytes)
    {
        peer_.Reset(::open(Peer().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_EQ(::write(peer_.Get(), bytes.constData(), bytes.size()), bytes.size());
    }

private:
    std::filesystem::path Peer() const { return folder_.filePath(QStringLiteral("peer")).toStdString(); }
    QTemporaryDir folder_;
    pid_t pid_ = 0;
    UniqueFd peer_;
};

// COM5 links to a pseudo-terminal that socat makes behind a link of its own,
// outside every watched folder. Its device goes away with socat and comes back
// when socat starts again: 自动重连 follows the links from the lost port's
// name, hop by hop, and opens the port again, whether socat's link went with
// it or was left behind leading nowhere (as a killed socat leaves it; a link
// to its old /dev/pts/N could lead to another test's terminal).
TEST(SerialLine, ReopenFollowsTheLinksOfTheLostPortWhereverTheyLie)
{
    for (const bool leftBehind : {false, true}) {
        SCOPED_TRACE(leftBehind ? "link left behind" : "link gone");
        Panel p;
        SocatDevice device;
        device.Start();
        p.home.Link("COM5", device.Link());
        p.form->ComboBox1->setCurrentIndex(4);
        p.form->ComLine.Reopen->setChecked(true);
        p.Toggle();
        ASSERT_TRUE(p.form->Comm1->Opened());

        device.Stop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p.form->Comm1->Opened(); }, kWaitMs));
        if (leftBehind)
            std::filesystem::create_symlink(device.Link().parent_path() / "gone", device.Link());
        // The port watch looks once right after the loss; what opens the port
        // after this wait is its watch on the links' folders.
        QTest::qWait(500);
        EXPECT_FALSE(p.form->Comm1->Opened());
        device.Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->Comm1->Opened(); }, kWaitMs));
        EXPECT_EQ(p.form->StatusBar1->PanelText(0), QStringLiteral("串口 COM5 已重新打开"));
        device.Write("back");
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.form->Memo1->toPlainText() == "back"; }, kWaitMs));
    }
}

// 十六进制发送 is off without the file, is written as serial/hex_send when it
// changes, and holds at the next start, where the send box goes out as bytes.
TEST(SerialLine, HexSendIsKeptInThePreferences)
{
    QByteArray conf;
    {
        Panel p;
        EXPECT_FALSE(p.form->chk_ComHexSend->isChecked());
        p.form->chk_ComHexSend->setChecked(true);
        QFile file(Preferences::DefaultFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        conf = file.readAll();
        EXPECT_EQ(QSettings(Preferences::DefaultFile(), QSettings::IniFormat).value("serial/hex_send").toString(),
                  QStringLiteral("true"));
    }
    Panel next(conf);
    EXPECT_TRUE(next.form->chk_ComHexSend->isChecked());
    next.Toggle();
    next.form->Memo2->setPlainText(QStringLiteral("41 42"));
    next.form->Button2->click();
    EXPECT_EQ(next.pair.Read(2), "AB");
}

} // namespace

// A pseudo-terminal takes neither 7 data bits nor parity: the port opens all
// the same, and the status bar names what the device kept of its own.
TEST(SerialLine, TheStatusBarNamesTheSettingsTheDeviceRefused)
{
    const struct {
        int dataBits;
        const char* parity;
        QString status;
    } cases[] = {
        {7, "even", QStringLiteral("COM1 已打开；设备未接受：数据位 7、校验 偶校验")},
        {8, "none", QString()}, // all taken: the open says nothing
    };
    Panel p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataBits);
        p.form->StatusBar1->SetPanelText(0, QString());
        Choose(p.form->ComLine.DataBits, c.dataBits);
        Choose(p.form->ComLine.Parity, c.parity);
        p.Toggle();
        ASSERT_TRUE(p.form->Comm1->Opened());
        EXPECT_EQ(p.form->StatusBar1->PanelText(0), c.status);
        p.Toggle();
    }
}
