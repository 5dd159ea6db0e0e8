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
        if (!name.startsWith(QStringLiteral(".staging-")))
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

    ComPtr<IExecutableCode> Deployer(TKind kind, TSlideShow* show, const QString& folder)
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

    // The child's part: the later build into the parent's output folder, killed after the move
    // step the parent names (counted from the build's start).
    void KilledLaterBuild(TKind kind)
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
        Deployer(kind, &later, ChildValue("TESSARO_TEST_OUT"))->Execute();
        StagingMoveStep = nullptr;
    }

    // Builds the earlier output, then kills a child's later build after step 1, 2, ... of its move
    // until a child gets through. After each kill the next build's first step must put the earlier
    // output back exactly (or leave the later one, once its move had ended), and that build must
    // then succeed. wrapper runs the children; swapped: the file system swaps entries in one step,
    // so that no entry of the earlier output may ever be missing.
    void KillEveryStep(TKind kind, const QStringList& wrapper, bool swapped)
    {
        const QString reference = sandbox.FilePath("reference");
        Deployer(kind, &later, reference)->Execute();
        const TFiles laterFiles = FilesBelow(reference);
        // The same as a complete later build, but for the fresh identity of the document copy.
        const auto isLater = [&](TFiles files) {
            if (files.count("Trip.ssr") != 0 && laterFiles.count("Trip.ssr") != 0)
                files["Trip.ssr"] = laterFiles.at("Trip.ssr");
            return files == laterFiles;
        };
        int step = 1;
        int mostMissing = 0;
        for (;; ++step) {
            SCOPED_TRACE(testing::Message() << "killed after step " << step);
            ASSERT_LE(step, 60) << "the move never ended";
            Deployer(kind, &earlier, Out())->Execute();
            const TFiles earlierFiles = FilesBelow(Out());
            ASSERT_FALSE(isLater(earlierFiles));

            QStringList values
                = { QStringLiteral("TESSARO_TEST_KILL_AT=%1").arg(step), QStringLiteral("TESSARO_TEST_OUT=") + Out() };
            if (!wrapper.isEmpty())
                values << WithoutLeakCheck();
            testsupport::ChildTest child(values, {}, wrapper);
            ASSERT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
            if (child.Passed())
                break;
            const QString said = child.Output();
            ASSERT_TRUE(said.contains(QStringLiteral("killed after step %1: ").arg(step))) << qPrintable(said);

            int missing = 0;
            for (const QString& name : TopLevelNames(earlierFiles))
                missing += QFileInfo::exists(Out(name)) ? 0 : 1;
            mostMissing = std::max(mostMissing, missing);

            // The next build's staging folder comes after the earlier output is back.
            TLockedTemp staging = CreateStagingFolder(Out());
            RemoveStagingFolder(staging);
            const TFiles recovered = FilesBelow(Out());
            if (said.contains(QStringLiteral(": record dropped")))
                EXPECT_TRUE(isLater(recovered)) << "a complete move stays";
            else
                EXPECT_TRUE(recovered == earlierFiles) << "the earlier output is not back whole";

            Deployer(kind, &later, Out())->Execute();
            EXPECT_TRUE(isLater(FilesBelow(Out())));
            EXPECT_EQ(
                QDir(Out()).entryList({ ".*" }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
        // The record, every entry and the end of the move were steps of their own.
        EXPECT_GE(step, int(TopLevelNames(laterFiles).size()) + 3);
        if (swapped)
            EXPECT_EQ(mostMissing, 0);
        else
            EXPECT_EQ(mostMissing, 1) << "the entries did not move in two steps each";
    }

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
        return KilledLaterBuild(TKind::kFileSet);
    KillEveryStep(TKind::kFileSet, {}, true);
}

TEST_F(StagingMoveTest, AGalleryKilledWhileMovingIsPutBackByTheNextBuild)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild(TKind::kGallery);
    KillEveryStep(TKind::kGallery, {}, true);
}

// Putting back is made of single steps too: the build after the killed one may be killed while
// it puts back, and the one after that finishes the job.
TEST_F(StagingMoveTest, PuttingBackKilledHalfWayIsDoneAgainByTheNextBuild)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild(TKind::kFileSet);
    const auto killedAfter = [&](int step) {
        testsupport::ChildTest child(
            { QStringLiteral("TESSARO_TEST_KILL_AT=%1").arg(step), QStringLiteral("TESSARO_TEST_OUT=") + Out() });
        EXPECT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
        const QString said = child.Output();
        EXPECT_TRUE(said.contains(QStringLiteral("killed after step %1: ").arg(step))) << qPrintable(said);
        return said;
    };
    int step = 1;
    for (;; ++step) {
        SCOPED_TRACE(testing::Message() << "putting back killed after step " << step);
        ASSERT_LE(step, 30) << "putting back never ended";
        Deployer(TKind::kFileSet, &earlier, Out())->Execute();
        const TFiles earlierFiles = FilesBelow(Out());
        // The record and five entries swapped.
        killedAfter(6);
        // Once the next build begins a move of its own, it has put everything back.
        if (killedAfter(step).contains(QStringLiteral(": record written")))
            break;
        TLockedTemp staging = CreateStagingFolder(Out());
        RemoveStagingFolder(staging);
        EXPECT_TRUE(FilesBelow(Out()) == earlierFiles) << "the earlier output is not back whole";
    }
    // Five entries and the record.
    EXPECT_GE(step, 7);
}

// A file system that cannot swap two entries (renameat2 answers EINVAL, as strace makes it here)
// moves each in two steps; a kill between them is mended the same way.
TEST_F(StagingMoveTest, WithoutSwapsAKilledMoveIsPutBackToo)
{
    if (testsupport::RunsInChild())
        return KilledLaterBuild(TKind::kFileSet);
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    KillEveryStep(TKind::kFileSet,
        { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=renameat2"), QStringLiteral("-e"),
            QStringLiteral("inject=renameat2:error=EINVAL") },
        false);
}

// After the move the output folder itself is flushed, never the folder above it; and where its
// file system refuses to flush a folder (strace answers EINVAL for these two), the build still
// succeeds, as a document save does.
TEST_F(StagingMoveTest, TheOutputFolderItselfIsFlushedAndMayRefuse)
{
    if (testsupport::RunsInChild()) {
        const auto kind = TKind(ChildValue("TESSARO_TEST_KIND").toInt());
        Deployer(kind, &earlier, ChildValue("TESSARO_TEST_OUT"))->Execute();
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    const QString site = QFileInfo(sandbox.FilePath("site")).absoluteFilePath();
    for (const TKind kind : { TKind::kProgram, TKind::kFileSet, TKind::kGallery }) {
        SCOPED_TRACE(KindName(kind));
        const QString out = site + QStringLiteral("/out%1").arg(int(kind));
        ASSERT_TRUE(QDir().mkpath(out));
        const QString canonicalOut = QFileInfo(out).canonicalFilePath();
        const QString canonicalSite = QFileInfo(site).canonicalFilePath();
        const QString log = sandbox.FilePath(QStringLiteral("trace%1.log").arg(int(kind)));
        testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_KIND=%1").arg(int(kind)),
                                         QStringLiteral("TESSARO_TEST_OUT=") + out, WithoutLeakCheck() },
            {},
            { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                QStringLiteral("-o"), log, QStringLiteral("-P"), canonicalOut, QStringLiteral("-P"), canonicalSite,
                QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync"), QStringLiteral("-e"),
                QStringLiteral("inject=fsync:error=EINVAL") });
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
