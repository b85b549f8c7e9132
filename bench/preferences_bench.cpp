// The preferences file at its limits: read and one choice written on a file
// of 1 MiB (the largest that is read: a layout switch writes the layout and
// the workbench's place, once each), and a 100 MB file, which is not read at
// all. Figures: time per operation and the process's resident memory after.
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/preferences.h"
#include "bench/process_usage.h"

namespace {

// A file of `size` bytes that chooses the workbench, padded with comments.
QString FileOf(const QTemporaryDir& folder, qint64 size)
{
    const QString path = folder.filePath(QStringLiteral("tcpcom.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray keys = "[window]\nlayout=workbench\nworkbench_geometry=@Rect(10 20 940 736)\n";
    file.write(keys);
    const QByteArray comment = "; " + QByteArray(77, '#') + '\n';
    for (qint64 left = size - keys.size(); left > 0; left -= comment.size())
        file.write(comment.first(std::min<qint64>(left, comment.size())));
    return path;
}

void Report(benchmark::State& state) { state.counters["rss_MiB"] = double(ResidentKiB()) / 1024; }

void BM_ReadLargest(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = FileOf(folder, Preferences::kLargestFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(Preferences(path).Layout());
    Report(state);
}
BENCHMARK(BM_ReadLargest)->Unit(benchmark::kMillisecond);

void BM_LayoutSwitchOnLargest(benchmark::State& state)
{
    QTemporaryDir folder;
    Preferences preferences(FileOf(folder, Preferences::kLargestFile));
    int switches = 0;
    for (auto _ : state) {
        ++switches;
        preferences.SetWorkbenchPlace({QRect(10, 20, 940 + switches % 2, 736), false});
        preferences.SetLayout(switches % 2 ? WindowLayout::Original : WindowLayout::Workbench);
    }
    Report(state);
}
BENCHMARK(BM_LayoutSwitchOnLargest)->Unit(benchmark::kMillisecond);

void BM_ReadRefused100MB(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = FileOf(folder, 100 * 1000 * 1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(Preferences(path).Layout());
    Report(state);
}
BENCHMARK(BM_ReadRefused100MB)->Unit(benchmark::kMillisecond);

} // namespace
