// How long one count-and-send run takes to reach every guidance display.
//
// The window counts on a SQLite car-park database (1410 of 1500 spaces taken)
// and its TCP server has 1, 100 or 1000 displays connected on 127.0.0.1, each
// a plain non-blocking socket. The count runs on the broadcast's worker
// thread; the sends follow on the window's thread once it has come back. Per
// run:
//   time       from calling SendSpaceCount until the last display has read the
//              whole 10-byte message: the count on the worker thread, the
//              sends and the delivery (manual time)
//   call_us    time spent inside SendSpaceCount itself, which only hands the
//              run to the worker thread and returns, averaged
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "service/descriptor_limit.h"
#include "app/form1.h"
#include "bench/loopback_connect.h"
#include "network/server_socket.h"
#include "parking/database.h"

namespace {

using Clock = std::chrono::steady_clock;
const QByteArray kMessage = "/P0220090>";

bool MakeDatabase(const QString& path)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {path, QStringLiteral("CREATE TABLE TC_RunSET (CWZS INTEGER); INSERT INTO TC_RunSET VALUES (1500);"
                                       "CREATE TABLE TC_Inoutls (Inout_id INTEGER PRIMARY KEY, Car_no TEXT,"
                                       " In_time TEXT, Out_time TEXT NULL);"
                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                                       " INSERT INTO TC_Inoutls SELECT i, 'B' || i, datetime('now'),"
                                       " CASE WHEN i <= 1410 THEN NULL ELSE datetime('now') END FROM n;")});
    return sqlite.waitForFinished(60000) && sqlite.exitCode() == 0;
}

void BM_SendSpaceCount(benchmark::State& state)
{
    const int displayCount = int(state.range(0));
    QTemporaryDir dir;
    if (!MakeDatabase(dir.filePath(QStringLiteral("carpark.db")))) {
        state.SkipWithError("sqlite3 could not build the database");
        return;
    }
    TForm1 form;
    form.Edit1->setText(QStringLiteral("127.0.0.1"));
    form.Edit3->setText(QStringLiteral("127.0.0.1"));
    form.Edit2->setText(QStringLiteral("0"));
    form.Conn->SetConnectionString(QStringLiteral("Driver=SQLite3;Database=") + dir.filePath(QStringLiteral("carpark.db")));
    form.ComboBox2->setCurrentIndex(1);
    form.ComboBox2Change(form.ComboBox2);
    form.Button4Click(form.Button4);
    form.Timer1->stop();

    // Connect a few at a time and let the window accept them, as displays come in a car park.
    std::vector<int> displays;
    while (int(displays.size()) < displayCount) {
        for (int i = 0; i < 4 && int(displays.size()) < displayCount; ++i)
            displays.push_back(ConnectNonBlocking(form.ServerSocket1->LocalPort()));
        const auto limit = Clock::now() + std::chrono::seconds(20);
        while (form.ServerSocket1->ConnectionCount() < int(displays.size()) && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (form.ServerSocket1->ConnectionCount() != displayCount) {
        state.SkipWithError("not every display was accepted");
        return;
    }

    std::vector<pollfd> polls(displays.size());
    std::vector<int> got(displays.size());
    char buffer[64];
    double callSeconds = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < displays.size(); ++i) {
            polls[i] = {displays[i], POLLIN, 0};
            got[i] = 0;
        }
        size_t done = 0;
        const auto start = Clock::now();
        form.SendSpaceCount();
        callSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        bool whole = true;
        // A count that fails sends nothing: give up on the run after the query time-out and more.
        const auto limit = start + std::chrono::seconds(20);
        while (done < displays.size() && Clock::now() < limit) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (::poll(polls.data(), polls.size(), 1) <= 0)
                continue;
            for (size_t i = 0; i < polls.size(); ++i) {
                if (!(polls[i].revents & POLLIN))
                    continue;
                const ssize_t n = ::recv(polls[i].fd, buffer + 0, sizeof buffer, 0);
                if (n <= 0)
                    continue;
                whole = whole && QByteArray(buffer, n) == kMessage.mid(got[i], n);
                got[i] += int(n);
                if (got[i] == kMessage.size()) {
                    polls[i].fd = -polls[i].fd - 1; // done: poll skips negative descriptors
                    ++done;
                }
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (done < displays.size()) {
            state.SkipWithError("not every display got the message");
            break;
        }
        if (!whole)
            state.SkipWithError("a display got other bytes than the message");
    }
    state.counters["call_us"] = benchmark::Counter(callSeconds * 1e6 / double(state.iterations()));
    for (int fd : displays)
        ::close(fd);
}
BENCHMARK(BM_SendSpaceCount)->Arg(1)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RaiseDescriptorLimit(); // 1000 displays take 2000 descriptors with the server's ends
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
