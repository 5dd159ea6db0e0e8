// The player's slide change as a person sees it, on photo-like JPEGs (quality 90) in a full-screen
// player on a 1920 x 1080 offscreen screen: from the Next command to the flush of the first frame
// painted after it (the new picture without an effect; the first frame of a cross fade with the
// "quality" anti-aliasing). Our side runs the player in a process of its own, makes a few slide
// changes between two pictures and hands back the median; the peer is `djpeg -scale 1/2` decoding
// the same file as a whole process. Both run in alternating rounds.
//   - 12 MP, the show's defaults: goal at most 1.0;
//   - 12 MP and 24 MP, cross fade with quality anti-aliasing: goal at most 1.3.

#include "bench/support/BenchFiles.h"
#include "bench/support/PairedRounds.h"
#include "imaging/core/GraphicLib.h"
#include "imaging/core/QvDibGraphic.h"
#include "imaging/panel/ImagePanelLite.h"
#include "playback/FullScreen4.h"
#include "playback/TransitionContainer.h"
#include "playback/TransitionLibs.h"
#include "tests/support/PhotoLike.h"

#include "TessaroConfig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace benchsupport;

namespace {

constexpr int kChanges = 6;

// Catches the first paint after the Next command: the panel's without an effect, the container's
// while an effect runs. The flush follows in the same pass of the event loop.
class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(TFullScreenForm* form)
        : form_(form)
    {
        qApp->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || painted)
            return false;
        TTransitionContainer* container = form_->Container();
        if (container->InTransitionEffect() ? watched == container : watched == form_->ImagePanel()->viewport())
            painted = true;
        return false;
    }

private:
    TFullScreenForm* form_;
};

void PaintUntilFlushed(TFirstPaint& watch)
{
    watch.painted = false;
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The screen the player fills, for the offscreen platform.
void UseScreen1080p(const QString& folder)
{
    const QString config = QDir(folder).filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"windowFrameMargins": false, "screens": [)"
                   R"({"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
    ::setenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" + config.toLocal8Bit()).constData(), 1);
}

int SlideChangeJob(const std::string& first, const std::string& second, bool crossFade)
{
    QTemporaryDir dir;
    UseScreen1080p(dir.path());
    int argc = 1;
    char name[] = "bench_slide_change";
    char* argv[] = { name, nullptr };
    QApplication app(argc, argv);
    InitializeQvDibGraphic();
    RegisterAllFormats();
    ComPtr<ITransitionLibraryList> libraries;
    const QString effects = QStringLiteral(TESSARO_EFFECTS_BUILD_DIR);
    if (crossFade)
        LoadTransitionLibraries(effects + QStringLiteral("/Effects.ini"), effects, false, libraries);

    TSlideShow show;
    for (int i = 0; i <= kChanges; ++i)
        show.AddFile(QString::fromStdString(i % 2 ? second : first));
    TSlideProperties* props = show.GlobalSlideProperties();
    props->SetAutomaticAdvance(false);
    if (crossFade) {
        show.SetAntiAliasingType(TAntiAliasingType::atQuality);
        props->SetEffectType(etCustom);
        props->SetEffectPath(QStringLiteral("Standard.Fades.Cross fade"));
        props->SetEffectDuration(1500);
    }
    std::vector<double> seconds;
    {
        TFullScreenForm form(nullptr, QStringLiteral("FullScreen"), &show, 0, nullptr, libraries.Get(), nullptr, {});
        form.open();
        TFirstPaint watch(&form);
        PaintUntilFlushed(watch);
        for (int i = 0; i < kChanges; ++i) {
            QElapsedTimer clock;
            clock.start();
            form.Controller()->NextCommand();
            PaintUntilFlushed(watch);
            seconds.push_back(double(clock.nsecsElapsed()) / 1e9);
            if (form.InTransition())
                form.StopTransition();
            if (form.Controller()->CurrentIndex() != i + 1)
                return 1;
        }
        form.done(1);
    }
    libraries = nullptr;
    UnloadTransitionLibraries();
    UnregisterAllFormats();
    FinalizeQvDibGraphic();
    ReportJobSeconds(Median(seconds));
    return 0;
}

// Made in a process of its own: a child started later inherits the peak memory of the process
// that starts it, which must therefore stay small.
int MakeInputJob(const std::string& path, int width, int height, uint32_t seed)
{
    return WriteFileBytes(QString::fromStdString(path), photolike::Jpeg(width, height, seed)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "change" && arguments.size() == 3)
            return SlideChangeJob(arguments[0], arguments[1], arguments[2] == "fade");
        if (job == "make-input" && arguments.size() == 4)
            return MakeInputJob(arguments[0], std::stoi(arguments[1]), std::stoi(arguments[2]),
                uint32_t(std::stoul(arguments[3])));
        return 2;
    }
    if (!HasProgram("djpeg")) {
        std::printf("djpeg is missing: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const auto input = [&dir](const char* name, photolike::TPictureSize size, int seed) {
        const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
        RunOnce(SelfJob("input", "make-input",
            { path, std::to_string(size.width), std::to_string(size.height), std::to_string(seed) }));
        return path;
    };
    const std::string a12 = input("a12.jpg", photolike::k12MP, 21), b12 = input("b12.jpg", photolike::k12MP, 22);
    const std::string a24 = input("a24.jpg", photolike::k24MP, 23), b24 = input("b24.jpg", photolike::k24MP, 24);
    std::printf("inputs: photo-like JPEGs, quality 90; a full-screen player on a 1920 x 1080 offscreen screen\n\n");
    const auto djpeg = [](const std::string& file) {
        return TCommand { "djpeg -scale 1/2", { "djpeg", "-scale", "1/2", "-outfile", "/dev/null", file }, {} };
    };
    RunPairedRounds({ "Slide change, 12 MP, show defaults, 1920x1080 (Next -> frame flushed)", 1.0, 7, 1 },
        SelfJob("player", "change", { a12, b12, "plain" }), djpeg(b12));
    RunPairedRounds({ "Slide change, 12 MP, cross fade, quality anti-aliasing (first frame flushed)", 1.3, 7, 1 },
        SelfJob("player", "change", { a12, b12, "fade" }), djpeg(b12));
    RunPairedRounds({ "Slide change, 24 MP, cross fade, quality anti-aliasing (first frame flushed)", 1.3, 7, 1 },
        SelfJob("player", "change", { a24, b24, "fade" }), djpeg(b24));
    return 0;
}
