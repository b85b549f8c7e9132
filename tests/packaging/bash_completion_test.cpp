// The package's bash completion, run by bash with Debian's bash-completion on
// command lines as a user types them: complete_line.bash splits a line as
// readline does, calls the completion and prints what it offers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "tests/common/config_home.h"

namespace {

struct Case {
    const char* line;
    QStringList offered; // sorted, then the completion options asked for; %1 is the device root
};

class PackagingBashCompletion : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists("/usr/share/bash-completion/bash_completion"))
            GTEST_SKIP() << "bash-completion is not installed (Debian package bash-completion)";
        ASSERT_TRUE(dir_.isValid());
        // Devices the completion finds as it finds the system's: the program
        // reads the same folders under TCPCOM_DEVICE_ROOT.
        const QDir root(Root());
        for (const char* folder : {"dev/serial/by-id", "sys/class/tty/ttyS0", "sys/class/tty/ttyS1", "work/logs"})
            ASSERT_TRUE(root.mkpath(folder));
        for (const char* file : {"dev/ttyUSB0", "dev/ttyACM0", "dev/ttyS0", "dev/ttyS1", "work/frames.bin"})
            Write(file, "");
        Write("sys/class/tty/ttyS0/type", "4\n"); // a 16550A
        Write("sys/class/tty/ttyS1/type", "0\n"); // no UART behind it
        ASSERT_TRUE(
            QFile::link("../../ttyUSB0", root.filePath("dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0")));
        config_.Link("COM3", (Root() + "/dev/ttyUSB0").toStdString());
        config_.Link("gps", (Root() + "/dev/ttyACM0").toStdString());
    }

    QString Root() const { return dir_.path(); }

    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile file(QDir(Root()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // What the completion offers for the line's last word, a line each.
    std::string Complete(const QString& line) const
    {
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TCPCOM_DEVICE_ROOT", Root());
        bash.setProcessEnvironment(environment);
        bash.setWorkingDirectory(Root() + "/work");
        bash.start("bash", {"--norc", "--noprofile", TCPCOM_COMPLETE_LINE, TCPCOM_BASH_COMPLETION, line});
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.exitCode(), 0);
        // Nothing on standard error: a fault in the script would show there.
        EXPECT_EQ(bash.readAllStandardError(), QByteArray()) << qPrintable(line);
        return bash.readAllStandardOutput().trimmed().toStdString();
    }

    void Check(const std::vector<Case>& cases) const
    {
        for (const Case& c : cases) {
            QStringList offered;
            for (const QString& text : c.offered)
                offered << InRoot(text);
            EXPECT_EQ(Complete(InRoot(QString::fromUtf8(c.line))), offered.join(u'\n').toStdString()) << c.line;
        }
    }

    QString InRoot(const QString& text) const { return text.contains(u"%1") ? text.arg(Root()) : text; }

private:
    QTemporaryDir dir_;
    ConfigHome config_;
};

const QString kNoSpace = QStringLiteral("compopt -o nospace");

TEST_F(PackagingBashCompletion, OffersTheCommandsAndTheOptionsOfEachCommandOrOfTheWindow)
{
    Check({
        {"tcpcom ", {"bridge", "help", "listen", "send"}},
        {"tcpcom li", {"listen"}},
        {"tcpcom help ", {"bridge", "listen", "send"}},
        {"tcpcom --he", {"--headless", "--help"}},
        {"tcpcom --port 8000 --",
         {"--greet", "--headless", "--help", "--log-traffic", "--log-traffic-size", "--metrics", "--port",
          "--receive-limit", "--settings", "--start", "--total", "--version", "--workbench"}},
        {"tcpcom send serial:/dev/ttyUSB0 --",
         {"--checksum", "--encoding", "--escapes", "--file", "--help", "--hex", "--interval", "--line-ending",
          "--repeat", "--timeout", "--until", "--until-hex", "--wait"}},
        {"tcpcom listen tcp-server:7799 --",
         {"--count", "--duration", "--encoding", "--help", "--hex", "--raw", "--rules", "--timestamps"}},
        {"tcpcom bridge serial:/dev/ttyUSB0 tcp-server:2217 --",
         {"--duration", "--help", "--log-traffic", "--rfc2217", "--shared"}},
        // The window's commands come first or not at all.
        {"tcpcom --start ", {}},
    });
}

TEST_F(PackagingBashCompletion, OffersTheValuesOfOptionsThatTakeFixedOnesAndFilesForFiles)
{
    Check({
        {"tcpcom send tcp:127.0.0.1:7799 --line-ending ", {"cr", "crlf", "lf", "none"}},
        {"tcpcom send tcp:127.0.0.1:7799 --checksum ", {"crc16-ccitt", "crc16-modbus", "crc32", "lrc", "sum8", "xor"}},
        {"tcpcom send --checksum crc", {"crc16-ccitt", "crc16-modbus", "crc32"}},
        {"tcpcom send --checksum=s", {"sum8"}},
        {"tcpcom listen udp:7000 --encoding ", {"gb2312", "utf-8"}},
        {"tcpcom send udp:7000 --file ", {"frames.bin", "logs", "compopt -o filenames"}},
        {"tcpcom listen tcp-server:7799 --rules fr", {"frames.bin", "compopt -o filenames"}},
        {"tcpcom bridge a b --log-traffic l", {"logs", "compopt -o filenames"}},
        {"tcpcom --settings f", {"frames.bin", "compopt -o filenames"}},
        // Numbers and texts are the user's.
        {"tcpcom send tcp:127.0.0.1:7799 --wait ", {}},
        {"tcpcom send tcp:127.0.0.1:7799 --until ", {}},
        {"tcpcom bridge a b --duration=", {}},
    });
}

TEST_F(PackagingBashCompletion, OffersTargetsWhereTheCommandTakesThemAndSerialDevicesAfterSerial)
{
    Check({
        {"tcpcom send ", {"serial:", "tcp-server:", "tcp:", "udp:", kNoSpace}},
        {"tcpcom listen --timestamps tc", {"tcp-server:", "tcp:", kNoSpace}},
        // An option's value is not a target: the target is still to come.
        {"tcpcom send --timeout 5 --hex u", {"udp:", kNoSpace}},
        {"tcpcom bridge serial:/dev/ttyUSB0 --rfc2217 tcp", {"tcp-server:", "tcp:", kNoSpace}},
        // send's second word is its data, and bridge takes two targets only.
        {"tcpcom send serial:/dev/ttyUSB0 ", {}},
        {"tcpcom bridge serial:/dev/ttyUSB0 tcp-server:2217 ", {}},
        {"tcpcom help s", {"send"}},
        // Readline replaces what follows the word's last ':', so that is what
        // is offered. A ttyS whose type is 0 has no UART and is left out, as is
        // a link in the ports folder not named COMn.
        {"tcpcom send serial:",
         {"%1/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", "%1/dev/ttyACM0", "%1/dev/ttyS0", "%1/dev/ttyUSB0",
          "COM3"}},
        {"tcpcom listen serial:%1/dev/ttyU", {"%1/dev/ttyUSB0"}},
        {"tcpcom bridge tcp-server:2217 serial:C", {"COM3"}},
        {"tcpcom send serial:%1/dev/ttyUSB0,", {}},
        {"tcpcom send tcp:", {}},
    });
}

} // namespace
