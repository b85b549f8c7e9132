/*
 * Checks how growth in a serial device's line counts becomes error and modem events on a TComm.
 * One test compares two count records directly, and others open a TComm on a pseudo-terminal with
 * a factory that feeds it scripted counts. The test and the code that samples share one
 * ScriptedLines record, guarded by its mutex. For an event to arise, the port must be open and
 * have taken a first sample before the counts change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "serial/comm.h"
#include "serial/line_events.h"
#include "tests/serial/comm_probe.h"
#include "tests/serial/process_counts.h"
#include "tests/serial/pty_pair.h"

namespace {

// Test double for the device's line counts. Pseudo-terminals keep none (the real
// source answers Unsupported on them, see below), so line errors and modem lines
// cannot come from a real device here: the test scripts the counts instead.
struct ScriptedLines {
    std::mutex mutex;
    LineCounts counts;
    // Nothing sets this back after Fail, so each later sample fails too.
    SampleResult result = SampleResult::Counts;
    int samples = 0;

    // The callback runs under the lock, so a change to several counts, such as frame, parity and
    // dcd, lands in one sample. It must not call Samples or Fail, because the mutex is not
    // recursive.
    void Change(const std::function<void(LineCounts&)>& change)
    {
        const std::lock_guard lock(mutex);
        change(counts);
    }
    int Samples()
    {
        const std::lock_guard lock(mutex);
        return samples;
    }
    void Fail()
    {
        const std::lock_guard lock(mutex);
        result = SampleResult::Failed;
    }
};

class ScriptedLineEvents : public LineEvents {
public:
    explicit ScriptedLineEvents(std::shared_ptr<ScriptedLines> lines) : lines_(std::move(lines)) {}
    SampleResult Sample(LineCounts& counts) override
    {
        const std::lock_guard lock(lines_->mutex);
        ++lines_->samples;
        // Filled in even when the result is Failed; only the return value tells the two apart.
        counts = lines_->counts;
        return lines_->result;
    }

private:
    std::shared_ptr<ScriptedLines> lines_;
};

LineEventsFactory Scripted(const std::shared_ptr<ScriptedLines>& lines)
{
    // The descriptor is ignored. Each object made here reads the same record, which the captured
    // pointer keeps alive.
    return [lines](int) { return std::make_unique<ScriptedLineEvents>(lines); };
}

} // namespace

TEST(SerialLineEvents, GrownCountsBecomeErrorFlagsAndModemBits)
{
    // Expected values combine bitwise: framing 0x0008 with parity 0x0004 gives 0x000C, and carrier
    // 8 with ring 4 gives 12. Parity grows by 3 yet sets its flag just once.
    const struct {
        const char* name;
        std::function<void(LineCounts&)> change;
        std::uint32_t errors;
        std::uint32_t modem;
    } cases[] = {
        {"nothing", [](LineCounts&) {}, 0, 0},
        {"input queue overflow", [](LineCounts& c) { c.buf_overrun++; }, 0x0001, 0},
        {"overrun", [](LineCounts& c) { c.overrun++; }, 0x0002, 0},
        {"parity", [](LineCounts& c) { c.parity += 3; }, 0x0004, 0},
        {"framing", [](LineCounts& c) { c.frame++; }, 0x0008, 0},
        {"break", [](LineCounts& c) { c.brk++; }, 0x0010, 0},
        {"carrier", [](LineCounts& c) { c.dcd++; }, 0, 8},
        {"ring", [](LineCounts& c) { c.rng++; }, 0, 4},
        {"carrier and ring", [](LineCounts& c) { c.dcd++, c.rng++; }, 0, 12},
        {"framing, parity and carrier", [](LineCounts& c) { c.frame++, c.parity++, c.dcd++; }, 0x000C, 8},
    };
    // Mostly non-zero starting counts show that growth matters, not size: dcd stays at 7 in the
    // first case and must give no modem bit.
    const LineCounts before{.dcd = 7, .rng = 1, .frame = 2, .overrun = 0, .parity = 5, .brk = 0, .buf_overrun = 9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineCounts after = before;
        c.change(after);
        const LineChange change = CompareCounts(before, after);
        EXPECT_EQ(change.errors, c.errors);
        EXPECT_EQ(change.modem, c.modem);
    }
}

TEST(SerialLineEvents, APseudoTerminalKeepsNoCounts)
{
    PtyPair pair;
    LineCounts counts;
    EXPECT_EQ(DeviceLineEvents(pair.Slave())->Sample(counts), SampleResult::Unsupported);
}

TEST(SerialLineEvents, ChangesReachTheEventsErrorsBeforeModem)
{
    const struct {
        const char* name;
        std::function<void(LineCounts&)> change;
        QStringList log;
        QList<std::uint32_t> errors;
        QList<std::uint32_t> modem;
    } cases[] = {
        {"error and carrier in one sample", [](LineCounts& c) { c.frame++, c.parity++, c.dcd++; },
         {"error", "modem"}, {0x000C}, {8}},
        {"carrier and ring in one sample", [](LineCounts& c) { c.dcd++, c.rng++; }, {"modem"}, {}, {12}},
        {"break", [](LineCounts& c) { c.brk++; }, {"error"}, {0x0010}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pair;
        const auto lines = std::make_shared<ScriptedLines>();
        TComm comm(nullptr, Scripted(lines));
        UsePanelSettings(comm, pair.Name());
        CommProbe probe(comm);
        comm.OnSendDataEmpty = nullptr; // only line events in the log
        comm.OpenPort();
        ASSERT_TRUE(WaitUntil([&] { return lines->Samples() > 0; })); // the counts to compare with
        lines->Change(c.change);
        // Waiting for at least the expected number lets a surplus event reach the comparison below
        // and fail there, instead of running into the wait's time limit.
        ASSERT_TRUE(WaitUntil([&] { return probe.log.size() >= c.log.size(); }));
        EXPECT_EQ(probe.log, c.log);
        EXPECT_EQ(probe.errors, c.errors);
        EXPECT_EQ(probe.modem, c.modem);
    }
}

TEST(SerialLineEvents, CountsThatCanNoLongerBeReadAskForAHangUp)
{
    PtyPair pair;
    const auto lines = std::make_shared<ScriptedLines>();
    TComm comm(nullptr, Scripted(lines));
    UsePanelSettings(comm, pair.Name());
    CommProbe probe(comm);
    comm.OpenPort();
    pair.Write("data");
    // The block proves that the port is reading before the counts start to fail.
    ASSERT_TRUE(WaitUntil([&] { return probe.blocks.size() == 1; }));

    lines->Fail();
    ASSERT_TRUE(WaitUntil([&] { return probe.hangups == 1; }));
    // The reading thread has to end by itself, before ClosePort is called.
    ASSERT_TRUE(WaitUntil([&] { return ThreadsNamed("comm-read") == 0; }));
    EXPECT_EQ(probe.blocks, QList<QByteArray>{"data"});
    comm.ClosePort();
    EXPECT_EQ(SerialThreads(), 0);
}
