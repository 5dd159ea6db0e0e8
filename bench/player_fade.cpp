// A cross fade at 1920 x 1080 as the player shows it: the player window full screen on an offscreen
// screen of that size, two photo-like slides and the standard library's cross fade, the whole
// process's processor time (every thread: the effect's, the painting, Qt's) per frame painted,
// beside a memcpy of one 1920 x 1080 frame (once of a frame in the cache, once of frames that are
// not). Each side runs as a process in alternating rounds.
// Goal: at most 3.0, with 58 frames a second or more (printed from separate runs of the fade).

#include "bench/support/PairedRounds.h"
#include "controls/forms/QvApplication.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvDibGraphic.h"
#include "playback/FullScreen4.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionLibs.h"
#include "tests/support/PhotoLike.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFadeMs = 2000, kCopies = 200;

double ProcessSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paint events of one widget.
class TPaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop as the player does (QTest's waits sleep between their rounds of events, which
// would hold the frames back) until the transition has ended or the time is up.
bool WaitForTransitionEnd(const TFullScreenForm& form, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!form.InTransition())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !form.InTransition();
}

// One offscreen screen of the frame's size, full screen without frames.
void UseScreenOfFrameSize()
{
    static const QByteArray config =
        QDir::temp().filePath(QStringLiteral("tessaro-fade-bench-%1.json")).arg(::getpid()).toLocal8Bit();
    QFile file(QString::fromLocal8Bit(config));
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "A", "x": 0, "y": 0, )"
                                  R"("width": %1, "height": %2, "logicalDpi": 96, "dpr": 1}]})")
                       .arg(kWidth)
                       .arg(kHeight)
                       .toUtf8());
    ::setenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" + config).constData(), 1);
}

// Plays two slides with a cross fade and prints the processor time per painted frame ("seconds=")
// and the frames a second ("fps=").
int FadeJob(int argc, char** argv)
{
    UseScreenOfFrameSize();
    TQvApplication app(argc, argv);
    InitializeQvDibGraphic();
    int status = 1;
    {
        ComPtr<ITransitionLibraryList> libraries;
        const QString folder = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
        LoadTransitionLibraries(folder + QStringLiteral("/Effects.ini"), folder, false, libraries);

        TSlideShow show;
        show.AddFile(QStringLiteral("slide1"));
        show.AddFile(QStringLiteral("slide2"));
        show.SetAutoRepeat(false);
        show.FormLayoutProperties()->SetLayoutMode(lmFullscreen);
        TSlideProperties* props = show.GlobalSlideProperties();
        props->SetAutomaticAdvance(false);
        props->SetEffectType(etCustom);
        props->SetEffectPath(QStringLiteral("Standard.Fades.Cross fade"));
        props->SetEffectDuration(kFadeMs);
        // The slides are made before the clock starts; loading one only copies it.
        std::vector<uint32_t> slides[2];
        for (int i = 0; i < 2; ++i) {
            const photolike::TPhotoLike photo(kWidth, kHeight, uint32_t(i + 1));
            slides[i].resize(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                photo.Row(y, &slides[i][size_t(y) * kWidth]);
        }
        TFullScreenCallbacks callbacks;
        callbacks.OnLoadPicture = [&slides](TObject*, const QString& name, TPicture* picture) {
            const std::vector<uint32_t>& slide = slides[name.endsWith(QLatin1Char('1')) ? 0 : 1];
            auto* graphic = new TQvDibGraphic;
            graphic->NewImage(kWidth, kHeight, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(graphic->ScanLine(y), &slide[size_t(y) * kWidth], size_t(kWidth) * 4);
            picture->AdoptGraphic(graphic);
        };

        auto form = std::make_unique<TFullScreenForm>(nullptr, QStringLiteral("Bench"), &show, 0, nullptr,
                                                      libraries.Get(), nullptr, callbacks);
        form->open();
        if (QTest::qWaitForWindowExposed(form.get()) && form->Container()->size() == QSize(kWidth, kHeight)) {
            QTest::qWait(300);
            TPaintCounter counter;
            form->Container()->installEventFilter(&counter);
            // The slide change's load and snapshots happen before the clock starts: only the frames count.
            form->Controller()->NextCommand();
            QElapsedTimer clock;
            const double before = ProcessSeconds();
            clock.start();
            counter.paints = 0;
            const bool ended = WaitForTransitionEnd(*form, kFadeMs * 4);
            const double wall = clock.nsecsElapsed() / 1e9;
            const double cpu = ProcessSeconds() - before;
            form->Container()->removeEventFilter(&counter);
            if (ended && counter.paints > 0) {
                ReportJobSeconds(cpu / counter.paints);
                std::printf("fps=%.2f\n", counter.paints / wall);
                status = 0;
            }
        }
        form.reset();
        libraries = nullptr;
        UnloadTransitionLibraries();
    }
    FinalizeQvDibGraphic();
    return status;
}

// The median memcpy of one frame. With `frames` of 1 the same two frames go back and forth and stay
// in the processor's cache when it holds 16 MB; with more, each copy reads a frame from memory, as
// the player's frames are (the fade alone touches four frames, 32 MB, each frame).
int MemcpyJob(int frames)
{
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<std::vector<uint8_t>> sources(size_t(frames), std::vector<uint8_t>(bytes, 0xC0));
    std::vector<std::vector<uint8_t>> targets(size_t(frames), std::vector<uint8_t>(bytes, 0));
    std::vector<double> seconds;
    for (int i = 0; i < kCopies + 20; ++i) {
        std::vector<uint8_t>& source = sources[size_t(i % frames)];
        std::vector<uint8_t>& target = targets[size_t(i % frames)];
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), bytes);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i >= 20)
            seconds.push_back(elapsed);
        source[size_t(i) * 4096 % bytes] ^= 1;
    }
    ReportJobSeconds(Median(seconds));
    return targets[0][12345] == 0 ? 1 : 0;
}

