// The program as a whole: the "/play" switch on a real show, the choice of role on real program
// copies that carry a storage or the file-set marker, and outputs built from the real program
// running as processes of their own.

#include "editor/Main.h"
#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/vcl/SysUtils.h"
#include "viewer/StartUp.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include "tests/support/TestSupport.h"
#include "tests/support/WindowManagerDisplay.h"
#include "tests/viewer/OutputTestKit.h"

#include "TessaroConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

namespace {

QString ProgramPath()
{
    return QDir(QStringLiteral(TESSARO_EFFECTS_BUILD_DIR "/..")).absoluteFilePath(QStringLiteral("tessaro"));
}

struct RunResult {
    int status = -1;
    QString err;
};

QProcessEnvironment ProgramEnvironment(const QString& runtimeDir = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSARO_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Sound goes nowhere at its real pace; the default sink would leave a folder in the runtime folder.
    env.insert(QStringLiteral("TESSARO_AUDIO_SINK"), QStringLiteral("fakesink sync=true"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaro.*.info=true"));
    if (!runtimeDir.isEmpty())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return env;
}

// Runs the program until it ends, for at most timeoutMs. A run that has logged what `until`
// waits for is ended there, however long the start took; a run ended by the test or by the time
// limit has the status -1.
RunResult RunProgramWith(const QString& program, const QStringList& args, const QString& folder, int timeoutMs = 60000,
    const QString& runtimeDir = QString(), const std::function<bool(const QString& err)>& until = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(ProgramEnvironment(runtimeDir));
    process.start(program, args);
    RunResult result;
    QByteArray err;
    const bool ended = testsupport::WaitFor(
        [&] {
            process.waitForFinished(100);
            err += process.readAllStandardError();
            return process.state() == QProcess::NotRunning || (until && until(QString::fromUtf8(err)));
        },
        std::chrono::milliseconds(timeoutMs));
    if (!ended || process.state() != QProcess::NotRunning || process.error() == QProcess::FailedToStart) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    }
    result.err = QString::fromUtf8(err + process.readAllStandardError());
    return result;
}

// An `until` for RunProgramWith: every text has been logged.
std::function<bool(const QString&)> Logged(const QStringList& texts)
{
    return [texts](const QString& err) {
        return std::all_of(texts.begin(), texts.end(), [&](const QString& text) { return err.contains(text); });
    };
}

// The file parts of the pictures the log says were loaded, in order.
QStringList LoadedPictures(const QString& log)
{
    QStringList loads;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("LoadPicture")))
            loads << line.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).remove(QLatin1Char('"'));
    return loads;
}

// A WAV of a test tone, Seconds long, made by GStreamer as a real recording would be.
void WriteToneWav(const QString& path, int seconds)
{
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
        { "-q", "audiotestsrc", "samplesperbuffer=800", QStringLiteral("num-buffers=%1").arg(seconds * 10), "!",
            "audio/x-raw,rate=8000,channels=1", "!", "wavenc", "!", "filesink", "location=" + path });
    ASSERT_TRUE(gst.waitForFinished(30000));
    ASSERT_EQ(gst.exitCode(), 0) << gst.readAllStandardError().constData();
}

class StartUpTest : public testsupport::SandboxTest {
protected:
    // Trip.ss: three pictures of 0.3 s, closing by itself, a WAV as background sound.
    QString MakeTrip(const QString& name)
    {
        TSlideShow show;
        for (int i = 0; i < 3; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 100, 200, 200));
            const QString path = sandbox.FilePath(QStringLiteral("pic%1.png").arg(i));
            EXPECT_TRUE(image.save(path));
            show.AddFile(path);
        }
        show.GlobalSlideProperties()->SetInterval(300);
        show.SetAutoClose(true);
        show.SetAutoRepeat(false);
        const QString wav = sandbox.FilePath(QStringLiteral("music.wav"));
        WriteToneWav(wav, 3);
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(wav);
        const QString path = sandbox.FilePath(name);
        show.SaveToFile(path);
        return path;
    }

    // A copy of the program under `name`, with a storage appended and/or the marker.
    QString ProgramCopy(const QString& name, bool storage, bool marker)
    {
        const QString path = sandbox.FilePath(name);
        EXPECT_TRUE(QFile::copy(ProgramPath(), path));
        if (storage) {
            ComPtr<IStorage> stg;
            CreateExeStorage(path, stg);
            EXPECT_EQ(stg->Commit(0), S_OK);
        }
        if (marker)
            WriteRuntimeMarker(path);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
};

