// Moving a folder output into place: a build killed between two steps of its move leaves no entry
// missing, and the next build of the same output puts the earlier output back first; the output
// folder itself is flushed after the move, and a file system that cannot flush it fails nothing.

#include "viewer/output/StagingMove.h"

#include "platform/html/HtmlDocument.h"
#include "tests/support/ChildTest.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>

using namespace std::chrono_literals;
using outputtest::MakePicture;
using testsupport::ChildValue;
using testsupport::ReadFileBytes;

namespace {

using TFiles = std::map<QString, QByteArray>;

enum class TKind { kProgram, kFileSet, kGallery };

const char* KindName(TKind kind)
{
    switch (kind) {
    case TKind::kProgram:
        return "program";
    case TKind::kFileSet:
        return "file set";
    case TKind::kGallery:
        return "gallery";
    }
    return "";
}

// Every file of an output by relative name, without what builds keep beside it.
TFiles FilesBelow(const QString& folder)
{
    TFiles files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (!name.startsWith(QStringLiteral(".staging.")))
            files[name] = ReadFileBytes(path);
    }
    return files;
}

QStringList TopLevelNames(const TFiles& files)
{
    QStringList names;
    for (const auto& [name, bytes] : files)
        names << name.section(u'/', 0, 0);
    names.removeDuplicates();
    return names;
}

// The sanitizer's leak check stops a traced process with a failure of its own.
QString WithoutLeakCheck()
{
    return QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0");
}

