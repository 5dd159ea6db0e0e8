// Moving a folder output into place: the move merges with the folders of the output, so that the
// user's files there stay through complete, failed and killed builds; a build killed between two
// steps of its move leaves no entry missing, and the next build of the same output puts the earlier
// output back first; one build of an output runs at a time; every folder that gets new names is
// flushed, and a file system that cannot flush one fails nothing.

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
#include <functional>
#include <map>
#include <numeric>
#include <string_view>
#include <thread>

#include <sys/resource.h>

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

// What a user keeps in an output folder: files in folders of the names that builds write, at two
// depths, a file beside the output, and a namesake of a file that the build writes (which it
// replaces).
TFiles UserFiles()
{
    return { { "keep.txt", "the user's own" }, { "Images/notes-about-photos.txt", "taken in May" },
        { "Images/raw/IMG_0001.CR2", QByteArray("II*\0raw", 7) }, { "Thumbs/old/a.jpg", "an older thumbnail" },
        { "Images/a.jpg", "the user's picture of that name" } };
}

// below with the files of over written over it.
TFiles Merged(TFiles below, const TFiles& over)
{
    for (const auto& [name, bytes] : over)
        below[name] = bytes;
    return below;
}

// The first line at or after from that holds a match; -1 when none (or from is -1).
int IndexOf(const QStringList& lines, const QRegularExpression& pattern, int from = 0)
{
    for (int i = std::max(from, 0); from >= 0 && i < lines.size(); ++i)
        if (pattern.match(lines[i]).hasMatch())
            return i;
    return -1;
}