TEST_F(StartUpTest, PlayShowsTheThreePicturesInOrderAndEnds)
{
    MakeTrip(QStringLiteral("Trip.ss"));
    const RunResult run = RunProgramWith(ProgramPath(), { QStringLiteral("/play:Trip.ss") }, sandbox.Path());
    ASSERT_EQ(run.status, 0) << qPrintable(run.err);
    EXPECT_EQ(LoadedPictures(run.err), (QStringList { "pic0.png", "pic1.png", "pic2.png" })) << qPrintable(run.err);
    const QStringList lines = run.err.split(QLatin1Char('\n'));
    // The background sound started, from its beginning, and said nothing else (no error).
    QStringList sounds;
    for (const QString& line : lines)
        if (line.contains(QLatin1String("tessaro.playback.sound")))
            sounds << line;
    ASSERT_EQ(sounds.size(), 1) << qPrintable(run.err);
    const QRegularExpressionMatch start = QRegularExpression(QLatin1String("playing ")
        + QRegularExpression::escape(sandbox.FilePath(QStringLiteral("music.wav"))) + QLatin1String(" from (\\S+) s$"))
                                              .match(sounds[0]);
    ASSERT_TRUE(start.hasMatch()) << qPrintable(sounds[0]);
    // The position is read from a running pipeline: any spelling of a number near zero.
    bool isNumber = false;
    const double seconds = start.captured(1).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << qPrintable(sounds[0]);
    EXPECT_GE(seconds, 0.0) << qPrintable(sounds[0]);
    EXPECT_LT(seconds, 0.05) << qPrintable(sounds[0]);
}

// Where the full-screen player and its error log lie in the stacking; -1 for a window not there.
struct TPlayerWindows {
    int player = -1;
    int log = -1;
};

