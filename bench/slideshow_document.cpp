// Saving and loading big shows: the time should grow in step with the number of slides (20,000
// slides about twice 10,000).

#include "foundation/documents/SlideShow4.h"

#include <benchmark/benchmark.h>

namespace {

// Folder names change every 100 slides (slide 250 lies in "Holiday 2"). Every third slide gets a
// caption with quotes, an ampersand, a semicolon and a colon, and every seventh is rotated. Every
// tenth gets a one-file playlist, and every 25th gets its own slide properties, so saving and
// loading exercise more than plain file names.
void FillShow(TSlideShow& show, int slides)
{
    for (int i = 0; i < slides; ++i) {
        TSlideItem* slide
            = show.AddFile(QStringLiteral("/home/user/Pictures/Holiday %1/IMG_%2.jpg").arg(i / 100).arg(i));
        if (i % 3 == 0)
            slide->SetCaption(QStringLiteral("Caption \"%1\" & more; with: text").arg(i));
        if (i % 7 == 0)
            slide->SetRotation(sr90Right);
        if (i % 10 == 0) {
            slide->SetSoundType(stPlayList);
            slide->SoundProperties()->PlaylistCollection()->AddFile(QStringLiteral("sound%1.mp3").arg(i));
        }
        if (i % 25 == 0) {
            TSlideProperties own;
            // 1000 + i gives each such slide its own interval, e.g. 1250 for slide 250.
            own.SetInterval(1000 + i);
            slide->SetSlideProperties(&own);
        }
    }
}

// The show is built and saved once, outside the timed loop, so BM_LoadShow times only the copy
// into a stream and the load.
QByteArray SavedBytes(int slides)
{
    TSlideShow show;
    FillShow(show, slides);
    TMemoryStream stream;
    show.SaveToStream(&stream);
    return stream.ToByteArray();
}

void BM_SaveShow(benchmark::State& state)
{
    TSlideShow show;
    FillShow(show, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMemoryStream stream;
        show.SaveToStream(&stream);
        benchmark::DoNotOptimize(stream.Size());
    }
    // Together with Complexity() at registration, this lets the library fit how the time grows
    // from 10,000 to 20,000 slides.
    state.SetComplexityN(state.range(0));
}

void BM_LoadShow(benchmark::State& state)
{
    const QByteArray bytes = SavedBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TMemoryStream stream;
        // Copying the saved bytes into a fresh stream happens inside the timed loop, so it is part
        // of every load figure.
        stream.WriteBuffer(bytes.constData(), bytes.size());
        TSlideShow show;
        show.LoadFromStream(&stream);
        benchmark::DoNotOptimize(show.Count());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Each size runs for at least 3 seconds.
BENCHMARK(BM_SaveShow)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Complexity();
BENCHMARK(BM_LoadShow)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->MinTime(3.0)->Complexity();