// The last line that holds a match; -1 when none.
int LastIndexOf(const QStringList& lines, const QRegularExpression& pattern)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (pattern.match(lines[i]).hasMatch())
            return i;
    return -1;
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
            QDir(sandbox.FilePath("reference")).removeRecursively();
            Deployer(&later, sandbox.FilePath("reference"))->Execute();
            laterFiles = FilesBelow(sandbox.FilePath("reference"));
        }
        return laterFiles;
    }

    // A complete later build over the files before, but for the fresh identity of the document copy.
    bool IsBuiltOver(TFiles files, const TFiles& before)
    {
        const TFiles expected = Merged(before, LaterFiles());
        if (files.count("Trip.ssr") != 0 && expected.count("Trip.ssr") != 0)
            files["Trip.ssr"] = expected.at("Trip.ssr");
        return files == expected;
    }
    bool IsLater(const TFiles& files) { return IsBuiltOver(files, {}); }

    // A fresh earlier output with the user's files among it; returns every file.
    TFiles EarlierOutputWithUserFiles()
    {
        QDir(Out()).removeRecursively();
        Deployer(&earlier, Out())->Execute();
        for (const auto& [name, bytes] : UserFiles())
            sandbox.WriteFile("out/" + name, bytes);
        return FilesBelow(Out());
    }

    // How many of these files the output lacks.
    int MissingOf(const TFiles& files) const
    {
        int missing = 0;
        for (const auto& [name, bytes] : files)
            missing += QFileInfo::exists(Out(name)) ? 0 : 1;
        return missing;
    }

    // The entries that a later build moves into the output as it stands: each later file's path
    // down to its first level that the output lacks or holds as a file; true for those that
    // replace an entry.
    std::map<QString, bool> MovedEntries()
    {
        std::map<QString, bool> moved;
        for (const auto& [name, bytes] : LaterFiles()) {
            QString path;
            for (const QString& level : name.split(u'/')) {
                path += path.isEmpty() ? level : u'/' + level;
                if (!QFileInfo(Out(path)).isDir())
                    break;
            }
            moved[path] = QFileInfo::exists(Out(path));
        }
        return moved;
    }

    // The later build over the output in this process, looking after each step of its move at how
    // many files of the output before it are missing. Returns what each step did.
    QStringList WatchedMove(int& mostMissing)
    {
        const TFiles before = FilesBelow(Out());
        QStringList steps;
        mostMissing = 0;
        StagingMoveStep = [&](const char* step) {
            steps << QString::fromUtf8(step);
            mostMissing = std::max(mostMissing, MissingOf(before));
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
            values << testsupport::WithoutLeakCheck();
        testsupport::ChildTest child(values, {}, wrapper);
        EXPECT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
        const QString said = child.Output();
        const QRegularExpressionMatch killed
            = QRegularExpression(QStringLiteral("killed after step %1: ([a-z ]+)").arg(step)).match(said);
        EXPECT_TRUE(killed.hasMatch()) << qPrintable(said);
        return killed.captured(1);
    }

    // For each step: builds the earlier output beside the user's files and kills a child's later
    // build after that step. The next build's staging folder then comes after the output is back
    // exactly as it was (or with the later build in it, once the move had ended), and that build
    // succeeds; the user's files stay byte for byte throughout. Returns how many files of the
    // earlier output each kill left missing.
    std::vector<int> KillLaterBuildsAfter(const std::vector<int>& steps, const QStringList& wrapper = {})
    {
        std::vector<int> missing;
        for (const int step : steps) {
            SCOPED_TRACE(testing::Message() << "killed after step " << step);
            const TFiles before = EarlierOutputWithUserFiles();
            const QString did = KillLaterBuildAfter(step, wrapper);
            missing.push_back(MissingOf(before));

            auto staging = CreateStagingFolder(Out());
            RemoveStagingFolder(staging);
            if (did == u"record dropped")
                EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before)) << "a complete move stays";
            else
                EXPECT_TRUE(FilesBelow(Out()) == before) << "the earlier output is not back whole";
            Deployer(&later, Out())->Execute();
            EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before));
            EXPECT_EQ(
                QDir(Out()).entryList({ ".*" }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
        return missing;
    }

    // A move that swaps: no file is ever missing, each entry is one step, and a kill after any
    // step is mended.
    void KillSwappingMoves()
    {
        EarlierOutputWithUserFiles();
        const int moved = int(MovedEntries().size());
        int mostMissing = -1;
        const QStringList steps = WatchedMove(mostMissing);
        EXPECT_EQ(mostMissing, 0);
        ASSERT_EQ(steps.size(), moved + 2) << qPrintable(steps.join(u','));
        EXPECT_EQ(steps.front(), "record written");
        EXPECT_EQ(steps.back(), "record dropped");
        EXPECT_EQ(steps.count(QStringLiteral("renamed")), moved);
        std::vector<int> every(steps.size());
        std::iota(every.begin(), every.end(), 1);
        for (const int missing : KillLaterBuildsAfter(every))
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

// A build killed after any step of its move into an output that holds the user's files in the
// folders it writes: the next build puts the earlier output back whole, then builds.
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
        auto staging = CreateStagingFolder(Out());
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
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    // The record, then two steps for each entry that replaces one and one for each new one, then
    // the end.
    EarlierOutputWithUserFiles();
    const std::map<QString, bool> moved = MovedEntries();
    ASSERT_TRUE(moved.begin()->second) << "the first entry replaces one";
    int renames = 0;
    for (const auto& [path, replaces] : moved)
        renames += replaces ? 2 : 1;
    const std::vector<int> missing = KillLaterBuildsAfter(
        { 2, 3, renames + 1, renames + 2 }, testsupport::StraceInjecting({ QStringLiteral("renameat2:error=EINVAL") }));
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
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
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
                                         QStringLiteral("TESSARO_TEST_OUT=") + out, testsupport::WithoutLeakCheck() },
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

// The user's files in folders of the names a build writes, at any depth, stay byte for byte
// through a complete build (which replaces only the namesake of a file it writes) and through one
// that fails on a full disk (here: files of the process may not grow past a few bytes, which holds
// for the whole process, so the test runs in one of its own).
TEST_F(StagingMoveTest, UserFilesInNamesakeFoldersStayThroughCompleteAndFailedBuilds)
{
    if (!testsupport::RunsInChild()) {
        testsupport::ChildTest child;
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
        return;
    }
    for (const TKind each : { TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        laterFiles.clear();
        SCOPED_TRACE(KindName(kind));
        const TFiles before = EarlierOutputWithUserFiles();
        ASSERT_NE(LaterFiles().count("Images/a.jpg"), 0u);

        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit full = previous;
        full.rlim_cur = 16;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        EXPECT_ANY_THROW(Deployer(&later, Out())->Execute());
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_TRUE(FilesBelow(Out()) == before) << "the full disk changed the output";

        Deployer(&later, Out())->Execute();
        EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before));
    }
}