TPlayerWindows FindPlayerWindows(const QList<testsupport::WindowManagerDisplay::TWindow>& windows)
{
    TPlayerWindows found;
    for (int i = 0; i < windows.size(); ++i) {
        if (windows[i].states.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")))
            found.player = i;
        if (windows[i].name == QLatin1String("Error Log (Ctrl+F11)"))
            found.log = i;
    }
    return found;
}

// Under a window manager the stacking order is real: the error log of a slide that cannot be
// decoded must lie above the full-screen player, as the X server sees it once the window manager
// has settled (just after the log is mapped it may still lie above a player that then covers it).
// A first slide fails while the player is being shown, before its window is mapped; a later one
// fails here only once the player is mapped, full screen and stacked.
TEST_F(StartUpTest, TheErrorLogLiesAboveTheFullScreenPlayerUnderAWindowManager)
{
    TESSARO_REQUIRE_PROGRAM("Xvfb");
    TESSARO_REQUIRE_PROGRAM("openbox");
    TESSARO_REQUIRE_PROGRAM("xprop");
    using TWindows = QList<testsupport::WindowManagerDisplay::TWindow>;
    const QString picture = sandbox.FilePath(QStringLiteral("pic.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    const QString spoiled = sandbox.WriteFile(QStringLiteral("notes.jpg"), "this is no picture\n");
    {
        TSlideShow show;
        show.AddFile(spoiled);
        show.SetAutoClose(false);
        show.SaveToFile(sandbox.FilePath(QStringLiteral("First.ss")));
    }
    {
        // Two slides of one picture, read again each time the show comes round to one of them.
        TSlideShow show;
        show.AddFile(picture);
        show.AddFile(picture);
        show.GlobalSlideProperties()->SetInterval(200);
        show.SetAutoRepeat(true);
        show.SetAutoClose(false);
        show.SaveToFile(sandbox.FilePath(QStringLiteral("Later.ss")));
    }

    const testsupport::WindowManagerDisplay display;
    ASSERT_TRUE(display.Ready()) << qPrintable(display.Error());
    for (const bool laterSlide : { false, true }) {
        SCOPED_TRACE(laterSlide ? "a later slide fails" : "the first slide fails");
        QProcess program;
        program.setWorkingDirectory(sandbox.Path());
        program.setProcessEnvironment(display.Environment(ProgramEnvironment()));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ProgramPath(), { laterSlide ? QStringLiteral("/play:Later.ss") : QStringLiteral("/play:First.ss") });
        const auto end = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(10000);
        });
        QByteArray output;
        const auto failure = [&](const TWindows& windows) {
            output += program.readAll();
            return testsupport::WindowManagerDisplay::Describe(windows) + QLatin1Char('\n') + QString::fromUtf8(output);
        };

        TWindows windows;
        if (laterSlide) {
            const bool playerStacked = testsupport::WaitFor(
                [&] {
                    windows = display.SettledWindows();
                    return FindPlayerWindows(windows).player >= 0;
                },
                std::chrono::seconds(60));
            ASSERT_TRUE(playerStacked) << qPrintable(failure(windows));
            ASSERT_EQ(FindPlayerWindows(windows).log, -1) << qPrintable(failure(windows));
            // The picture is spoiled in one step: its next showing fails and puts a line in the log.
            const QString copy = sandbox.FilePath(QStringLiteral("spoiled.png"));
            ASSERT_TRUE(QFile::copy(spoiled, copy));
            ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(picture).constData()), 0);
        }
        const bool logShown = testsupport::WaitFor(
            [&] {
                windows = display.StackedWindows();
                return FindPlayerWindows(windows).log >= 0;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(logShown) << qPrintable(failure(windows));
        windows = display.SettledWindows();
        const TPlayerWindows found = FindPlayerWindows(windows);
        ASSERT_GE(found.player, 0) << qPrintable(failure(windows));
        EXPECT_GT(found.log, found.player) << qPrintable(failure(windows));
        // A tool window the player owns.
        if (found.log >= 0) {
            EXPECT_EQ(windows[found.log].transientFor, windows[found.player].id);
        }
    }
}

