// Find in a full receive box: Memo3 filled through AppendReceived to its
// default limit of 32 Mi characters with received lines, then a search that
// finds nothing (from the middle to the end and round from the start: one and
// a half times the text) and one from the end that wraps round to the first
// lines, with and without regard to case. Beside it, a search in a copy of the
// box's whole text (QString's search), which the find bar does not use: it is
// slower on a full box than QTextDocument's search paragraph by paragraph.
#include <QPlainTextEdit>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <memory>

#include "app/find_bar.h"
#include "app/form1.h"
#include "app/received_display.h"

namespace {

std::unique_ptr<TForm1> full; // goes before the application does

TForm1& FullWindow()
{
    if (!full) {
        auto made = std::make_unique<TForm1>();
        QByteArray batch;
        qint64 line = 0;
        // Up to the last batch that fits: one more would trim the box to 7/8.
        while (made->Memo3->document()->characterCount() < TForm1::kDefaultReceiveLimit - 128 * 1024) {
            batch.clear();
            while (batch.size() < 64 * 1024)
                batch += QByteArray("2026-12-16 08:00:00 device 17 reading ") + QByteArray::number(line++)
                    + " ok, temperature 21.5, flow 3.25 l/min\n";
            AppendReceived(made->Memo3, batch, false);
        }
        made->OpenFindBar(made->Memo3);
        full = std::move(made);
    }
    return *full;
}

// Not in the box: every search reads the whole text.
const QString kAbsent = QStringLiteral("reading 999999999 ");

void BM_FindBar(benchmark::State& state)
{
    TForm1& form = FullWindow();
    FindBar& bar = *form.Finder;
    bar.Text->setText(kAbsent);
    bar.MatchCase->setChecked(state.range(0) == 1);
    bar.Wrap->setChecked(true);
    QTextCursor middle(form.Memo3->document());
    middle.setPosition(form.Memo3->document()->characterCount() / 2);
    for (auto _ : state) {
        form.Memo3->setTextCursor(middle); // to the end, then round from the start: the longest search
        benchmark::DoNotOptimize(bar.Find(false));
    }
    state.counters["chars"] = double(form.Memo3->document()->characterCount());
}
// 0: without regard to case, 1: case sensitive.
BENCHMARK(BM_FindBar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindBarFromEnd(benchmark::State& state)
{
    TForm1& form = FullWindow();
    FindBar& bar = *form.Finder;
    bar.Text->setText(QStringLiteral("device 17 reading 0 "));
    bar.MatchCase->setChecked(state.range(0) == 1);
    bar.Wrap->setChecked(true);
    for (auto _ : state) {
        form.Memo3->moveCursor(QTextCursor::End);
        benchmark::DoNotOptimize(bar.Find(false)); // wraps round to the first lines
    }
}
BENCHMARK(BM_FindBarFromEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WholeTextSearch(benchmark::State& state)
{
    TForm1& form = FullWindow();
    const Qt::CaseSensitivity sensitivity = state.range(0) == 1 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (auto _ : state)
        benchmark::DoNotOptimize(form.Memo3->document()->toRawText().indexOf(kAbsent, 0, sensitivity));
}
BENCHMARK(BM_WholeTextSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
