// The program as a whole: the "/play" switch on a real show, and the choice of role on real
// program copies that carry a storage or the file-set marker.

#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvStgExeStorage.h"

#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <sys/stat.h>

namespace {

QString ProgramPath()
{
    return QDir(QStringLiteral(TESSARO_EFFECTS_BUILD_DIR "/..")).absoluteFilePath(QStringLiteral("tessaro"));
}

struct RunResult {
    int status = -1;
    QString err;
    qint64 ms = 0;
};

RunResult RunProgramWith(const QString& program, const QStringList& args, const QString& folder, int timeoutMs = 30000)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSARO_DIALOGS"), QStringLiteral("stderr"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tessaro.*.info=true"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    RunResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    result.ms = clock.elapsed();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// 16-bit mono PCM of silence, Seconds long.
QByteArray WavFile(double seconds)
{
    const quint32 rate = 8000;
    const quint32 dataSize = quint32(seconds * rate) * 2;
    QByteArray bytes;
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char(v >> (8 * i))); };
    auto u16 = [&](quint16 v) { bytes.append(char(v)); bytes.append(char(v >> 8)); };
    bytes += "RIFF";
    u32(36 + dataSize);
    bytes += "WAVEfmt ";
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    bytes += "data";
    u32(dataSize);
    bytes.append(QByteArray(int(dataSize), '\0'));
    return bytes;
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
        const QString wav = sandbox.WriteFile(QStringLiteral("music.wav"), WavFile(3));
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
    QStringList loads;
    const QStringList lines = run.err.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.contains(QLatin1String("LoadPicture")))
            loads << line.section(QLatin1Char('/'), -1).remove(QLatin1Char('"'));
    EXPECT_EQ(loads, (QStringList { "pic0.png", "pic1.png", "pic2.png" })) << qPrintable(run.err);
    EXPECT_FALSE(run.err.contains(QLatin1String("tessaro.playback.sound"))) << qPrintable(run.err);
}

TEST_F(StartUpTest, ContentDecidesAndUnknownFilesFail)
{
    const QString trip = MakeTrip(QStringLiteral("Trip.ss"));
    ASSERT_TRUE(QFile::copy(trip, sandbox.FilePath(QStringLiteral("x.al"))));
    const RunResult album = RunProgramWith(ProgramPath(), { QStringLiteral("/play:x.al") }, sandbox.Path());
    EXPECT_EQ(album.status, 0) << qPrintable(album.err);
    EXPECT_EQ(album.err.count(QLatin1String("LoadPicture")), 3) << qPrintable(album.err);

    const RunResult missing = RunProgramWith(ProgramPath(), { QStringLiteral("/play:nothere.ss") }, sandbox.Path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QLatin1String("Specified file \"nothere.ss\" has unknown format.")));

    // A FIFO is never opened: it would block the start for good.
    const QString fifo = sandbox.FilePath(QStringLiteral("pipe.ss"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const RunResult pipe = RunProgramWith(ProgramPath(), { QStringLiteral("/play:pipe.ss") }, sandbox.Path(), 20000);
    EXPECT_EQ(pipe.status, 1);
}

TEST_F(StartUpTest, SwitchesWithAnotherCaseOrValueStartTheEditor)
{
    for (const QString& arg : { QStringLiteral("/SS:reg"), QStringLiteral("/ss:REG"), QStringLiteral("/ForceUseCom") }) {
        // The editor's window stays open until it is closed: the run is ended once it has started.
        const RunResult run = RunProgramWith(ProgramPath(), { arg }, sandbox.Path(), 5000);
        EXPECT_TRUE(run.err.contains(QLatin1String("runner: RunEditor"))) << qPrintable(run.err);
    }
}

TEST_F(StartUpTest, ProducedProgramsPickTheirRoleByTheTable)
{
    struct Row {
        QString name;
        bool storage;
        bool marker;
        QStringList args;
        int status;
        QString logged;
    };
    const Row rows[] = {
        { "saver.scr", true, false, { "/p", "12345" }, 0, "runner: none" },
        { "saver.scr", true, false, { "/c" }, 0, "runner: none" },
        { "saver.scr", true, false, { "/c:99" }, 0, "runner: none" },
        { "saver.scr", true, false, { "/s" }, 1, "runner: RunFromExeStorage screen saver" },
        { "saver.scr", true, false, {}, 1, "runner: RunFromExeStorage screen saver" },
        { "fileset.scr", false, true, { "/s" }, 0, "runner: ShowRuntimeAbout" },
        { "show", true, false, { "Trip.ss" }, 0, "runner: RunFromDisk \"Trip.ss\"" },
        { "show", true, false, {}, 1, "runner: RunFromExeStorage show" },
        { "fileset", false, true, { "Trip.ss" }, 0, "runner: RunFromDisk \"Trip.ss\"" },
        { "fileset", false, true, {}, 0, "runner: ShowRuntimeAbout" },
    };
    QString made;
    for (const Row& row : rows) {
        const QString key = row.name + (row.storage ? "+s" : "") + (row.marker ? "+m" : "");
        const QString program = sandbox.FilePath(row.name);
        if (made != key) {
            QFile::remove(program);
            ProgramCopy(row.name, row.storage, row.marker);
            made = key;
        }
        const RunResult run = RunProgramWith(program, row.args, sandbox.Path());
        SCOPED_TRACE(qPrintable(row.name + QLatin1Char(' ') + row.args.join(QLatin1Char(' '))));
        EXPECT_EQ(run.status, row.status) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(row.logged)) << qPrintable(run.err);
        if (row.logged == QLatin1String("runner: none")) {
            // Ends by itself, long before the run's time-out: nothing waits for a window or a show.
            // The bound leaves room for a loaded machine starting a sanitizer build.
            EXPECT_LT(run.ms, 10000);
        }
        if (row.logged == QLatin1String("runner: ShowRuntimeAbout")) {
            EXPECT_TRUE(run.err.contains(QLatin1String("Version " TESSARO_VERSION ".0"))) << qPrintable(run.err);
        }
    }
}

} // namespace