// The editor's title begins with the program's name. Qt's X11 platform appends the application's
// display name to a window's title unless the title ends with it, so the title the desktop shows
// must be the title the editor set, with the name once.
TEST_F(StartUpTest, TheEditorsTitleOnADesktopNamesTheProgramOnce)
{
    TESSARO_REQUIRE_PROGRAM("Xvfb");
    TESSARO_REQUIRE_PROGRAM("openbox");
    TESSARO_REQUIRE_PROGRAM("xprop");
    const QString title = QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)");
    const testsupport::WindowManagerDisplay display;
    ASSERT_TRUE(display.Ready()) << qPrintable(display.Error());
    QProcess program;
    program.setWorkingDirectory(sandbox.Path());
    program.setProcessEnvironment(display.Environment(ProgramEnvironment()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(ProgramPath(), {});
    const auto end = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(10000);
    });
    QList<testsupport::WindowManagerDisplay::TWindow> windows;
    const auto editor = [&] {
        return std::find_if(windows.cbegin(), windows.cend(), [&](const auto& window) { return window.name == title; });
    };
    // Qt writes the displayed title just before the plain one.
    const bool shown = testsupport::WaitFor(
        [&] {
            windows = display.StackedWindows();
            return editor() != windows.cend() && !editor()->title.isEmpty();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(shown) << qPrintable(testsupport::WindowManagerDisplay::Describe(windows) + QLatin1Char('\n')
        + QString::fromUtf8(program.readAll()));
    EXPECT_EQ(editor()->title, title);
}

TEST_F(StartUpTest, ContentDecidesAndUnknownFilesFail)
{
    const QString trip = MakeTrip(QStringLiteral("Trip.ss"));
    ASSERT_TRUE(QFile::copy(trip, sandbox.FilePath(QStringLiteral("x.al"))));
    const RunResult album = RunProgramWith(ProgramPath(), { QStringLiteral("/play:x.al") }, sandbox.Path());
    EXPECT_EQ(album.status, 0) << qPrintable(album.err);
    EXPECT_EQ(album.err.count(QLatin1String("LoadPicture")), 3) << qPrintable(album.err);

    // A FIFO is never opened: it would block the start for good.
    const QString fifo = sandbox.FilePath(QStringLiteral("pipe.ss"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const RunResult pipe = RunProgramWith(ProgramPath(), { QStringLiteral("/play:pipe.ss") }, sandbox.Path());
    EXPECT_EQ(pipe.status, 1);
}

// The kernel's count of the opens of a file while it is watched. Closes are watched too: the
// kernel merges an event into an identical one before it, and an open follows a close.
class OpenCounter {
public:
    explicit OpenCounter(const QString& fileName)
        : handle_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(handle_, QFile::encodeName(fileName).constData(), IN_OPEN | IN_CLOSE), 0);
    }
    ~OpenCounter() { ::close(handle_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // The opens since the last call.
    int Take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(handle_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        return opens;
    }

private:
    int handle_;
};

TEST_F(StartUpTest, EachStartReadsItsDocumentOnce)
{
    const QString trip = MakeTrip(QStringLiteral("Trip.ss"));
    const QString fileSet = ProgramCopy(QStringLiteral("fileset"), false, true);
    OpenCounter opens(trip);
    for (const auto& [program, arg] : { std::pair { ProgramPath(), QStringLiteral("/play:Trip.ss") },
             std::pair { fileSet, QStringLiteral("Trip.ss") } }) {
        SCOPED_TRACE(qPrintable(QFileInfo(program).fileName()));
        const RunResult run = RunProgramWith(program, { arg }, sandbox.Path());
        EXPECT_EQ(run.status, 0) << qPrintable(run.err);
        EXPECT_EQ(LoadedPictures(run.err), (QStringList { "pic0.png", "pic1.png", "pic2.png" })) << qPrintable(run.err);
        EXPECT_EQ(opens.Take(), 1);
    }
}

TEST_F(StartUpTest, ViewerStartFailuresShowAnErrorBoxAndEndWithStatusOne)
{
    sandbox.WriteFile(QStringLiteral("x.txt"), "hello");
    const QString huge = sandbox.WriteFile(QStringLiteral("huge.ss"), "[Slides]\r\nFileName: \"a.jpg\";\r\n");
    ASSERT_TRUE(QFile::resize(huge, kMaxDocumentFileSize + 1));  // sparse: takes no room on disk
    const QString fileSet = ProgramCopy(QStringLiteral("fileset"), false, true);
    // A produced program whose stored document is neither a show nor an album.
    const QString crafted = ProgramCopy(QStringLiteral("crafted"), false, false);
    {
        ComPtr<IStorage> storage;
        CreateExeStorage(crafted, storage);
        for (const auto& [name, bytes] : { std::pair<QString, QByteArray> { "Autorun.inf", "[autorun]\r\nOpen=crafted \"x.ssr\"" },
                 std::pair<QString, QByteArray> { "x.ssr", "hello" } }) {
            TMemoryStream stream;
            stream.WriteBuffer(bytes.constData(), bytes.size());
            WriteStreamToStorage(storage.Get(), &stream, name);
        }
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }
    struct Row {
        QString program;
        QStringList args;
        QString message;
    };
    const Row rows[] = {
        { ProgramPath(), { "/play:x.txt" }, "Specified file \"x.txt\" has unknown format." },
        { ProgramPath(), { "/play:nothere.ss" }, "Specified file \"nothere.ss\" not found." },
        { ProgramPath(), { "/play:huge.ss" }, "The file \"huge.ss\" is too large for a slide show." },
        { fileSet, { "nothere.ss" }, "Specified file \"nothere.ss\" not found." },
        { fileSet, { "x.txt" }, "Specified file \"x.txt\" has unknown format." },
        { fileSet, { "huge.ss" }, QStringLiteral("The file \"%1\" is too large for a slide show.").arg(huge) },
        { crafted, {}, "Unknown command stream format." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(QFileInfo(row.program).fileName() + QLatin1Char(' ') + row.args.join(QLatin1Char(' '))));
        const RunResult run = RunProgramWith(row.program, row.args, sandbox.Path());
        // Only an error box sets the status.
        EXPECT_EQ(run.status, 1) << qPrintable(run.err);
        EXPECT_TRUE(run.err.split(QLatin1Char('\n')).contains(row.message)) << qPrintable(run.err);
    }
}

// The editor's user answers its boxes; a normal quit still ends with status 0.
TEST_F(StartUpTest, EditorEndsWithZeroAfterAnErrorBox)
{
    const QString text = sandbox.WriteFile(QStringLiteral("x.txt"), "hello");
    const QByteArray oldDialogs = qgetenv("TESSARO_DIALOGS");
    qputenv("TESSARO_DIALOGS", "stderr");
    QStringList oldParams;
    for (int i = 0; i <= ParamCount(); ++i)
        oldParams << ParamStr(i);
    SetCommandLineParams({ QCoreApplication::applicationFilePath(), text });

    QString caption;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TMainForm*>(widget); editor && editor->isVisible()) {
                caption = editor->windowTitle();
                editor->close();
            }
    });
    closer.start(50);
    // Bounded: an editor that never shows ends the loop with another status.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(30000);
    // The boxes go to stderr: into a file for the run.
    const QString boxes = sandbox.FilePath(QStringLiteral("boxes.txt"));
    const int status = testsupport::WithStderrInto(boxes, [] { return RunRoles(); });
    SetCommandLineParams(oldParams);
    qputenv("TESSARO_DIALOGS", oldDialogs);
    EXPECT_TRUE(QString::fromUtf8(testsupport::ReadFileBytes(boxes))
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral("Specified file \"%1\" has unknown format.").arg(text)));
    EXPECT_EQ(caption, QStringLiteral("Tessaro - UNNAMED.SS - 0 slide(s)"));
    EXPECT_EQ(status, 0);
}