// Whether strace may trace a child here; an empty reason when it may.
QString TracingRefused()
{
    QProcess probe;
    probe.start(QStringLiteral("strace"),
        { QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true") });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QString::fromLocal8Bit(probe.readAllStandardError());
    return {};
}

class StagingMoveTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        InitializeHtmlParser();
        program = sandbox.WriteFile("prog/tessaro", QByteArray(4096, 'P'));
        sandbox.WriteFile("prog/Effects/StdLib.so", "effects");
        sandbox.WriteFile("prog/Data/lumo.ico", "icon");
        // The later show has another first picture under the same name, and a new second one.
        earlier.AddFile(MakePicture(sandbox.FilePath("src/earlier/a.jpg"), 32, 24, qRgb(1, 2, 3)));
        earlier.AddFile(MakePicture(sandbox.FilePath("src/earlier/b.png"), 24, 32, qRgb(3, 2, 1)));
        later.AddFile(MakePicture(sandbox.FilePath("src/later/a.jpg"), 24, 32, qRgb(200, 100, 0)));
        later.AddFile(MakePicture(sandbox.FilePath("src/later/c.png"), 8, 8, qRgb(0, 0, 0)));
        for (TSlideShow* show : { &earlier, &later })
            show->BackgroundSoundProperties()->PlaylistCollection()->AddFile(
                outputtest::MakeWav(sandbox.FilePath("src/x.wav")));
        gallery.SetStyle("Classic");
        gallery.ImageConvertSettings()->SetConvertImages(false);
        gallery.ThumbnailConvertSettings()->SetConvertImages(true);
        gallery.ThumbnailConvertSettings()->SetResizeImages(true);
        gallery.ThumbnailConvertSettings()->SetImageWidth(50);
        gallery.ThumbnailConvertSettings()->SetImageHeight(40);
    }

    QString Out(const QString& relative = QString()) const { return sandbox.FilePath("out/" + relative); }

    ComPtr<IExecutableCode> Deployer(TSlideShow* show, const QString& folder) const
    {
        switch (kind) {
        case TKind::kProgram:
            return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
                sandbox.FilePath("prog"), program, folder, "Trip.exe", "Trip.ssr", show, &convert, &naming, false));
        case TKind::kFileSet:
            return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
                sandbox.FilePath("prog"), program, folder, "lumo.exe", "Trip.ssr", show, &convert, &naming));
        case TKind::kGallery:
            // The styles stand in the sources' "resources/WebGallery".
            return ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(
                testsupport::TestDataPath(QStringLiteral("../../resources")), folder, show, &gallery, &naming));
        }
        return {};
    }

    // The files of a later build of its own.
    const TFiles& LaterFiles()
    {
        if (laterFiles.empty()) {
            Deployer(&later, sandbox.FilePath("reference"))->Execute();
            laterFiles = FilesBelow(sandbox.FilePath("reference"));
        }
        return laterFiles;
    }

    // A complete later build, but for the fresh identity of the document copy.
    bool IsLater(TFiles files)
    {
        const TFiles& expected = LaterFiles();
        if (files.count("Trip.ssr") != 0 && expected.count("Trip.ssr") != 0)
            files["Trip.ssr"] = expected.at("Trip.ssr");
        return files == expected;
    }

    // The later build over the earlier output in this process, looking after each step of its move
    // at how many entries of the earlier output are missing. Returns what each step did.
    QStringList WatchedMove(int& mostMissing)
    {
        Deployer(&earlier, Out())->Execute();
        const QStringList names = TopLevelNames(FilesBelow(Out()));
        QStringList steps;
        mostMissing = 0;
        StagingMoveStep = [&](const char* step) {
            steps << QString::fromUtf8(step);
            int missing = 0;
            for (const QString& name : names)
                missing += QFileInfo::exists(Out(name)) ? 0 : 1;
            mostMissing = std::max(mostMissing, missing);
        };
        Deployer(&later, Out())->Execute();
        StagingMoveStep = nullptr;
        return steps;
    }

    // The child's part: the later build into the parent's output folder, killed after the step
    // the parent names (counted from the build's start, putting back included).
    void KilledLaterBuild()
    {
        const int killAt = ChildValue("TESSARO_TEST_KILL_AT").toInt();
        int steps = 0;
        StagingMoveStep = [&](const char* step) {
            if (++steps != killAt)
                return;
            std::fprintf(stderr, "killed after step %d: %s\n", steps, step);
            std::fflush(stderr);
            std::raise(SIGKILL);
        };
        Deployer(&later, ChildValue("TESSARO_TEST_OUT"))->Execute();
        StagingMoveStep = nullptr;
    }

    // Starts a child's later build that is killed after step; returns what that step did.
    QString KillLaterBuildAfter(int step, const QStringList& wrapper = {})
    {
        QStringList values
            = { QStringLiteral("TESSARO_TEST_KILL_AT=%1").arg(step), QStringLiteral("TESSARO_TEST_OUT=") + Out() };
        if (!wrapper.isEmpty())
            values << WithoutLeakCheck();
        testsupport::ChildTest child(values, {}, wrapper);
        EXPECT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
        const QString said = child.Output();
        const QRegularExpressionMatch killed
            = QRegularExpression(QStringLiteral("killed after step %1: ([a-z ]+)").arg(step)).match(said);
        EXPECT_TRUE(killed.hasMatch()) << qPrintable(said);
        return killed.captured(1);
    }

    // For each step: builds the earlier output and kills a child's later build after that step.
    // The next build's staging folder then comes after the earlier output is back exactly (or the
    // later one stays, once the move had ended), and that build succeeds. Returns how many
    // entries of the earlier output each kill left missing.
    std::vector<int> KillLaterBuildsAfter(const std::vector<int>& steps, const QStringList& wrapper = {})
    {
        std::vector<int> missing;
        for (const int step : steps) {
            SCOPED_TRACE(testing::Message() << "killed after step " << step);
            Deployer(&earlier, Out())->Execute();
            const TFiles earlierFiles = FilesBelow(Out());
            EXPECT_FALSE(IsLater(earlierFiles));
            const QString did = KillLaterBuildAfter(step, wrapper);
            missing.push_back(0);
            for (const QString& name : TopLevelNames(earlierFiles))
                missing.back() += QFileInfo::exists(Out(name)) ? 0 : 1;

            TLockedTemp staging = CreateStagingFolder(Out());
            RemoveStagingFolder(staging);
            if (did == u"record dropped")
                EXPECT_TRUE(IsLater(FilesBelow(Out()))) << "a complete move stays";
            else
                EXPECT_TRUE(FilesBelow(Out()) == earlierFiles) << "the earlier output is not back whole";
            Deployer(&later, Out())->Execute();
            EXPECT_TRUE(IsLater(FilesBelow(Out())));
            EXPECT_EQ(
                QDir(Out()).entryList({ ".*" }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
        return missing;
    }

    // A move that swaps: no entry is ever missing, each entry is one step, and a kill after the
    // record, after the first entry, after the last one and after the end is mended.
    void KillSwappingMoves()
    {
        int mostMissing = -1;
        const QStringList steps = WatchedMove(mostMissing);
        EXPECT_EQ(mostMissing, 0);
        ASSERT_GE(steps.size(), 4);
        EXPECT_EQ(steps.front(), "record written");
        EXPECT_EQ(steps.back(), "record dropped");
        EXPECT_EQ(steps.count(QStringLiteral("renamed")), TopLevelNames(LaterFiles()).size());
        const int last = int(steps.size());
        for (const int missing : KillLaterBuildsAfter({ 1, 2, last - 1, last }))
            EXPECT_EQ(missing, 0);
    }

    TKind kind = TKind::kFileSet;
    TFiles laterFiles;
    QString program;
    TSlideShow earlier;
    TSlideShow later;
    TConvertSettings convert;
    TNamingSettings naming;
    TWebGallerySettings gallery;
};

TEST_F(StagingMoveTest, AFileSetKilledWhileMovingIsPutBackByTheNextBuild)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild();
    KillSwappingMoves();
}

TEST_F(StagingMoveTest, AGalleryKilledWhileMovingIsPutBackByTheNextBuild)
{
    kind = TKind::kGallery;
    if (testsupport::RunsInChild())
        return KilledLaterBuild();
    KillSwappingMoves();
}

// Putting back is made of single steps too: the build after the killed one may be killed while
// it puts back, and the one after that finishes the job.
TEST_F(StagingMoveTest, PuttingBackKilledHalfWayIsDoneAgainByTheNextBuild)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild();
    // The move is killed with five entries swapped; the next build puts back five, then drops the
    // record.
    const std::pair<int, const char*> kills[] = { { 1, "renamed" }, { 5, "renamed" }, { 6, "record dropped" } };
    for (const auto& [step, did] : kills) {
        SCOPED_TRACE(testing::Message() << "putting back killed after step " << step);
        Deployer(&earlier, Out())->Execute();
        const TFiles earlierFiles = FilesBelow(Out());
        EXPECT_EQ(KillLaterBuildAfter(6), "renamed");
        EXPECT_EQ(KillLaterBuildAfter(step), did);
        TLockedTemp staging = CreateStagingFolder(Out());
        RemoveStagingFolder(staging);
        EXPECT_TRUE(FilesBelow(Out()) == earlierFiles) << "the earlier output is not back whole";
    }
}