// The frame rate of a few separate runs of the fade.
void PrintFrameRates(int runs)
{
    for (int i = 0; i < runs; ++i) {
        const TCommand fade = SelfJob("fade", "fade");
        std::string line = fade.arguments[0];
        for (size_t a = 1; a < fade.arguments.size(); ++a)
            line += " " + fade.arguments[a];
        FILE* pipe = ::popen((line + " 2>/dev/null").c_str(), "r");
        if (!pipe)
            return;
        char text[256];
        double fps = 0;
        while (std::fgets(text, sizeof text, pipe))
            if (std::strncmp(text, "fps=", 4) == 0)
                fps = std::strtod(text + 4, nullptr);
        ::pclose(pipe);
        std::printf("  run %d: %.1f frames a second (goal 58 or more)\n", i + 1, fps);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "fade")
            return FadeJob(argc, argv);
        if (job == "memcpy")
            return MemcpyJob(1);
        if (job == "memcpy-from-memory")
            return MemcpyJob(4);
        return 2;
    }
    std::printf("the player full screen at %d x %d, a %d ms cross fade of two photo-like slides;\n"
                "ours: processor time of the whole process per painted frame; peer: median memcpy of one frame\n\n",
                kWidth, kHeight, kFadeMs);
    bool ok = RunPairedRounds({"1920x1080 cross fade in the player, CPU per frame", 3.0, 7, 1},
                              SelfJob("player cross fade, CPU per frame", "fade"),
                              SelfJob("memcpy of one frame", "memcpy"));
    std::printf("\n");
    ok = RunPairedRounds({"the same beside a memcpy of a frame that is not in the cache", 3.0, 7, 1},
                         SelfJob("player cross fade, CPU per frame", "fade"),
                         SelfJob("memcpy of one frame from memory", "memcpy-from-memory")) && ok;
    PrintFrameRates(3);
    return ok ? 0 : 1;
}