TEST_F(StartUpTest, SwitchesWithAnotherCaseOrValueStartTheEditor)
{
    for (const QString& arg : { QStringLiteral("/SS:reg"), QStringLiteral("/ss:REG"), QStringLiteral("/ForceUseCom") }) {
        // The editor's window stays open until it is closed: the run is ended once it has started.
        const RunResult run = RunProgramWith(
            ProgramPath(), { arg }, sandbox.Path(), 60000, QString(), Logged({ QStringLiteral("runner: RunEditor") }));
        EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunEditor"))) << qPrintable(run.err);
    }
}

TEST_F(StartUpTest, AFifoInPlaceOfADocumentOrTheSettingsNeverBlocksTheStart)
{
    // A file-set program given a FIFO as its document refuses it at once.
    const QString program = ProgramCopy(QStringLiteral("fileset"), false, true);
    testsupport::MakeFifo(sandbox.FilePath(QStringLiteral("p.ss")));
    const RunResult player = RunProgramWith(program, { QStringLiteral("p.ss") }, sandbox.Path());
    EXPECT_NE(player.status, -1) << qPrintable(player.err);
    EXPECT_TRUE(player.err.contains(QLatin1String("Specified file \"p.ss\" has unknown format."))) << qPrintable(player.err);

    // Registering the file types with a FIFO where the settings are kept fails at once, naming it.
    testsupport::MakeFifo(sandbox.FilePath(QStringLiteral("config/tessaro/registry")));
    const RunResult registering = RunProgramWith(ProgramPath(), { QStringLiteral("/ss:reg") }, sandbox.Path());
    EXPECT_EQ(registering.status, 1) << qPrintable(registering.err);
    EXPECT_TRUE(registering.err.contains(QLatin1String("it is not a regular file"))) << qPrintable(registering.err);

    // The editor says so at once rather than waiting for a writer (its window then stays open).
    const RunResult editor = RunProgramWith(ProgramPath(), {}, sandbox.Path(), 60000, QString(),
        Logged({ QStringLiteral("runner: RunEditor"), QStringLiteral("it is not a regular file") }));
    EXPECT_TRUE(editor.err.contains(QLatin1String("runner: RunEditor"))) << qPrintable(editor.err);
    EXPECT_TRUE(editor.err.contains(QLatin1String("it is not a regular file")))
        << qPrintable(editor.err);
}