// Where the output holds an entry of another kind than the build's (a file or a link where the
// build has a folder, a folder where it has a file, at any depth), the build fails naming the
// entry and the system's reason, before anything moved: the user's entries stay, and nothing is
// written through the link.
TEST_F(StagingMoveTest, EntriesOfAnotherKindFailTheBuildAndStay)
{
    sandbox.WriteFile("elsewhere/keep.txt", "outside the output");
    const struct {
        const char* what;
        TKind kind;
        std::function<void()> make;
        QString named;
        int error;
    } cases[] = {
        { "a file for a folder", TKind::kFileSet, [&] { sandbox.WriteFile("out/Images", "a file"); }, Out("Images"),
            ENOTDIR },
        { "a link for a folder", TKind::kGallery,
            [&] {
                ASSERT_TRUE(QDir().mkpath(Out()));
                ASSERT_TRUE(QFile::link(sandbox.FilePath("elsewhere"), Out("Images")));
            },
            Out("Images"), ENOTDIR },
        { "a folder for a file", TKind::kGallery, [&] { sandbox.WriteFile("out/index.htm/draft.txt", "draft"); },
            Out("index.htm"), EISDIR },
        { "a folder for a file in a folder", TKind::kFileSet,
            [&] { sandbox.WriteFile("out/Images/a.jpg/keep.txt", "kept"); }, Out("Images/a.jpg"), EISDIR },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kind = c.kind;
        QDir(Out()).removeRecursively();
        c.make();
        const TFiles before = FilesBelow(Out());
        const QStringList entries
            = QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString message;
        try {
            Deployer(&later, Out())->Execute();
        } catch (const EDeployError& error) {
            message = error.Message();
        }
        EXPECT_EQ(message, QStringLiteral("Cannot write \"%1\". %2").arg(c.named, SysErrorMessage(c.error)));
        EXPECT_TRUE(FilesBelow(Out()) == before);
        EXPECT_EQ(
            QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
        EXPECT_EQ(FilesBelow(sandbox.FilePath("elsewhere")), TFiles({ { "keep.txt", "outside the output" } }));
    }
}

// The staging folder's own entries at its top (its mark and the record's folder) never reach the
// output; a record that cannot be written is named where it lies, in the staging folder.
TEST_F(StagingMoveTest, TheStagingFolderKeepsItsOwnEntries)
{
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    };
    ASSERT_TRUE(QDir().mkpath(Out()));
    auto staging = CreateStagingFolder(Out());
    write(staging.temp.path + QString::fromLatin1(kTempFolderMark), "mark");
    write(staging.temp.path + "index.htm", "page");
    MoveStagingIntoPlace(staging, Out());
    EXPECT_EQ(FilesBelow(Out()), TFiles({ { "index.htm", "page" } }));

    staging = CreateStagingFolder(Out());
    const QString blocked = staging.temp.path + ".moving";
    write(blocked, "in the way");
    write(staging.temp.path + "index.htm", "new page");
    QString message;
    try {
        MoveStagingIntoPlace(staging, Out());
    } catch (const EDeployError& error) {
        message = error.Message();
    }
    RemoveStagingFolder(staging);
    EXPECT_EQ(message, QStringLiteral("Cannot write \"%1\". %2").arg(blocked, SysErrorMessage(EEXIST)));
    EXPECT_EQ(FilesBelow(Out()), TFiles({ { "index.htm", "page" } }));
}

