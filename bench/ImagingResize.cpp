// Lanczos3 of a photo-like 6000 x 4000 picture to 1920 x 1080 on one thread: the program's own
// resizer (StretchFiltered) and the graphics module's (StretchFilteredDLL), each beside libvips
// resizing the same pixels in memory with its cache off. Every side runs as a process in
// alternating rounds and times its resize after a warm-up, quoting the median of five. Goal for
// StretchFiltered at most 1.3.

// libvips (through GLib) must come before Qt, whose `signals` keyword it uses as a name.
#ifdef TESSARO_HAVE_VIPS
#include <vips/vips.h>
#endif

#include "bench/support/PairedRounds.h"
#include "imaging/core/QvGraphicUtils.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/resample/QvGraphicAntiAliasingV2.h"
#include "tests/support/PhotoLike.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kSourceWidth = 6000, kSourceHeight = 4000, kTargetWidth = 1920, kTargetHeight = 1080;
constexpr int kWarmups = 1, kTimed = 5;

// Each pixel is a 32-bit value, so every scanline holds exactly width uint32_t words; Source and
// LibVipsJob both rely on that width times 4 bytes per row.
std::unique_ptr<TQvBitmap> NewBitmap(int width, int height)
{
    auto bitmap = std::make_unique<TQvBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    bitmap->SetSize(width, height);
    return bitmap;
}

// Each job process builds this scene anew, and every side constructs it with the same arguments,
// so each resizer works on the same pixels.
std::unique_ptr<TQvBitmap> Source()
{
    auto bitmap = NewBitmap(kSourceWidth, kSourceHeight);
    const photolike::TPhotoLike scene(kSourceWidth, kSourceHeight, 3);
    for (int y = 0; y < kSourceHeight; ++y)
        scene.Row(y, static_cast<uint32_t*>(bitmap->ScanLine(y)));
    return bitmap;
}

// Runs six times in all (one warm-up, five timed), drops the first and returns the median of the
// other five. Only `run` is timed; bitmap setup happens before this is called.
double TimeRuns(const std::function<void()>& run)
{
    std::vector<double> seconds;
    for (int i = 0; i < kWarmups + kTimed; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i >= kWarmups)
            seconds.push_back(elapsed);
    }
    return Median(seconds);
}

// The same target bitmap is overwritten on every run. `module` chooses the graphics module's
// resizer over the program's own.
int ProgramJob(bool module)
{
    const auto source = Source();
    const auto target = NewBitmap(kTargetWidth, kTargetHeight);
    ReportJobSeconds(TimeRuns([&] {
        if (module)
            StretchFilteredDLL(source->AsUnknown(), target->AsUnknown(), TResampleFilter::rfLanczos3, 0);
        else
            StretchFiltered(source->AsUnknown(), target->AsUnknown(), TResampleFilter::rfLanczos3, 0);
    }));
    return 0;
}

#ifdef TESSARO_HAVE_VIPS
int LibVipsJob()
{
    if (VIPS_INIT("bench_ImagingResize") != 0)
        return 1;
    // One thread and no operation cache keep repeated resizes of the same input from reusing an
    // earlier result, and match the program side's single thread.
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    const auto source = Source();
    // 6000 x 4000 x 4 gives 96,000,000 bytes, worked out in size_t.
    const size_t bytes = size_t(kSourceWidth) * kSourceHeight * 4;
    std::vector<uint8_t> pixels(bytes);
    // Packs each scanline into one buffer of kSourceWidth * 4 bytes per row, the layout handed to
    // vips_image_new_from_memory below.
    for (int y = 0; y < kSourceHeight; ++y)
        std::memcpy(&pixels[size_t(y) * kSourceWidth * 4], source->ScanLine(y), size_t(kSourceWidth) * 4);
    bool ok = true;
    ReportJobSeconds(TimeRuns([&] {
        // The image is wrapped inside the timed run, so that step counts toward libvips' time.
        VipsImage* in = vips_image_new_from_memory(pixels.data(), bytes, kSourceWidth, kSourceHeight, 4,
                                                   VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        // Horizontal scale 1920/6000 = 0.32 and "vscale" 1080/4000 = 0.27.
        if (vips_resize(in, &out, double(kTargetWidth) / kSourceWidth, "vscale",
                        double(kTargetHeight) / kSourceHeight, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
            // A failed run is recorded, and the remaining runs still go ahead.
            ok = false;
            g_object_unref(in);
            return;
        }
        size_t length = 0;
        // Writing to memory makes libvips actually compute the output; the buffer is freed at
        // once.
        g_free(vips_image_write_to_memory(out, &length));
        g_object_unref(out);
        g_object_unref(in);
    }));
    return ok ? 0 : 1;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    // A true result means this process was started to run a single job. An unknown job name exits
    // with 2.
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "program")
            return ProgramJob(false);
        if (job == "module")
            return ProgramJob(true);
#ifdef TESSARO_HAVE_VIPS
        if (job == "libvips")
            return LibVipsJob();
#endif
        return 2;
    }
#ifdef TESSARO_HAVE_VIPS
    std::printf("photo-like 6000 x 4000 to 1920 x 1080, Lanczos3, one thread; median of %d per round\n\n", kTimed);
    const TCommand vips = SelfJob("libvips in-process, cache off", "libvips");
    // The program and libvips jobs run as separate processes in alternating rounds, against the
    // goal of 1.3.
    RunPairedRounds({"Lanczos3 of 6000x4000 to 1920x1080, one thread (the program's resizer)", 1.3, 5, 1},
                    SelfJob("StretchFiltered", "program"), vips);
    RunPairedRounds({"Lanczos3 of 6000x4000 to 1920x1080, one thread (the graphics module's resizer)", 1.3, 5, 1},
                    SelfJob("StretchFilteredDLL", "module"), vips);
    return 0;
#else
    std::printf("built without libvips: no peer to compare with\n");
    return 0;
#endif
}