// One row of the role table: a program copy (with a storage and/or the file-set marker), its
// arguments, and the status and log line of its run.
struct RoleRow {
    const char* test;
    QString name;
    bool storage;
    bool marker;
    QStringList args;
    int status;
    QString logged;
};

void PrintTo(const RoleRow& row, std::ostream* os)
{
    *os << row.test;
}

// A process of its own per row: a loaded machine takes many seconds to start each copy.
class ProducedProgramRoleTest : public StartUpTest, public ::testing::WithParamInterface<RoleRow> { };

TEST_P(ProducedProgramRoleTest, PicksItsRoleByTheTable)
{
    const RoleRow& row = GetParam();
    const QString program = ProgramCopy(row.name, row.storage, row.marker);
    const RunResult run = RunProgramWith(program, row.args, sandbox.Path());
    // Every run ends by itself (one ended at the time limit has the status -1): the "none" runs
    // wait for no window and no show.
    EXPECT_EQ(run.status, row.status) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(row.logged)) << qPrintable(run.err);
    if (row.logged == QLatin1String("runner: ShowRuntimeAbout")) {
        EXPECT_TRUE(run.err.contains(QLatin1String("Version " TESSARO_VERSION ".0"))) << qPrintable(run.err);
    }
}

// No document lies beside the copies: the runs that look for one end with the error box.
INSTANTIATE_TEST_SUITE_P(Table, ProducedProgramRoleTest,
    ::testing::Values(RoleRow { "SaverPreview", "saver.scr", true, false, { "/p", "12345" }, 0, "runner: none" },
        RoleRow { "SaverSettings", "saver.scr", true, false, { "/c" }, 0, "runner: none" },
        RoleRow { "SaverSettingsForAWindow", "saver.scr", true, false, { "/c:99" }, 0, "runner: none" },
        RoleRow { "SaverShow", "saver.scr", true, false, { "/s" }, 1, "runner: RunFromExeStorage screen saver" },
        RoleRow { "SaverAlone", "saver.scr", true, false, {}, 1, "runner: RunFromExeStorage screen saver" },
        RoleRow { "FileSetSaverShow", "fileset.scr", false, true, { "/s" }, 0, "runner: ShowRuntimeAbout" },
        RoleRow { "ShowWithADocument", "show", true, false, { "Trip.ss" }, 1, "runner: RunFromDisk \"Trip.ss\"" },
        RoleRow { "ShowAlone", "show", true, false, {}, 1, "runner: RunFromExeStorage show" },
        RoleRow { "FileSetWithADocument", "fileset", false, true, { "Trip.ss" }, 1, "runner: RunFromDisk \"Trip.ss\"" },
        RoleRow { "FileSetAlone", "fileset", false, true, {}, 0, "runner: ShowRuntimeAbout" }),
    [](const ::testing::TestParamInfo<RoleRow>& info) { return std::string(info.param.test); });

