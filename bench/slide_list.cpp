// The editor's slide list: moving 10,000 rows into the document (run before every duration
// display) and back into the list (after every load).

#include "bench/support/WidgetBenchmarks.h"
#include "editor/SlideList.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int RowCount = 10000;

// Each of the 10,000 slides gets a file name padded to five digits (row 7 gives IMG_00007.JPG), a
// caption that changes every 50 rows, and a 90° right rotation on every seventh row (0, 7, 14, …),
// so each transfer carries more than bare names.
void FillShow(TSlideShow& show)
{
    for (int i = 0; i < RowCount; ++i) {
        TSlideItem* slide = show.Add();
        slide->SetFileName(
            QStringLiteral("/home/ann/Pictures/2026/holiday/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
        slide->SetCaption(QStringLiteral("Day %1 by the sea").arg(i / 50));
        slide->SetRotation(i % 7 == 0 ? sr90Right : srNone);
    }
}

void BM_TransferListToDocument(benchmark::State& state)
{
    // The list is built as a child of a plain window that is never shown.
    QWidget window;
    TSlideList list(&window, nullptr, nullptr);
    TSlideShow show;
    FillShow(show);
    // Direction 0 fills the list from the show once before timing, so each timed pass of direction
    // 1 has all 10,000 rows to move back into the document.
    list.TransferSlides(0, &show);
    for (auto _ : state) {
        list.TransferSlides(1, &show);
        benchmark::DoNotOptimize(show.Count());
    }
    // Each iteration counts all RowCount rows, so the report shows rows per second for the whole
    // transfer.
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_TransferListToDocument)->Unit(benchmark::kMillisecond);

void BM_TransferDocumentToList(benchmark::State& state)
{
    QWidget window;
    TSlideList list(&window, nullptr, nullptr);
    TSlideShow show;
    FillShow(show);
    for (auto _ : state) {
        // Every pass transfers the same unchanged 10,000-slide show, so only the move into the
        // list is timed.
        list.TransferSlides(0, &show);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_TransferDocumentToList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWidgetBenchmarks(argc, argv);
}