// Two builds of one output at once: the first stops itself in the middle of its move; the second
// then stops at once with its reason, and the output is the first one's alone once it went on.
TEST_F(StagingMoveTest, TwoBuildsOfOneOutputNeverMix)
{
    kind = TKind::kGallery;
    if (testsupport::RunsInChild()) {
        const bool first = ChildValue("TESSARO_TEST_ROLE") == u"first";
        if (first)
            StagingMoveStep = [](const char* step) {
                if (std::string_view(step) == "renamed") {
                    StagingMoveStep = nullptr;
                    std::raise(SIGSTOP);
                }
            };
        QString said = QStringLiteral("built");
        try {
            Deployer(first ? &later : &earlier, ChildValue("TESSARO_TEST_OUT"))->Execute();
        } catch (const EDeployError& error) {
            said = error.Message();
        }
        std::printf("%s build: %s\n", first ? "first" : "second", qPrintable(said));
        return;
    }
    LaterFiles();
    const QStringList out = { QStringLiteral("TESSARO_TEST_OUT=") + Out() };
    testsupport::ChildTest first(out + QStringList { QStringLiteral("TESSARO_TEST_ROLE=first") });
    for (int i = 0; i < 12000 && !first.Stopped(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(first.Stopped()) << "the first build never reached its move: " << qPrintable(first.Output());
    testsupport::ChildTest second(out + QStringList { QStringLiteral("TESSARO_TEST_ROLE=second") });
    ASSERT_TRUE(second.WaitForFinished()) << qPrintable(second.Output());
    EXPECT_TRUE(second.Passed()) << qPrintable(second.Output());
    ::kill(pid_t(first.Pid()), SIGCONT);
    ASSERT_TRUE(first.WaitForFinished()) << qPrintable(first.Output());
    EXPECT_TRUE(first.Passed()) << qPrintable(first.Output());

    EXPECT_TRUE(first.Output().contains("first build: built")) << qPrintable(first.Output());
    EXPECT_TRUE(
        second.Output().contains(QStringLiteral("second build: Another build is writing into \"%1\".").arg(Out())))
        << qPrintable(second.Output());
    EXPECT_TRUE(IsLater(FilesBelow(Out())));
}

// Every folder that gets new names reaches the disk with them: each level of the output folder
// that a build makes is flushed into its parent, and where the build moved entries into a folder
// of an earlier output, that folder is flushed after them. The record of the move is on the disk
// (its file, its folder, the staging folder, the staging folder's name in the output folder) before
// the first entry moves.
TEST_F(StagingMoveTest, EveryFolderThatGetsNewNamesIsFlushed)
{
    if (testsupport::RunsInChild()) {
        kind = TKind(ChildValue("TESSARO_TEST_KIND").toInt());
        Deployer(ChildValue("TESSARO_TEST_SHOW") == u"later" ? &later : &earlier, ChildValue("TESSARO_TEST_OUT"))
            ->Execute();
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    ASSERT_TRUE(QDir().mkpath(sandbox.FilePath("site")));
    const QString site = QFileInfo(sandbox.FilePath("site")).canonicalFilePath();
    // A flush of the folder or file that pattern matches (a regular expression), and a rename into
    // folder.
    const auto flushOf = [](const QString& pattern) {
        return QRegularExpression(QStringLiteral("f(data)?sync\\(\\d+<") + pattern + QStringLiteral(">\\)"));
    };
    const auto renameInto = [](const QString& folder) {
        return QRegularExpression(QStringLiteral("rename(at2?)?\\([^\"]*\"[^\"]*\", [^\"]*\"")
            + QRegularExpression::escape(folder) + QStringLiteral("/(?!\\.staging\\.)"));
    };
    for (const TKind each : { TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        SCOPED_TRACE(KindName(kind));
        const QString top = site + QStringLiteral("/kind%1").arg(int(kind));
        const QString out = top + QStringLiteral("/made/deeper/out");
        ASSERT_TRUE(QDir().mkpath(top));
        for (const char* show : { "earlier", "later" }) {
            SCOPED_TRACE(show);
            const QString log = sandbox.FilePath(QStringLiteral("trace%1%2.log").arg(int(kind)).arg(show));
            testsupport::ChildTest child(
                { QStringLiteral("TESSARO_TEST_KIND=%1").arg(int(kind)), QStringLiteral("TESSARO_TEST_SHOW=") + show,
                    QStringLiteral("TESSARO_TEST_OUT=") + out, testsupport::WithoutLeakCheck() },
                {},
                { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"),
                    QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-s"), QStringLiteral("4096"),
                    QStringLiteral("-o"), log, QStringLiteral("-e"),
                    QStringLiteral("trace=mkdir,mkdirat,fsync,fdatasync,rename,renameat,renameat2") });
            ASSERT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
            EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
            const QStringList trace = QString::fromUtf8(ReadFileBytes(log)).split(u'\n');

            // The record, its folder and the staging folder, in that order, before the first move.
            const QString staging = QRegularExpression::escape(out) + QStringLiteral("/\\.staging\\.tessaro-\\w{8}");
            const int record = IndexOf(trace, flushOf(staging + "/\\.moving/record"));
            const int moving = IndexOf(trace, flushOf(staging + "/\\.moving"), record);
            const int folder = IndexOf(trace, flushOf(staging), moving);
            const int named = IndexOf(trace, flushOf(QRegularExpression::escape(out)), folder);
            const int moved = IndexOf(trace, renameInto(out));
            EXPECT_GE(record, 0);
            EXPECT_GT(moving, record);
            EXPECT_GT(folder, moving);
            EXPECT_GT(named, folder);
            EXPECT_GT(moved, named);

            if (QString::fromUtf8(show) == u"earlier") {
                for (const QString& level : { top + "/made", top + "/made/deeper", out }) {
                    const int made = IndexOf(trace,
                        QRegularExpression(
                            QStringLiteral("mkdir(at)?\\([^\"]*\"") + QRegularExpression::escape(level) + "\""));
                    EXPECT_GE(made, 0) << qPrintable(level);
                    EXPECT_GT(IndexOf(trace, flushOf(QRegularExpression::escape(QFileInfo(level).path())), made), made)
                        << qPrintable(level);
                }
            } else {
                const int last = LastIndexOf(trace, renameInto(out + "/Images"));
                EXPECT_GE(last, 0);
                EXPECT_GT(IndexOf(trace, flushOf(QRegularExpression::escape(out + "/Images")), last), last);
            }
        }
    }
}

} // namespace