// Outputs built from the real program, with the program's own folder ("Effects", "Data"), run as
// processes of their own with their sources moved away; the viewer's private folder goes into a
// runtime folder of the test's.
class ProducedProgramTest : public StartUpTest {
protected:
    void SetUp() override
    {
        runtimeDir = sandbox.FilePath(QStringLiteral("runtime"));
        QDir().mkpath(runtimeDir);
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        show.AddFile(outputtest::MakePicture(sandbox.FilePath("src/a.jpg"), 64, 48, qRgb(200, 10, 10)));
        show.AddFile(outputtest::MakePicture(sandbox.FilePath("src/b.png"), 48, 64, qRgb(10, 200, 10)));
        show.AddFile(outputtest::MakePicture(sandbox.FilePath("src/c.bmp"), 40, 40, qRgb(10, 10, 200)));
        WriteToneWav(sandbox.FilePath("src/music.wav"), 2);
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(sandbox.FilePath("src/music.wav"));
        show.GlobalSlideProperties()->SetInterval(200);
        show.GlobalSlideProperties()->SetAutomaticAdvance(true);
        show.SetAutoClose(true);
        show.SetAutoRepeat(false);
    }

    void Build(IExecutableCode* deployer) { ComPtr<IExecutableCode>::Adopt(deployer)->Execute(); }
    QString ProgramFolder() const { return QFileInfo(ProgramPath()).absolutePath(); }
    TExeSlideShowDeployer* ExeDeployer(const QString& name)
    {
        return new TExeSlideShowDeployer(ProgramFolder(), ProgramPath(), sandbox.FilePath("out"), name, "Trip.ssr",
            &show, &convert, &naming, false);
    }
    void MoveSourcesAway() { ASSERT_TRUE(QDir(sandbox.Path()).rename("src", "src.away")); }
    RunResult Run(const QString& program, const QStringList& args, const QString& folder)
    {
        return RunProgramWith(program, args, folder, 60000, runtimeDir);
    }
    // The show played whole: its three pictures in order and its sound, then nothing left behind.
    void ExpectPlayedWhole(const RunResult& run)
    {
        EXPECT_EQ(run.status, 0) << qPrintable(run.err);
        EXPECT_EQ(LoadedPictures(run.err), (QStringList { "a.jpg", "b.png", "c.bmp" })) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QRegularExpression(QStringLiteral("tessaro.playback.sound: playing .*music.wav"))))
            << qPrintable(run.err);
        EXPECT_EQ(QDir(runtimeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    QString runtimeDir;
    TSlideShow show;
    TConvertSettings convert;
    TNamingSettings naming;
};

TEST_F(ProducedProgramTest, ProgramOutputPlaysByItselfAndLeavesNothing)
{
    Build(ExeDeployer("Trip.exe"));
    MoveSourcesAway();
    const RunResult run = Run(sandbox.FilePath("out/Trip.exe"), {}, sandbox.Path());
    EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunFromExeStorage show"))) << qPrintable(run.err);
    ExpectPlayedWhole(run);
}

TEST_F(ProducedProgramTest, ScreenSaverPlaysWithSAndEndsAtOnceForPreviewAndConfiguration)
{
    Build(ExeDeployer("Trip.scr"));
    MoveSourcesAway();
    const QString saver = sandbox.FilePath("out/Trip.scr");
    for (const QStringList& args : { QStringList { "/p", "12345" }, QStringList { "/c" }, QStringList { "/c:99" } }) {
        SCOPED_TRACE(qPrintable(args.join(QLatin1Char(' '))));
        const RunResult run = Run(saver, args, sandbox.Path());
        EXPECT_EQ(run.status, 0) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QLatin1String("runner: none"))) << qPrintable(run.err);
        EXPECT_EQ(LoadedPictures(run.err), QStringList());
    }
    const RunResult run = Run(saver, { "/s" }, sandbox.Path());
    EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunFromExeStorage screen saver"))) << qPrintable(run.err);
    ExpectPlayedWhole(run);
}

TEST_F(ProducedProgramTest, FileSetPlaysFromTheFilesBesideIt)
{
    Build(new TFileSetSlideShowDeployer(ProgramFolder(), ProgramPath(), sandbox.FilePath("set"), "lumo.exe",
        "Trip.ssr", &show, &convert, &naming));
    MoveSourcesAway();
    const RunResult run = Run(QStringLiteral("./lumo.exe"), { "Trip.ssr" }, sandbox.FilePath("set"));
    EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunFromDisk \"Trip.ssr\""))) << qPrintable(run.err);
    ExpectPlayedWhole(run);
}

