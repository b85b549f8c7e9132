// The broadcast without a window started while its database is not there:
// cycles that cannot count send nothing, the first cycle after the database
// came up counts and sends, and the log tells each event on a line of its
// own with a time stamp, and never the password.
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/network/loopback_peer.h"
#include "tests/parking/late_database.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/program_process.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kCycleWaitMs = 12000; // a cycle is 11 s: the countdown and the count
// The next cycle after the database came up, not the one after it (22 s on).
constexpr int kNextCycleWaitMs = 16000;
constexpr int kExitWaitMs = 2000;

struct LateCase {
    DatabaseKind kind;
    const char* driverText; // what the driver says while the database is not there
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << KindName(c.kind); }

class ParkingHeadlessLateDatabase : public testing::TestWithParam<LateCase> {};

QRegularExpression Line(const QString& pattern) { return QRegularExpression(pattern); }

// The lines that match each pattern, in this order, with any lines between.
void ExpectInOrder(const QStringList& lines, const QStringList& patterns)
{
    qsizetype next = 0;
    for (const QString& pattern : patterns) {
        const QRegularExpression expression(pattern);
        while (next < lines.size() && !expression.match(lines[next]).hasMatch())
            ++next;
        ASSERT_LT(next, lines.size()) << "no line " << pattern.toStdString() << " in order in:\n"
                                      << lines.join(u'\n').toStdString();
        ++next;
    }
}

// yyyy-MM-ddThh:mm:ss.zzz with the UTC offset, then the category and the
// text; the times in order.
void ExpectStamped(const QStringList& lines)
{
    static const QRegularExpression stamped(QStringLiteral("^(\\S{23}(?:Z|[+-]\\d\\d:\\d\\d)) \\S+ \\S"));
    QDateTime last;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = stamped.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
        ASSERT_TRUE(time.isValid()) << line.toStdString();
        EXPECT_TRUE(!last.isValid() || last <= time) << line.toStdString();
        last = time;
    }
}

TEST_P(ParkingHeadlessLateDatabase, IsUsedFromItsFirstGoodCycleAndEveryEventIsLogged)
{
    const std::unique_ptr<LateDatabase> database = MakeLateDatabase(GetParam().kind);
    if (!database)
        GTEST_SKIP() << kNoPostgres;
    ASSERT_FALSE(database->Password().isEmpty());
    QTemporaryDir dir;
    const QString settings = WriteSettings(dir.path(), database->ConnectionString());
    const uint16_t port = UnusedPort();
    ProgramProcess program(HeadlessArguments(settings, port) + QStringList{"--total", "1000"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilListening(port));
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
    const QString endpoint = QStringLiteral("127\\.0\\.0\\.1:%1").arg(display->localPort());
    ASSERT_TRUE(program.WaitForLine(Line(" display " + endpoint + " connected, 1 connected$"), kCycleWaitMs));

    const std::optional<QString> failed = program.WaitForLine(Line(" tcpcom\\.database count failed: "), kCycleWaitMs);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->contains(QLatin1String(GetParam().driverText))) << failed->toStdString();
    const qsizetype comeUp = program.LogLines().size();
    ASSERT_NO_FATAL_FAILURE(database->ComeUp(3));

    // The next cycle counts and sends; the display got nothing before (its
    // first bytes are this message).
    EXPECT_EQ(ReadBytes(*display, 10, kNextCycleWaitMs), QByteArray("/P0220997>"));
    ASSERT_TRUE(program.WaitForLine(Line(" sent to 1 displays$"), kNextCycleWaitMs, comeUp));
    const QStringList afterComeUp = program.LogLines().mid(comeUp);
    EXPECT_TRUE(afterComeUp.filter(QStringLiteral("count failed")).isEmpty()) << afterComeUp.join(u'\n').toStdString();

    display->disconnectFromHost();
    ASSERT_TRUE(program.WaitForLine(Line(" display " + endpoint + " gone, 0 connected$"), kCycleWaitMs));
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kExitWaitMs));

    const QStringList lines = program.LogLines();
    ExpectStamped(lines);
    const QString portText = QString::number(port);
    ExpectInOrder(lines, {
        " tcpcom\\.broadcast TCP-COM \\S+ starting: settings " + QRegularExpression::escape(settings) + " - port " +
            portText + " without a window$",
        " tcpcom\\.network listening on port " + portText + "$",
        " tcpcom\\.network display " + endpoint + " connected, 1 connected$",
        " tcpcom\\.database count failed: \\S.* - tried driver \\S",
        " tcpcom\\.database count works again after [1-9][0-9]* failed$",
        " tcpcom\\.broadcast count: occupied 3 free 997 sent to 1 displays$",
        " tcpcom\\.network display " + endpoint + " gone, 0 connected$",
        " tcpcom\\.network stopped listening on port " + portText + " and closed 0 display connections$",
    });
    EXPECT_FALSE(program.ErrorOutput().contains(database->Password().toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Databases, ParkingHeadlessLateDatabase,
                         testing::Values(LateCase{DatabaseKind::Sqlite, "[SQLite]"},
                                         LateCase{DatabaseKind::Postgres, "\"tc_inoutls\" does not exist"}),
                         [](const auto& test) { return std::string(KindName(test.param.kind)); });

} // namespace
