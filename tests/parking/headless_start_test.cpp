// The broadcast without a window refuses to start, with a message and an exit
// status a service manager can act on: a settings file that gives no
// connection string (status 1), bad options (status 2), a port another
// program holds (status 1, with the system's reason).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kExitWaitMs = 10000;
constexpr quint16 kAnyPort = 7799; // never listened on: the program stops before

// The program ran to its end with `status`, printed `text` on one channel and
// nothing on the other.
void ExpectEnded(ProgramProcess& program, int status, const QByteArray& text, bool onStandardOutput)
{
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), status);
    const QByteArray shown = onStandardOutput ? program.Output() : program.ErrorOutput();
    const QByteArray other = onStandardOutput ? program.ErrorOutput() : program.Output();
    EXPECT_TRUE(shown.contains(text)) << shown.toStdString();
    EXPECT_EQ(other, QByteArray());
}

// Settings files that give no connection string.
struct SettingsCase {
    const char* name;
    enum { File, Directory, Missing, Unreadable, Fifo, Device } what;
    QByteArray content; // of the file, for File and Unreadable
    const char* reason;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class ParkingHeadlessSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(ParkingHeadlessSettings, ExitsWithOneAndNamesTheFileAndTheReason)
{
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    // Open to every user: an unprivileged program must reach the file itself.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    QString path = dir.filePath(QStringLiteral("RegInfo.INI"));
    if (c.what == SettingsCase::Directory) {
        path = dir.filePath(QStringLiteral("settings"));
        ASSERT_TRUE(QDir().mkdir(path));
    } else if (c.what == SettingsCase::Fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (c.what == SettingsCase::Device) {
        path = QStringLiteral("/dev/zero");
    } else if (c.what != SettingsCase::Missing) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        if (c.what == SettingsCase::Unreadable) {
            ASSERT_TRUE(file.setPermissions({}));
        }
    }

    ProgramProcess program(HeadlessArguments(path, kAnyPort), ProgramProcess::User::Unprivileged);
    ExpectEnded(program, 1, QStringLiteral("tcpcom: settings file %1: %2\n").arg(path, c.reason).toUtf8(), false);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParkingHeadlessSettings,
    testing::Values(
        SettingsCase{"Directory", SettingsCase::Directory, {}, "is a directory"},
        SettingsCase{"Missing", SettingsCase::Missing, {}, "No such file or directory"},
        // a FIFO with no writer, and a device that never ends
        SettingsCase{"Fifo", SettingsCase::Fifo, {}, "is not a regular file"},
        SettingsCase{"Device", SettingsCase::Device, {}, "is not a regular file"},
        SettingsCase{"LongLine", SettingsCase::File, QByteArray(100 << 20, ';'), "first line longer than 64 KiB"},
        // chmod 000; as root the program runs as user nobody, so the mode holds
        SettingsCase{"Unreadable", SettingsCase::Unreadable, "Driver=SQLite3;Database=a.db\r\n", "Permission denied"},
        SettingsCase{"Empty", SettingsCase::File, "", "its first line is empty"},
        SettingsCase{"EmptyFirstLine", SettingsCase::File, "\r\nDriver=SQLite3;Database=a.db\r\n",
                     "its first line is empty"},
        SettingsCase{"Binary", SettingsCase::File, QByteArray::fromHex("7f454c4602010100000000000000000003003e00"),
                     "its first line is not text"},
        SettingsCase{"NotUtf8", SettingsCase::File, "Driver=SQLite3;Database=\xb3\xb5.db\r\n",
                     "its first line is not text"}),
    [](const auto& test) { return std::string(test.param.name); });

// Options the program does not take, and the version, which it prints and ends.
struct UsageCase {
    const char* name;
    QStringList arguments; // after --headless
    int status;
    QByteArray text; // on standard error for a bad option, on standard output for the version
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ParkingHeadlessUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(ParkingHeadlessUsage, EndsWithTheStatusAndTheText)
{
    const UsageCase& c = GetParam();
    ProgramProcess program(QStringList{"--headless"} + c.arguments);
    ExpectEnded(program, c.status, c.text, c.status == 0);
    if (c.status == 2) {
        EXPECT_TRUE(program.ErrorOutput().contains("--help")) << "the message points at the help";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ParkingHeadlessUsage,
    testing::Values(UsageCase{"PortZero", {"--port", "0"}, 2, "port '0'"},
                    UsageCase{"PortAbove65535", {"--port", "70000"}, 2, "port '70000'"},
                    UsageCase{"PortNotANumber", {"--port", "abc"}, 2, "port 'abc'"},
                    UsageCase{"TotalNegative", {"--total", "-1"}, 2, "total '-1'"},
                    UsageCase{"TotalNotANumber", {"--total", "x"}, 2, "total 'x'"},
                    UsageCase{"UnknownOption", {"--bogus"}, 2, "'bogus'"},
                    UsageCase{"ReceiveLimitTooLarge", {"--receive-limit", "2048"}, 2, "receive limit '2048'"},
                    UsageCase{"TrafficLogInAMissingFolder", {"--log-traffic", "/no such folder/t.log"}, 1,
                              "tcpcom: traffic log /no such folder/t.log: No such file or directory\n"},
                    UsageCase{"Version", {"--version"}, 0, "TCP-COM " TCPCOM_VERSION "\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Without a display and without --headless there is no window to open: the
// program says what to do instead of aborting.
TEST(ParkingWindowWithoutDisplay, SaysWhatToDoAndExitsWithOne)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{"--start"}}) {
        ProgramProcess program(arguments);
        ExpectEnded(program, 1,
                    "tcpcom: no display: start it in a desktop session, or use --headless for the broadcast\n", false);
    }
}

// --start is what the broadcast without a window always does: it is taken.
TEST(ParkingHeadlessStart, IsTakenWithHeadless)
{
    SqliteDatabase database;
    QTemporaryDir dir;
    const uint16_t port = UnusedPort();
    ProgramProcess program(HeadlessArguments(WriteSettings(dir.path(), database.ConnectionString()), port) +
                           QStringList{"--start"});
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(program.WaitUntilListening(port));
}

// A FIFO as the preferences file holds neither start: each listens at once,
// with the defaults, after one warning that names the file.
TEST(ParkingPreferencesFifo, HoldsNeitherStart)
{
    SqliteDatabase database;
    QTemporaryDir dir;
    const QString settings = WriteSettings(dir.path(), database.ConnectionString());
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("tcpcom")));
    const QString fifo = config.filePath(QStringLiteral("tcpcom/tcpcom.conf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList environment = {"XDG_CONFIG_HOME=" + config.path()};
    const struct {
        const char* name;
        QStringList arguments;
        QStringList environment;
    } starts[] = {
        {"without a window", {"--headless"}, environment},
        {"the window", {"--start"}, environment + QStringList{"QT_QPA_PLATFORM=offscreen"}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        const uint16_t port = UnusedPort();
        ProgramProcess program(start.arguments + QStringList{"--settings", settings, "--port", QString::number(port)},
                               {.environment = start.environment});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(program.WaitUntilListening(port)) << program.LogLines().join(u'\n').toStdString();
        EXPECT_EQ(program.ErrorOutput().count("tcpcom: preferences file " + QFile::encodeName(fifo) +
                                              " - not a regular file - the defaults are used"),
                  1)
            << program.ErrorOutput().toStdString();
    }
}

// Without --settings, RegInfo.INI is looked for in the current directory,
// then in the user's config folder, then in /etc/tcpcom; the start-up line
// names the file used, or the built-in string's server when none was found.
TEST(ParkingHeadlessSettingsSearch, FindsTheConfigFoldersFileAndSaysWhichWasUsed)
{
    ASSERT_FALSE(QFile::exists(QStringLiteral("RegInfo.INI"))) << "the tests run where there is none";
    SqliteDatabase database;
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("tcpcom")));
    const QString settings = WriteSettings(config.filePath(QStringLiteral("tcpcom")), database.ConnectionString());
    ASSERT_TRUE(settings.endsWith(QStringLiteral("/tcpcom/RegInfo.INI"))) << settings.toStdString();
    const uint16_t port = UnusedPort();
    const QStringList arguments = {"--headless", "--port", QString::number(port)};
    {
        ProgramProcess program(arguments, {.environment = {"XDG_CONFIG_HOME=" + config.path()}});
        ASSERT_TRUE(program.Started());
        EXPECT_TRUE(program.WaitForLine(
            QRegularExpression(" starting: settings " + QRegularExpression::escape(settings) + " - port "), 10000));
        const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
        // The database has no tables: the failed count names the file's database.
        EXPECT_TRUE(program.WaitForLine(QRegularExpression(" tcpcom\\.database count failed: .* database " +
                                                           QRegularExpression::escape(database.Path()) + "$"),
                                        20000))
            << program.LogLines().join(u'\n').toStdString();
    }
    QFile::remove(settings);
    if (QFile::exists(QStringLiteral("/etc/tcpcom/RegInfo.INI")))
        GTEST_SKIP() << "this machine has a system-wide /etc/tcpcom/RegInfo.INI";
    ProgramProcess program(arguments, {.environment = {"XDG_CONFIG_HOME=" + config.path()}});
    ASSERT_TRUE(program.Started());
    const std::optional<QString> line =
        program.WaitForLine(QRegularExpression(" starting: no settings file \\(looked for RegInfo\\.INI, "), 10000);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->contains(config.path() + "/tcpcom/RegInfo.INI, /etc/tcpcom/RegInfo.INI)")) << line->toStdString();
    EXPECT_TRUE(line->contains("server ")) << line->toStdString();
}

TEST(ParkingHeadlessPortInUse, TheSecondInstanceExitsWithOneAndTheSystemsReasonWhileTheFirstServesOn)
{
    SqliteDatabase database;
    QTemporaryDir dir;
    const QString settings = WriteSettings(dir.path(), database.ConnectionString());
    const uint16_t port = UnusedPort();
    ProgramProcess first(HeadlessArguments(settings, port));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitUntilListening(port));

    ProgramProcess second(HeadlessArguments(settings, port));
    ASSERT_NO_FATAL_FAILURE(ExpectEnded(second, 1, "Address already in use", false));
    const QString refused = QStringLiteral(" tcpcom\\.network cannot listen on port %1 - .*Address already in use");
    EXPECT_TRUE(second.WaitForLine(QRegularExpression(refused.arg(port)), 0)) << second.ErrorOutput().toStdString();

    EXPECT_TRUE(ConnectDisplay(port)->state() == QAbstractSocket::ConnectedState);
    EXPECT_TRUE(first.WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kExitWaitMs));
}

} // namespace