TEST_F(ProducedProgramTest, AlbumOutputOpensItsAlbumScreen)
{
    show.SaveToFile(sandbox.FilePath("src/Trip.ss"));
    outputtest::MakePicture(sandbox.FilePath("src/menu.png"), 40, 20, qRgb(1, 1, 1));
    TAlbum album;
    album.Add()->SetFileName(sandbox.FilePath("src/Trip.ss"));
    album.Items(0)->SetImageName(sandbox.FilePath("src/menu.png"));
    Build(new TExeAlbumDeployer(ProgramFolder(), ProgramPath(), sandbox.FilePath("out"), "Album.exe", "Album.alr",
        &album, &convert, &naming, false));
    MoveSourcesAway();

    // The album screen waits for a choice: once it has asked for its menu picture it is open, and
    // the run is ended.
    const RunResult run = RunProgramWith(sandbox.FilePath("out/Album.exe"), {}, sandbox.Path(), 60000, runtimeDir,
        [](const QString& err) { return !LoadedPictures(err).isEmpty(); });
    EXPECT_EQ(run.status, -1) << "ended by itself: " << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunFromExeStorage show"))) << qPrintable(run.err);
    // The menu picture, stored in the album's own picture format.
    EXPECT_EQ(LoadedPictures(run.err), QStringList { "menu.bmp" }) << qPrintable(run.err);
}

// Every element of a program output and of a file set built from the real program's folder: a
// file that has no business there (the debug information the build keeps beside the program and
// its effect modules) fails the comparison.
TEST_F(ProducedProgramTest, OutputsCarryTheirLayoutAndNoDebugInformation)
{
    // The debug information stays beside the build, where the debugger finds it.
    EXPECT_TRUE(QFile::exists(ProgramPath() + QStringLiteral(".debug")));
    EXPECT_TRUE(QFile::exists(ProgramFolder() + QStringLiteral("/Effects/StdLib.ell.debug")));
    Build(ExeDeployer("Trip.exe"));
    Build(new TFileSetSlideShowDeployer(ProgramFolder(), ProgramPath(), sandbox.FilePath("set"), "lumo.exe",
        "Trip.ssr", &show, &convert, &naming));
    const QString output = sandbox.FilePath("out/Trip.exe");
    const QStringList layout { "Autorun.inf", "Effects\\Effects.ini", "Effects\\StdLib.ell", "Images\\a.jpg",
        "Images\\b.png", "Images\\c.bmp", "Sounds\\music.wav", "Trip.ssr" };
    EXPECT_EQ(outputtest::ListFolder(sandbox.FilePath("out")), QStringList { "Trip.exe" });
    {
        ComPtr<IStorage> storage;
        OpenExeStorage(output, esaFileStream, 0, storage);
        EXPECT_EQ(outputtest::ListStorage(storage.Get()), layout);
    }
    QStringList fileSet = layout + QStringList { "lumo.exe", "lumo.ico" };
    fileSet.sort();
    EXPECT_EQ(outputtest::ListFolder(sandbox.FilePath("set")), fileSet);

    for (const QString& program : { output, sandbox.FilePath("set/lumo.exe") }) {
        SCOPED_TRACE(qPrintable(program));
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), { "-S", "-W", program });
        ASSERT_TRUE(readelf.waitForFinished(30000));
        const QString sections = QString::fromUtf8(readelf.readAllStandardOutput());
        EXPECT_TRUE(sections.contains(QLatin1String(".gnu_debuglink"))) << qPrintable(sections);
        EXPECT_FALSE(sections.contains(QLatin1String(".debug_"))) << qPrintable(sections);
    }
#if !defined(__SANITIZE_ADDRESS__)
    // What the show adds is its media; the program part stays small.
    qint64 media = 0;
    const QFileInfoList sources = QDir(sandbox.FilePath("src")).entryInfoList(QDir::Files);
    for (const QFileInfo& source : sources)
        media += source.size();
    EXPECT_LT(QFileInfo(output).size(), 6 * 1024 * 1024 + media);
#endif
}

} // namespace