// A file system that cannot swap two entries (renameat2 answers EINVAL, as strace makes it here)
// moves each in two steps; a kill between them is mended the same way.
TEST_F(StagingMoveTest, WithoutSwapsAKilledMoveIsPutBackToo)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild();
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    // Every entry of the later output replaces one: the record, then two steps each, then the end.
    Deployer(&earlier, Out())->Execute();
    const QStringList names = TopLevelNames(LaterFiles());
    ASSERT_EQ(TopLevelNames(FilesBelow(Out())), names);
    const int entries = int(names.size());
    const std::vector<int> missing = KillLaterBuildsAfter({ 2, 3, 2 * entries + 1, 2 * entries + 2 },
        { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-qq"),
            QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=renameat2"),
            QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL") });
    // Between the two steps of the first entry it is missing, and only then.
    EXPECT_EQ(missing, std::vector<int>({ 1, 0, 0, 0 }));
}

// After the move the output folder itself is flushed, never the folder above it; and where its
// file system refuses to flush a folder (strace answers EINVAL for these two), the build still
// succeeds, as a document save does.
TEST_F(StagingMoveTest, TheOutputFolderItselfIsFlushedAndMayRefuse)
{
    if (testsupport::RunsInChild()) {
        kind = TKind(ChildValue("TESSARO_TEST_KIND").toInt());
        Deployer(&earlier, ChildValue("TESSARO_TEST_OUT"))->Execute();
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    const QString site = QFileInfo(sandbox.FilePath("site")).absoluteFilePath();
    for (const TKind each : { TKind::kProgram, TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        SCOPED_TRACE(KindName(kind));
        const QString out = site + QStringLiteral("/out%1").arg(int(kind));
        ASSERT_TRUE(QDir().mkpath(out));
        const QString canonicalOut = QFileInfo(out).canonicalFilePath();
        const QString canonicalSite = QFileInfo(site).canonicalFilePath();
        const QString log = sandbox.FilePath(QStringLiteral("trace%1.log").arg(int(kind)));
        testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_KIND=%1").arg(int(kind)),
                                         QStringLiteral("TESSARO_TEST_OUT=") + out, WithoutLeakCheck() },
            {},
            { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-qq"),
                QStringLiteral("-y"), QStringLiteral("-o"), log, QStringLiteral("-P"), canonicalOut,
                QStringLiteral("-P"), canonicalSite, QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync"),
                QStringLiteral("-e"), QStringLiteral("inject=fsync:error=EINVAL") });
        ASSERT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
        const QString trace = QString::fromUtf8(ReadFileBytes(log));
        EXPECT_TRUE(trace.contains(QRegularExpression(QStringLiteral("fsync\\(\\d+<")
            + QRegularExpression::escape(canonicalOut) + QStringLiteral(">\\) += -1 EINVAL"))))
            << qPrintable(trace);
        EXPECT_FALSE(trace.contains(u'<' + canonicalSite + u'>')) << qPrintable(trace);
    }
}

} // namespace
