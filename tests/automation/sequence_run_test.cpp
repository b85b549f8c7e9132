// Sequences on a real pseudo-terminal: each step in order, a wait for the
// device's answer that ends as soon as it comes or fails when it does not,
// and rounds.
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "automation/saved_command.h"
#include "automation/sequence_run.h"
#include "session/serial_session.h"
#include "session/traffic_tap.h"
#include "tests/automation/device_reads.h"
#include "tests/serial/pty_pair.h"

namespace {

// Runs command sequences against a pseudo-terminal opened as a serial port and checks the bytes
// that reach the device, the step texts and the way a run ends. A Bench owns the port, the tap and
// two saved commands, and its Run turns a list of steps into a SequenceRun whose callbacks write
// back into that Bench. Replies written on the device side are what lets an Until step finish.
// Create the Bench before the run, so that the run goes first and its callbacks never point at a
// dead Bench.
constexpr int kWaitMs = 5000;

struct Bench {
    PtyPair pair;
    TrafficTap tap;
    // Declared after the tap it is built on and after the pair, so it is also destroyed before
    // both.
    SerialSession serial{tap};
    std::vector<SavedCommand> commands;
    std::vector<QString> steps;
    // No value means the run has not ended; the tests poll has_value() to tell that from an end
    // with any text.
    std::optional<QString> ended;

    Bench()
    {
        EXPECT_TRUE(serial.Open(QString::fromStdString(pair.Name()), 115200).Ok());
        SavedCommand version;
        version.name = QStringLiteral("version");
        version.text = QStringLiteral("AT+VER?");
        version.lineEnding = LineEnding::CrLf;
        SavedCommand reset;
        reset.name = QStringLiteral("reset");
        // Typed as hex, this is two bytes; the Modbus CRC 0x2280 follows low byte first, so 01 06
        // 80 22 goes out.
        reset.text = QStringLiteral("01 06");
        reset.hex = true;
        reset.checksum = QStringLiteral("crc16-modbus");
        commands = {version, reset};
    }

    std::unique_ptr<SequenceRun> Run(const std::vector<SequenceStep>& list)
    {
        Sequence sequence;
        sequence.name = QStringLiteral("boot");
        sequence.steps = list;
        auto run = std::make_unique<SequenceRun>(tap, sequence, commands);
        run->Send = [this](const SavedCommand& command) { return serial.Send(SavedCommandBytes(command)); };
        run->OnStep = [this](int round, int step, const QString& what) {
            steps.push_back(QStringLiteral("%1.%2 %3").arg(round).arg(step).arg(what));
        };
        run->OnEnded = [this](const QString& failure) { ended = failure; };
        return run;
    }
};

SequenceStep Command(const char* name)
{
    SequenceStep step;
    step.command = QLatin1String(name);
    return step;
}

SequenceStep Until(const char* contains, int timeoutMs)
{
    SequenceStep step;
    step.until = {{"contains", QLatin1String(contains)}};
    step.timeoutMs = timeoutMs;
    // The answer is judged in lines ended by CR LF, so "+VER: 1.2" arrives as a line without OK
    // and the wait goes on to the next one.
    step.frame.delimiter = "\r\n";
    return step;
}

SequenceStep Wait(int ms)
{
    SequenceStep step;
    step.waitMs = ms;
    return step;
}

} // namespace

TEST(AutomationSequence, EachStepRunsInOrderAndAWaitEndsWhenTheAnswerComes)
{
    Bench bench;
    auto run = bench.Run({Command("version"), Until("OK", 5000), Wait(10), Command("reset")});
    run->Start(2);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DeviceReads(bench.pair, 9), QByteArray("AT+VER?\r\n"));
        bench.pair.Write("+VER: 1.2\r\n");
        bench.pair.Write("OK\r\n");
        EXPECT_EQ(DeviceReads(bench.pair, 4).toHex(' '), QByteArray::fromHex("01068022").toHex(' '));
    }
    // The last command can reach the device before OnEnded is called, so the end is waited for
    // separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bench.ended.has_value(); }, kWaitMs));
    EXPECT_EQ(*bench.ended, QString()) << "done";
    EXPECT_FALSE(run->Running());
    // Two rounds of four steps give eight texts; round 2, step 4 is at index (2 - 1) * 4 + (4 - 1)
    // = 7.
    ASSERT_EQ(bench.steps.size(), 8u);
    EXPECT_EQ(bench.steps[0], QStringLiteral("1.1 发送“version”"));
    EXPECT_EQ(bench.steps[1], QStringLiteral("1.2 等待 contains “OK”，至多 5000 毫秒"));
    EXPECT_EQ(bench.steps[2], QStringLiteral("1.3 等待 10 毫秒"));
    EXPECT_EQ(bench.steps[7], QStringLiteral("2.4 发送“reset”"));
}

TEST(AutomationSequence, AWaitThatTimesOutOrAMissingCommandEndsTheRunSayingWhy)
{
    const struct {
        const char* what;
        std::vector<SequenceStep> steps;
        const char* failure;
    } cases[] = {
        {"no answer",
         {Command("version"), Until("OK", 100), Command("reset")},
         "第 2 步超时：100 毫秒内没有收到匹配的数据"},
        {"no such command", {Wait(1), Command("reboot")}, "第 2 步：没有名为“reboot”的命令"},
        {"a wait for nothing that parses",
         {[] {
             SequenceStep step = Until("x", 100);
             // Replaces just the condition. The unclosed group must be reported as a pattern
             // error; a plain timeout after 100 ms would give another text and fail the case.
             step.until = {{"regex", "("}};
             return step;
         }()},
         "第 1 步：正则表达式有误"},
    };
    for (const auto& c : cases) {
        // A new Bench for each case, so that an end left by the case before cannot satisfy the
        // wait.
        Bench bench;
        auto run = bench.Run(c.steps);
        run->Start(1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bench.ended.has_value(); }, kWaitMs)) << c.what;
        EXPECT_TRUE(bench.ended->startsWith(QString::fromUtf8(c.failure))) << bench.ended->toStdString();
    }

    // Until stopped: rounds go on until the operator stops the run.
    Bench bench;
    auto run = bench.Run({Command("version"), Wait(5)});
    run->Start(0);
    // Three rounds of the 9-byte command make 27 bytes, which shows that a count of 0 does not
    // stop after one round.
    EXPECT_EQ(DeviceReads(bench.pair, 27), QByteArray("AT+VER?\r\n").repeated(3));
    run->Stop();
    // Checked without waiting: Stop has to call OnEnded before it returns.
    EXPECT_EQ(bench.ended, QStringLiteral("已停止"));
}
