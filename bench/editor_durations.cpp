// The editor's duration display for a show of 1,000 slides tied to a background playlist of 100
// MP3 files (songs of 3 minutes by default, "--seconds N" for another length; half of them at a
// constant bit rate without a header, half at a variable rate with a Xing header, as LAME writes
// them). First display: every file is read, beside `gst-discoverer-1.0` learning the same files'
// durations; both run as whole processes in alternating rounds, ours timing the display inside an
// open editor, the peer its whole run. Later displays: after a caption edit the known durations
// are reused; goal under 20 ms.

#include "bench/support/PairedRounds.h"
#include "editor/DurationInfo.h"
#include "editor/Main.h"
#include "imaging/core/GraphicLib.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kSlides = 1000, kSongs = 100, kSources = 4;

QString SongPath(const QString& folder, int index)
{
    return QDir(folder).filePath(QStringLiteral("song %1.mp3").arg(index, 3, 10, QLatin1Char('0')));
}

// A few songs encoded by GStreamer's LAME element, copied to make the playlist.
int MakeJob(const std::string& folderText, const std::string& secondsText)
{
    int argc = 1;
    char name[] = "bench_editor_durations";
    char* argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromStdString(folderText);
    const int seconds = std::stoi(secondsText);
    QDir().mkpath(folder);
    QStringList sources;
    for (int s = 0; s < kSources; ++s) {
        const QString path = QDir(folder).filePath(QStringLiteral("source%1.mp3").arg(s));
        const QString encoder = s % 2 ? QStringLiteral("lamemp3enc target=quality quality=4 ! xingmux")
                                      : QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true");
        const QString pipeline
            = QStringLiteral("audiotestsrc wave=pink-noise samplesperbuffer=4410 num-buffers=%1 ! "
                             "audio/x-raw,rate=44100,channels=2 ! audioconvert ! %2 ! filesink location=\"%3\"")
                  .arg((seconds + s) * 10)
                  .arg(encoder, path);
        QStringList arguments { QStringLiteral("-q") };
        arguments += QProcess::splitCommand(pipeline);
        if (QProcess::execute(QStringLiteral("gst-launch-1.0"), arguments) != 0)
            return 1;
        sources.append(path);
    }
    TSlideShow show;
    for (int i = 0; i < kSlides; ++i) {
        TSlideItem* slide = show.Add();
        slide->SetFileName(QStringLiteral("/home/ann/Pictures/2026/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        slide->SetCaption(QStringLiteral("Day %1 by the sea").arg(i / 50));
    }
    for (int i = 0; i < kSongs; ++i) {
        if (!QFile::copy(sources[i % kSources], SongPath(folder, i)))
            return 1;
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(SongPath(folder, i));
    }
    for (const QString& source : sources)
        QFile::remove(source);
    show.SetSynchronization(snBackgroundPlaylist);
    show.SaveToFile(QDir(folder).filePath(QStringLiteral("show.ss")));
    return 0;
}

struct TEditor {
    QTemporaryDir settings;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<TMainForm> form;

    explicit TEditor(const QString& project)
    {
        static int argc = 1;
        static char name[] = "bench_editor_durations";
        static char* argv[] = { name, nullptr };
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
        app = std::make_unique<QApplication>(argc, argv);
        RegisterAllFormats();
        form = std::make_unique<TMainForm>();
        if (!form->LoadProject(project))
            std::exit(1);
    }
    ~TEditor()
    {
        form.reset();
        UnregisterAllFormats();
    }
    // Both labels, as a project's opening fills them.
    QString Display()
    {
        form->UpdateDurationInfo();
        form->UpdateBackgroundPlaylistDuration();
        return form->DurationInfoPanel->SlideShowDurationLabel->text();
    }
};

// The first display in an editor that has read no sound file yet.
int FirstJob(const std::string& project)
{
    TEditor editor(QString::fromStdString(project));
    TMediaDurationCache* cache = editor.form->MediaDurations();
    cache->Clear();
    const int readBefore = cache->ReadCount();
    QElapsedTimer timer;
    timer.start();
    const QString text = editor.Display();
    ReportJobSeconds(double(timer.nsecsElapsed()) / 1e9);
    return cache->ReadCount() - readBefore == kSongs && text.startsWith(u'(') ? 0 : 1;
}

// Later displays, each after a caption edit; prints their median.
void LaterDisplays(const QString& project)
{
    TEditor editor(project);
    std::vector<double> ms;
    for (int i = 0; i < 50; ++i) {
        editor.form->SlideList->Node(i * 7 % kSlides)
            ->setData(TSlideList::CaptionColumnIndex, Qt::EditRole, QStringLiteral("edited %1").arg(i));
        QElapsedTimer timer;
        timer.start();
        editor.Display();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto [low, high] = std::minmax_element(ms.begin(), ms.end());
    const double median = Median(ms);
    std::printf("Later displays after a caption edit (known durations reused, %d files read in all)\n"
                "  median %.2f ms (%.2f to %.2f) over %zu displays; goal under 20 ms: %s\n",
        editor.form->MediaDurations()->ReadCount(), median, *low, *high, ms.size(),
        median < 20 ? "reached" : "NOT reached");
}

} // namespace

int main(int argc, char** argv)
{
    std::string job;
    std::vector<std::string> arguments;
    if (ParseJob(argc, argv, job, arguments)) {
        if (job == "make" && arguments.size() == 2)
            return MakeJob(arguments[0], arguments[1]);
        if (job == "first" && arguments.size() == 1)
            return FirstJob(arguments[0]);
        return 2;
    }
    std::string seconds = "180";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds")
            seconds = argv[i + 1];
    if (!HasProgram("gst-discoverer-1.0") || !HasProgram("gst-launch-1.0")) {
        std::printf("gst-discoverer-1.0 or gst-launch-1.0 is missing: no comparison\n");
        return 0;
    }
    QTemporaryDir dir;
    const std::string folder = dir.filePath(QStringLiteral("songs")).toStdString();
    if (!RunOnce(SelfJob("songs", "make", { folder, seconds })).ok) {
        std::printf("could not make the songs\n");
        return 1;
    }
    const std::string project = folder + "/show.ss";
    std::vector<std::string> discoverer { "gst-discoverer-1.0" };
    for (int i = 0; i < kSongs; ++i)
        discoverer.push_back(SongPath(QString::fromStdString(folder), i).toStdString());
    std::printf("%d slides, background playlist of %d MP3 songs of about %s s\n\n", kSlides, kSongs, seconds.c_str());
    RunPairedRounds({ "First duration display (every file read)", 1.0, 5, 1 },
        SelfJob("UpdateDurationInfo, first", "first", { project }),
        { "gst-discoverer-1.0, whole run", discoverer, {} });
    LaterDisplays(QString::fromStdString(project));
    return 0;
}
