// How closely 定时发送 keeps its interval: 1,000 sends every 10 ms must take
// 10 s within 1 %. Each run sends the network side's send box through the
// window's TCP client to a reader on 127.0.0.1, as the operator's repeat does.
// Figures per run:
//   seconds     time from the first send to the 1,000th
//   drift_pct   how far that is from 999 intervals, in per cent
//   late_ms     the latest any send came after its due time
// The "busy" run gives the event loop 4 ms of other work every 7 ms (a stand-in
// for a window that is drawing), which a timer restarted after each send would
// add up.
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/form1.h"
#include "session/repeated_send.h"

namespace {

constexpr int kSends = 1000;
constexpr int kIntervalMs = 10;

using Clock = std::chrono::steady_clock;

void RepeatDrift(benchmark::State& state, bool busy)
{
    for (auto _ : state) {
        QTcpServer reader;
        reader.listen(QHostAddress::LocalHost);
        TForm1 form;
        form.Edit1->setText(QStringLiteral("127.0.0.1"));
        form.Edit3->setText(QStringLiteral("127.0.0.1"));
        form.Edit2->setText(QString::number(reader.serverPort()));
        form.Button4->click();
        if (!QTest::qWaitFor([&] { return form.Button4->text() == QStringLiteral("断开"); }, 10000)) {
            state.SkipWithError("the window's client did not connect");
            return;
        }
        form.Memo4->setPlainText(QStringLiteral("/P02201234>"));

        // Every send is counted where it leaves: the repeat's own send.
        RepeatedSend* repeat = form.TcpOptions.Repeater;
        const auto send = repeat->Send;
        // Not QTest::qWaitFor: it sleeps between its looks, and the timer with it.
        QEventLoop loop;
        int sent = 0;
        Clock::time_point first, last;
        double lateMs = 0;
        repeat->Send = [&] {
            const auto now = Clock::now();
            if (sent == 0)
                first = now;
            const double due = std::chrono::duration<double, std::milli>(now - first).count() - sent * kIntervalMs;
            lateMs = std::max(lateMs, due);
            if (++sent == kSends) {
                last = now;
                repeat->Stop(QString());
                loop.quit();
            }
            return send();
        };
        QTimer load;
        QObject::connect(&load, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(4)); });
        if (busy)
            load.start(7);
        form.TcpOptions.RepeatMs->setValue(kIntervalMs);
        form.TcpOptions.Repeat->setChecked(true);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = std::chrono::duration<double>(last - first).count();
        load.stop();
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.counters["drift_pct"] = (seconds - (kSends - 1) * kIntervalMs / 1000.0) / ((kSends - 1) * kIntervalMs / 1000.0) * 100;
        state.counters["late_ms"] = lateMs;
    }
}

BENCHMARK_CAPTURE(RepeatDrift, idle, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(RepeatDrift, busy, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
