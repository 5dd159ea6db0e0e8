// Moving a folder output into place: the move merges with the folders of the output, so that the
// user's files there stay through complete, failed and killed builds; a build killed between two
// steps of its move leaves no entry missing, and the next build of the same output puts the earlier
// output back first; one build of an output runs at a time; every folder that gets new names is
// flushed, and a file system that cannot flush one fails nothing.

#include "viewer/output/StagingMove.h"

#include "platform/html/HtmlDocument.h"
#include "tests/support/ChildTest.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/BuiltFiles.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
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
#include <sys/stat.h>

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

// The names whose files differ between two outputs, for a failure's message.
std::string Differences(const TFiles& actual, const TFiles& expected)
{
    QStringList names;
    for (const auto& [name, bytes] : actual)
        if (expected.count(name) == 0 || expected.at(name) != bytes)
            names << (expected.count(name) ? "changed " : "extra ") + name;
    for (const auto& [name, bytes] : expected)
        if (actual.count(name) == 0)
            names << "missing " + name;
    return names.join(QStringLiteral(", ")).toStdString();
}

// Writes a file at path, making its folders.
void WriteFileAt(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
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

    ComPtr<IExecutableCode> Deployer(TSlideShow* show, const QString& folder)
    {
        TBaseDeployer* deployer = nullptr;
        switch (kind) {
        case TKind::kProgram:
            deployer = new TExeSlideShowDeployer(
                sandbox.FilePath("prog"), program, folder, "Trip.exe", "Trip.ssr", show, &convert, &naming, autorun);
            break;
        case TKind::kFileSet:
            deployer = new TFileSetSlideShowDeployer(
                sandbox.FilePath("prog"), program, folder, "lumo.exe", "Trip.ssr", show, &convert, &naming);
            break;
        case TKind::kGallery:
            // The styles stand in the sources' "resources/WebGallery".
            deployer = new TWebGalleryDeployer(
                testsupport::TestDataPath(QStringLiteral("../../resources")), folder, show, &gallery, &naming);
            break;
        }
        // The user of these builds agrees to replace their own files of the names a build writes.
        deployer->SetReplaceQuestion([this](const QStringList& paths) {
            asked << paths;
            return replaceUsersFiles;
        });
        return ComPtr<IExecutableCode>::Adopt(deployer);
    }

    // The files of a build of show into a folder of its own.
    TFiles BuiltFiles(TSlideShow* show, const QString& name)
    {
        QDir(sandbox.FilePath(name)).removeRecursively();
        Deployer(show, sandbox.FilePath(name))->Execute();
        return FilesBelow(sandbox.FilePath(name));
    }
    const TFiles& LaterFiles()
    {
        if (laterFiles.empty())
            laterFiles = BuiltFiles(&later, "reference");
        return laterFiles;
    }

    // A complete build of these files over the files before, but for the fresh identity of the
    // document copy.
    static bool IsBuiltOver(TFiles files, const TFiles& before, const TFiles& built)
    {
        const TFiles expected = Merged(before, built);
        if (files.count("Trip.ssr") != 0 && expected.count("Trip.ssr") != 0)
            files["Trip.ssr"] = expected.at("Trip.ssr");
        return files == expected;
    }
    bool IsBuiltOver(const TFiles& files, const TFiles& before) { return IsBuiltOver(files, before, LaterFiles()); }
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
        kind = TKind(ChildValue("TESSARO_TEST_KIND").toInt());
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
        QStringList values = { QStringLiteral("TESSARO_TEST_KILL_AT=%1").arg(step),
            QStringLiteral("TESSARO_TEST_KIND=%1").arg(int(kind)), QStringLiteral("TESSARO_TEST_OUT=") + Out() };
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
                EXPECT_TRUE(FilesBelow(Out()) == before) << "the earlier output is not back whole: " << Differences(FilesBelow(Out()), before);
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

    // What a user does after a killed build: a file and a folder of their own into every folder of
    // the output. Returns every file of the output.
    TFiles AddUserEntriesToEveryFolder()
    {
        QStringList folders { QString() };
        QDirIterator it(Out(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QDir(Out()).relativeFilePath(it.next());
            if (!name.startsWith(QStringLiteral(".staging.")))
                folders << name + u'/';
        }
        for (const QString& folder : folders) {
            sandbox.WriteFile("out/" + folder + "added by the user.txt", ("beside " + folder).toUtf8());
            sandbox.WriteFile("out/" + folder + "user folder/inner.txt", ("below " + folder).toUtf8());
        }
        return FilesBelow(Out());
    }

    // The child's part for a test that runs several: a killed build when the parent asks for one.
    bool RunsKilledBuildInChild()
    {
        if (!testsupport::RunsInChild() || ChildValue("TESSARO_TEST_KILL_AT").isEmpty())
            return false;
        KilledLaterBuild();
        return true;
    }

    // The child's part for a test that puts back in a process of its own: what the next build of
    // the parent's output does before it writes.
    bool RunsPuttingBackInChild()
    {
        if (!testsupport::RunsInChild())
            return false;
        auto staging = CreateStagingFolder(ChildValue("TESSARO_TEST_OUT"));
        RemoveStagingFolder(staging);
        return true;
    }

    // The later build's steps into the output as it stands (in this process; the output then
    // holds that build).
    int StepsOfLaterMove()
    {
        int mostMissing = 0;
        return int(WatchedMove(mostMissing).size());
    }

    // The earlier output with the user's files, and a later build into it killed after its last
    // rename, once every file of Images/ was swapped; returns the earlier output's files.
    TFiles KillLaterBuildAfterItsLastRename()
    {
        if (lastRename == 0) {
            EarlierOutputWithUserFiles();
            lastRename = StepsOfLaterMove() - 1;
        }
        const TFiles before = EarlierOutputWithUserFiles();
        EXPECT_EQ(KillLaterBuildAfter(lastRename), "renamed");
        return before;
    }

    // The folder a killed build left in the output, ending in "/"; empty when there is none.
    QString KilledStaging() const
    {
        const QStringList names = QDir(Out()).entryList({ ".staging.tessaro-*" }, QDir::Dirs | QDir::Hidden);
        return names.size() == 1 ? Out(names.front() + u'/') : QString();
    }

    // The output folder copied elsewhere with everything in it, the killed build's folder too, and
    // back under its name: every entry has another identity now, as after a copy to another disk.
    void CopyOutputAway()
    {
        const QString copy = sandbox.FilePath("copy");
        QDir(copy).removeRecursively();
        ASSERT_EQ(QProcess::execute("cp", { "-a", Out().chopped(1), copy }), 0);
        ASSERT_TRUE(QDir(Out()).removeRecursively());
        ASSERT_TRUE(QDir().rename(copy, Out().chopped(1)));
    }

    // The record of the killed build's move as after its disk was mounted again under another
    // device number.
    void RewriteRecordDevices()
    {
        const QString record = KilledStaging() + ".moving/record";
        QList<QByteArray> lines = ReadFileBytes(record).split('\n');
        for (QByteArray& line : lines) {
            QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 2) {
                fields[1] = QByteArray::number(fields[1].toULongLong() + 1);
                line = fields.join(' ');
            }
        }
        ASSERT_FALSE(lines.isEmpty());
        sandbox.WriteFile(QDir(sandbox.FilePath("")).relativeFilePath(record), lines.join('\n'));
    }

    // Every entry below folder, folders and links too, with its kind.
    static QStringList EntriesBelow(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries << (info.isSymLink() ? "link " : info.isDir() ? "folder " : "file ")
                    + QDir(folder).relativeFilePath(info.filePath());
        }
        entries.sort();
        return entries;
    }

    // The inode of every file of an output by relative name, without the killed build's folder.
    static std::map<QString, ino_t> InodesBelow(const QString& folder)
    {
        std::map<QString, ino_t> inodes;
        for (const auto& [name, bytes] : FilesBelow(folder)) {
            struct stat info { };
            if (::lstat(QFile::encodeName(folder + name).constData(), &info) == 0)
                inodes[name] = info.st_ino;
        }
        return inodes;
    }

    // What a build says when an earlier entry cannot go back over path.
    QString InTheWay(const QString& path, const QString& staging) const
    {
        return QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" now stands where a file that build "
                              "replaced must go back. That file waits in \"%3\". Move or rename \"%2\", then build "
                              "again.")
            .arg(Out(), path, staging);
    }

    // What a build says of the user's file that it would replace without a yes.
    static QString NotWrittenByABuild(const QString& path)
    {
        return QStringLiteral("\"%1\" was not written by an earlier build of this output and would be replaced by "
                              "this one. Choose another output folder, or move the file.")
            .arg(path);
    }

    // What a build of the output says when it fails; asking: whether it has anyone to ask before it
    // replaces the user's files.
    QString BuildMessage(TSlideShow* show, bool asking = true)
    {
        try {
            ComPtr<IExecutableCode> deployer = Deployer(show, Out());
            if (!asking)
                static_cast<TBaseDeployer*>(deployer.Get())->SetReplaceQuestion(nullptr);
            deployer->Execute();
        } catch (const Exception& error) {
            return error.Message();
        }
        return QStringLiteral("built");
    }

    TKind kind = TKind::kFileSet;
    bool autorun = false; // a program output writes "Autorun.inf" beside it
    bool replaceUsersFiles = true; // the answer to a build's question
    QStringList asked; // the paths builds asked about
    int lastRename = 0; // the step of the later build's last rename into the output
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
// entry and the system's reason (for a link: that it is one), before its move took a single step:
// the user's entries stay, and nothing is written through the link.
TEST_F(StagingMoveTest, EntriesOfAnotherKindFailTheBuildAndStay)
{
    sandbox.WriteFile("elsewhere/keep.txt", "outside the output");
    const struct {
        const char* what;
        TKind kind;
        std::function<void()> make;
        QString named;
        QString reason;
    } cases[] = {
        { "a file for a folder", TKind::kFileSet, [&] { sandbox.WriteFile("out/Images", "a file"); }, Out("Images"),
            "A file of that name stands where the build makes a folder. Move or rename it, or choose another output "
            "folder." },
        { "a link for a folder", TKind::kGallery,
            [&] {
                ASSERT_TRUE(QDir().mkpath(Out()));
                ASSERT_TRUE(QFile::link(sandbox.FilePath("elsewhere"), Out("Images")));
            },
            Out("Images"),
            "It is a link, and builds do not write through links. Remove the link or choose another output folder." },
        { "a folder for a file", TKind::kGallery, [&] { sandbox.WriteFile("out/index.htm/draft.txt", "draft"); },
            Out("index.htm"), SysErrorMessage(EISDIR) },
        { "a folder for a file in a folder", TKind::kFileSet,
            [&] { sandbox.WriteFile("out/Images/a.jpg/keep.txt", "kept"); }, Out("Images/a.jpg"),
            SysErrorMessage(EISDIR) },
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
        QStringList steps;
        StagingMoveStep = [&](const char* step) { steps << QString::fromUtf8(step); };
        try {
            Deployer(&later, Out())->Execute();
        } catch (const EDeployError& error) {
            message = error.Message();
        }
        StagingMoveStep = nullptr;
        EXPECT_EQ(message, QStringLiteral("Cannot write \"%1\". %2").arg(c.named, c.reason));
        EXPECT_EQ(steps, QStringList()) << "the kinds are checked before the move starts";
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

// Two builds of one output at once: the first stops itself in the middle of its move; the second,
// a gallery or a program output with its "Autorun.inf", then stops at once with its reason, and
// the output is the first one's alone once it went on.
TEST_F(StagingMoveTest, TwoBuildsOfOneOutputNeverMix)
{
    kind = TKind::kGallery;
    if (testsupport::RunsInChild()) {
        const bool first = ChildValue("TESSARO_TEST_ROLE") == u"first";
        if (ChildValue("TESSARO_TEST_ROLE") == u"program") {
            kind = TKind::kProgram;
            autorun = true;
        }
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
    for (const char* role : { "second", "program" }) {
        SCOPED_TRACE(role);
        QDir(Out()).removeRecursively();
        testsupport::ChildTest first(out + QStringList { QStringLiteral("TESSARO_TEST_ROLE=first") });
        for (int i = 0; i < 12000 && !first.Stopped(); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(first.Stopped()) << "the first build never reached its move: " << qPrintable(first.Output());
        testsupport::ChildTest second(out + QStringList { QStringLiteral("TESSARO_TEST_ROLE=") + QString::fromLatin1(role) });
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

// A build killed after any step of its move into an output where every folder goes in new; then
// the user puts a file and a folder of their own into every folder of the output and changes a
// built file that came in, in place. The next build (of the earlier show, which does not write that
// file) takes back only the killed build's untouched entries: all the user's entries stay, byte
// for byte.
TEST_F(StagingMoveTest, WhatTheUserAddsAfterAKillStays)
{
    if (RunsKilledBuildInChild())
        return;
    for (const TKind each : { TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        laterFiles.clear();
        SCOPED_TRACE(KindName(kind));
        const TFiles earlierFiles = BuiltFiles(&earlier, "earlier reference");
        const QString changed = QStringLiteral("Images/c.png");
        ASSERT_EQ(earlierFiles.count(changed), 0u);
        const auto freshOutput = [&] {
            QDir(Out()).removeRecursively();
            sandbox.WriteFile("out/keep.txt", "the user's own");
        };
        freshOutput();
        const int steps = StepsOfLaterMove();
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(testing::Message() << "killed after step " << step);
            freshOutput();
            const QString did = KillLaterBuildAfter(step);
            const bool complete = did == u"record dropped";
            if (QFileInfo::exists(Out(changed))) {
                QFile file(Out(changed));
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write("changed by the user");
            }
            TFiles user = AddUserEntriesToEveryFolder();
            // Unless the move was complete, the killed build's untouched files went back.
            if (!complete)
                std::erase_if(user, [&](const auto& file) {
                    return LaterFiles().count(file.first) != 0 && file.first != changed;
                });
            Deployer(&earlier, Out())->Execute();
            EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), user, earlierFiles))
                << Differences(FilesBelow(Out()), Merged(user, earlierFiles));
        }
    }
}

// A build killed once it had swapped the files of Images/; the user then renames that folder,
// deletes it, or puts a file in its place. Putting back goes as far as it can: the earlier
// Images/a.jpg that the build replaced goes back into a folder made again, and builds go on. Where
// a file stands in its way, every build says that a build was interrupted and what is in the way,
// and the earlier file stays in the killed build's folder until the user moves the file.
TEST_F(StagingMoveTest, AKilledBuildBlocksNoLaterBuild)
{
    if (RunsKilledBuildInChild())
        return;
    EarlierOutputWithUserFiles();
    const int lastRename = StepsOfLaterMove() - 1;
    const struct {
        const char* what;
        std::function<void()> make;
        bool blocks;
    } cases[] = {
        { "renamed", [&] { ASSERT_TRUE(QDir().rename(Out("Images"), Out("Images-old"))); }, false },
        { "deleted", [&] { ASSERT_TRUE(QDir(Out("Images")).removeRecursively()); }, false },
        { "a file in its place",
            [&] {
                ASSERT_TRUE(QDir(Out("Images")).removeRecursively());
                sandbox.WriteFile("out/Images", "the user's file");
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TFiles before = EarlierOutputWithUserFiles();
        const QByteArray earlierPicture = before.at("Images/a.jpg");
        ASSERT_EQ(KillLaterBuildAfter(lastRename), "renamed");
        c.make();
        // Once put back: the earlier output beside what the user did to Images/, and the earlier
        // picture back in its place.
        TFiles expected;
        for (const auto& [name, bytes] : before)
            if (!name.startsWith(QStringLiteral("Images/")))
                expected[name] = bytes;
        for (const auto& [name, bytes] : FilesBelow(Out()))
            if (name.startsWith(QStringLiteral("Images-old/")))
                expected[name] = bytes;
        const QStringList killed = QDir(Out()).entryList({ ".staging.tessaro-*" }, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(killed.size(), 1);
        const QString interrupted = QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" now stands where a "
                                                   "file that build replaced must go back. That file waits in "
                                                   "\"%3/\". Move or rename \"%2\", then build again.")
                                        .arg(Out(), Out("Images"), Out(killed.front()));
        if (c.blocks) {
            // Everything else went back, and the user's file stays.
            const TFiles partly = Merged(expected, { { "Images", "the user's file" } });
            for (int build = 0; build < 2; ++build) {
                EXPECT_EQ(BuildMessage(&later), interrupted);
                EXPECT_TRUE(FilesBelow(Out()) == partly);
            }
            int kept = 0;
            QDirIterator it(Out(), { "a.jpg" }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                kept += ReadFileBytes(it.next()) == earlierPicture ? 1 : 0;
            EXPECT_EQ(kept, 1) << "the earlier picture waits in the killed build's folder";
            ASSERT_TRUE(QFile::remove(Out("Images")));
        }
        auto staging = CreateStagingFolder(Out());
        RemoveStagingFolder(staging);
        expected["Images/a.jpg"] = earlierPicture;
        EXPECT_TRUE(FilesBelow(Out()) == expected);
        for (int build = 0; build < 2; ++build) {
            EXPECT_EQ(BuildMessage(&later), "built");
            EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), expected));
        }
    }
}

// Entries that appear in the output between the plan of a move and the move itself fail the build
// and stay, byte for byte: a file where a new file goes (the new one never replaces it), a folder
// where a file is replaced (it never leaves with the staging folder), a link where a folder of the
// output is merged into (nothing goes through it). Both with swaps and, under strace, where the
// file system takes no renameat2 flags.
TEST_F(StagingMoveTest, EntriesThatAppearDuringTheMoveStay)
{
    const struct {
        const char* what;
        std::function<void(const QString& out, const QString& elsewhere)> make;
        QString named;
        int error;
        // Before the build: the output as the move's plan sees it.
        std::function<void(const QString& out)> prepare = [](const QString&) {};
    } cases[] = {
        { "a file where a new file goes",
            [](const QString& out, const QString&) { WriteFileAt(out + "Images/c.png", "appeared"); },
            "Images/c.png", EEXIST },
        { "a folder where a new folder goes",
            [](const QString& out, const QString&) { WriteFileAt(out + "Sounds/mine.txt", "appeared"); }, "Sounds",
            EEXIST, [](const QString& out) { QDir(out + "Sounds").removeRecursively(); } },
        { "a folder where a file is replaced",
            [](const QString& out, const QString&) {
                QFile::remove(out + "Images/a.jpg");
                WriteFileAt(out + "Images/a.jpg/kept.txt", "appeared");
            },
            "Images/a.jpg", EISDIR },
        { "a link where a folder is merged into",
            [](const QString& out, const QString& elsewhere) {
                QDir().rename(out + "Images", out + "Images-real");
                QFile::link(elsewhere, out + "Images");
            },
            "Images/a.jpg", ENOTDIR },
    };
    if (testsupport::RunsInChild()) {
        const QString elsewhere = sandbox.FilePath("elsewhere");
        sandbox.WriteFile("elsewhere/keep.txt", "outside the output");
        // A namesake of a file the build writes, which a move through the link would replace.
        sandbox.WriteFile("elsewhere/a.jpg", "outside the output too");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EarlierOutputWithUserFiles();
            c.prepare(Out());
            TFiles appeared;
            StagingMoveStep = [&](const char* step) {
                if (std::string_view(step) != "record written")
                    return;
                c.make(Out(), elsewhere);
                appeared = FilesBelow(Out());
            };
            EXPECT_EQ(BuildMessage(&later),
                QStringLiteral("Cannot write \"%1\". %2").arg(Out(c.named), SysErrorMessage(c.error)));
            StagingMoveStep = nullptr;
            EXPECT_FALSE(appeared.empty());
            EXPECT_TRUE(FilesBelow(Out()) == appeared);
            EXPECT_EQ(FilesBelow(elsewhere),
                TFiles({ { "keep.txt", "outside the output" }, { "a.jpg", "outside the output too" } }));
        }
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    const QString refused = testsupport::TracingRefused();
    for (const bool swaps : { true, false }) {
        SCOPED_TRACE(swaps ? "with swaps" : "without renameat2 flags");
        if (!swaps && !refused.isEmpty())
            GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
        testsupport::ChildTest child(swaps ? QStringList() : QStringList { testsupport::WithoutLeakCheck() }, {},
            swaps ? QStringList() : testsupport::StraceInjecting({ QStringLiteral("renameat2:error=EINVAL") }));
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    }
}

// Putting back a killed move flushes every folder it renamed in before the record of the move goes.
TEST_F(StagingMoveTest, PuttingBackFlushesTheFoldersItRenamedIn)
{
    if (RunsKilledBuildInChild() || RunsPuttingBackInChild())
        return;
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    EarlierOutputWithUserFiles();
    const int lastRename = StepsOfLaterMove() - 1;
    EarlierOutputWithUserFiles();
    ASSERT_EQ(KillLaterBuildAfter(lastRename), "renamed");
    const QString out = QFileInfo(Out()).canonicalFilePath();
    const QString log = sandbox.FilePath("trace.log");
    testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_OUT=") + out, testsupport::WithoutLeakCheck() }, {},
        { QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-qq"),
            QStringLiteral("-y"), QStringLiteral("-s"), QStringLiteral("4096"), QStringLiteral("-o"), log,
            QStringLiteral("-e"), QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat") });
    ASSERT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    const QStringList trace = QString::fromUtf8(ReadFileBytes(log)).split(u'\n');
    const int dropped = IndexOf(trace, QRegularExpression(QStringLiteral("unlink(at)?\\(.*/\\.moving/record\"")));
    ASSERT_GE(dropped, 0) << qPrintable(trace.join(u'\n'));
    for (const QString& folder : { out, out + "/Images" }) {
        SCOPED_TRACE(qPrintable(folder));
        const QRegularExpression into(QStringLiteral("rename(at2?)?\\(.*, [^\"]*\"")
            + QRegularExpression::escape(folder) + QStringLiteral("/[^/\"]+\""));
        int last = -1;
        for (int i = 0; i < dropped; ++i)
            last = into.match(trace[i]).hasMatch() ? i : last;
        ASSERT_GE(last, 0);
        const int flushed = IndexOf(trace,
            QRegularExpression(QStringLiteral("f(data)?sync\\(\\d+<") + QRegularExpression::escape(folder) + ">\\)"),
            last);
        EXPECT_GT(flushed, last);
        EXPECT_LT(flushed, dropped);
    }
}

// Messages that tell what is wrong with the output folder itself: a link to nothing.
TEST_F(StagingMoveTest, AnOutputFolderThatIsALinkToNothingIsSaidToBeOne)
{
    ASSERT_TRUE(QFile::link(sandbox.FilePath("gone"), Out().chopped(1)));
    for (const TKind each : { TKind::kProgram, TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        SCOPED_TRACE(KindName(kind));
        EXPECT_EQ(BuildMessage(&later),
            QStringLiteral("Cannot create folder \"%1\". It is a link to nothing.").arg(Out().chopped(1)));
        EXPECT_FALSE(QFileInfo::exists(sandbox.FilePath("gone")));
    }
}

// A move that an earlier version recorded (lines "<device> <inode> <path>", a new folder moved in
// whole) knew neither sizes nor times, so an identity is all it has: after the kill, a photo the
// user saved under the name of a moved-in file took that file's freed inode. Putting back takes
// nothing out of the output: the photo and the folder that came in whole stay, an earlier file goes
// back where its place is free, and one whose place the new file holds waits, named, until the user
// moves that file.
TEST_F(StagingMoveTest, AMoveRecordedByAnEarlierVersionOnlyBringsBackIntoFreePlaces)
{
    sandbox.WriteFile("out/Images/a.jpg", "the new picture");
    sandbox.WriteFile("out/Images/b.jpg", "the user's photo, on the freed inode");
    sandbox.WriteFile("out/Thumbs/a.jpg", "a new thumbnail");
    sandbox.WriteFile("out/Thumbs/mine.txt", "put there by the user");
    const QString staging = Out(".staging.tessaro-Ab12Cd34/");
    sandbox.WriteFile("out/.staging.tessaro-Ab12Cd34/.made-by-tessaro", "");
    sandbox.WriteFile("out/.staging.tessaro-Ab12Cd34/Images/a.jpg", "the earlier picture");
    sandbox.WriteFile("out/.staging.tessaro-Ab12Cd34/.moving/replaced/Images/c.jpg", "the earlier c");
    const auto identity = [](const QString& path) {
        struct stat info { };
        ::lstat(QFile::encodeName(path).constData(), &info);
        return QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino));
    };
    sandbox.WriteFile("out/.staging.tessaro-Ab12Cd34/.moving/record",
        identity(Out("Images/a.jpg")) + " Images/a.jpg\n" + identity(Out("Images/b.jpg")) + " Images/b.jpg\n"
            + identity(Out("Images/a.jpg")) + " Images/c.jpg\n" + identity(Out("Thumbs")) + " Thumbs\nend\n");
    const TFiles user = { { "Images/b.jpg", "the user's photo, on the freed inode" },
        { "Thumbs/a.jpg", "a new thumbnail" }, { "Thumbs/mine.txt", "put there by the user" },
        { "Images/c.jpg", "the earlier c" } };

    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(BuildMessage(&later),
            QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" now stands where a file that build replaced "
                           "must go back. That file waits in \"%3\". Move or rename \"%2\", then build again.")
                .arg(Out(), Out("Images/a.jpg"), staging));
        EXPECT_EQ(FilesBelow(Out()), Merged(user, { { "Images/a.jpg", "the new picture" } }));
    }
    ASSERT_TRUE(QFile::rename(Out("Images/a.jpg"), sandbox.FilePath("moved away.jpg")));
    auto next = CreateStagingFolder(Out());
    RemoveStagingFolder(next);
    EXPECT_EQ(FilesBelow(Out()), Merged(user, { { "Images/a.jpg", "the earlier picture" } }));
    EXPECT_FALSE(QFileInfo::exists(staging));
}

// A build replaces without asking only the files that earlier builds of the output wrote and that
// are still as they left them. The user's own file of a name the build writes is put to the
// question first: without a yes the build fails naming it and the output stays byte for byte; a
// yes replaces it, and a rebuild asks nothing. A built file the user changed is theirs again, and
// an output whose list of built files is gone (as one built before there was a list) asks once.
TEST_F(StagingMoveTest, ABuildAsksBeforeItReplacesTheUsersOwnFiles)
{
    const struct {
        TKind kind;
        QStringList users; // the user's files of names the build writes, in the order the build meets them
        QString changed; // a built file the user then changes in place
    } cases[] = {
        { TKind::kProgram, { "Trip.exe", "Autorun.inf" }, "Autorun.inf" },
        { TKind::kFileSet, { "Autorun.inf", "Images/a.jpg" }, "Images/c.png" },
        { TKind::kGallery, { "Images/a.jpg", "index.htm" }, "Images/c.png" },
    };
    autorun = true;
    for (const auto& c : cases) {
        kind = c.kind;
        SCOPED_TRACE(KindName(kind));
        QDir(Out()).removeRecursively();
        sandbox.WriteFile("out/keep.txt", "the user's own");
        QStringList users;
        for (const QString& name : c.users) {
            sandbox.WriteFile("out/" + name, "the user's own " + name.toUtf8());
            users << Out(name);
        }
        const TFiles before = FilesBelow(Out());

        // Without anyone to ask, and with a no.
        EXPECT_EQ(BuildMessage(&later, false), NotWrittenByABuild(users.front()));
        EXPECT_TRUE(FilesBelow(Out()) == before);
        replaceUsersFiles = false;
        asked.clear();
        EXPECT_EQ(BuildMessage(&later), NotWrittenByABuild(users.front()));
        EXPECT_EQ(asked, users);
        EXPECT_TRUE(FilesBelow(Out()) == before);

        // A yes; then rebuilds ask nothing.
        replaceUsersFiles = true;
        asked.clear();
        EXPECT_EQ(BuildMessage(&later), "built");
        EXPECT_EQ(asked, users);
        for (TSlideShow* show : { &earlier, &later }) {
            asked.clear();
            EXPECT_EQ(BuildMessage(show), "built");
            EXPECT_EQ(asked, QStringList());
        }

        // A built file that the user changes in place is theirs.
        QFile changed(Out(c.changed));
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write("changed by the user");
        changed.close();
        replaceUsersFiles = false;
        const TFiles changedOutput = FilesBelow(Out());
        EXPECT_EQ(BuildMessage(&later), NotWrittenByABuild(Out(c.changed)));
        EXPECT_EQ(asked, QStringList { Out(c.changed) });
        EXPECT_TRUE(FilesBelow(Out()) == changedOutput);

        // Without its list every file of the output is asked about, once.
        replaceUsersFiles = true;
        ASSERT_TRUE(QFile::remove(TBuiltFiles::ListPath(Out())));
        asked.clear();
        EXPECT_EQ(BuildMessage(&later), "built");
        EXPECT_FALSE(asked.isEmpty());
        asked.clear();
        EXPECT_EQ(BuildMessage(&later), "built");
        EXPECT_EQ(asked, QStringList());
    }
}

// A build killed during its move; then the output goes elsewhere with the killed build's folder:
// copied (every entry has a new identity), or its disk mounted again under another device number
// (the record's devices rewritten). Putting back knows the entries by size and time then: the
// killed build's files that never moved stay its own, the earlier output comes back whole, and the
// next build completes.
TEST_F(StagingMoveTest, AKilledBuildOfAnOutputCopiedOrMountedAgainIsPutBackAtOnce)
{
    if (RunsKilledBuildInChild())
        return;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        { "copied", [&] { CopyOutputAway(); } },
        { "mounted again", [&] { RewriteRecordDevices(); } },
    };
    for (const TKind each : { TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        laterFiles.clear();
        SCOPED_TRACE(KindName(kind));
        EarlierOutputWithUserFiles();
        const int steps = StepsOfLaterMove();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The last step drops the record of a complete move.
            for (int step = 1; step < steps; ++step) {
                SCOPED_TRACE(testing::Message() << "killed after step " << step);
                const TFiles before = EarlierOutputWithUserFiles();
                KillLaterBuildAfter(step);
                c.make();
                auto staging = CreateStagingFolder(Out());
                RemoveStagingFolder(staging);
                EXPECT_TRUE(FilesBelow(Out()) == before) << Differences(FilesBelow(Out()), before);
                EXPECT_EQ(BuildMessage(&later), "built");
                EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before));
            }
        }
    }
}

// A build killed once it had swapped the files of Images/; the user then deletes that folder of the
// killed build's own, with the earlier files in it. What is gone is forgotten: the next build puts
// back the rest and completes, and so does the one after.
TEST_F(StagingMoveTest, WhatTheUserRemovesOfAKilledBuildsFolderIsForgotten)
{
    if (RunsKilledBuildInChild())
        return;
    const TFiles before = KillLaterBuildAfterItsLastRename();
    ASSERT_TRUE(QDir(KilledStaging() + "Images").removeRecursively());
    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(BuildMessage(&later), "built");
        EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before));
    }
}

// Links in a killed build's folder, where the earlier entries wait, lead outside the output: one in
// place of ".moving/replaced", one in place of its Images/. Putting back follows neither: nothing
// outside changes or comes into the output, the user's files in the output stay, and builds go on.
TEST_F(StagingMoveTest, NoLinkInAKilledBuildsFolderIsFollowed)
{
    if (RunsKilledBuildInChild())
        return;
    const QString elsewhere = sandbox.FilePath("elsewhere/");
    const TFiles outside = { { "Images/a.jpg", "outside" }, { "Images/c.png", "outside" },
        { "Images/notes-about-photos.txt", "outside" } };
    const struct {
        const char* what;
        QString linked; // in the killed build's folder
        QString target;
    } cases[] = {
        { "the folder of replaced entries", ".moving/replaced", elsewhere },
        { "a folder of the build's", "Images", elsewhere + "Images" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(elsewhere).removeRecursively();
        for (const auto& [name, bytes] : outside)
            sandbox.WriteFile("elsewhere/" + name, bytes);
        KillLaterBuildAfterItsLastRename();
        const QString linked = KilledStaging() + c.linked;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
        QDir(linked).removeRecursively();
        ASSERT_TRUE(QFile::link(c.target, linked));

        auto staging = CreateStagingFolder(Out());
        RemoveStagingFolder(staging);
        EXPECT_TRUE(FilesBelow(elsewhere) == outside) << Differences(FilesBelow(elsewhere), outside);
        for (const auto& [name, bytes] : FilesBelow(Out()))
            EXPECT_NE(bytes, "outside") << qPrintable(name);
        for (const auto& [name, bytes] : UserFiles()) {
            if (LaterFiles().count(name) == 0) {
                EXPECT_EQ(ReadFileBytes(Out(name)), bytes) << qPrintable(name);
            }
        }
        EXPECT_EQ(BuildMessage(&later), "built");
    }
}

// A killed build's folder that cannot be read, whose record cannot be read, or whose record cannot
// be removed, is never passed over: every build stops, says what stands in the way and where the
// earlier files wait, and changes nothing; once the user mends it, the next build completes.
TEST_F(StagingMoveTest, AKilledBuildsFolderThatCannotBeReadOrChangedStopsBuildsUntilMended)
{
    if (RunsKilledBuildInChild())
        return;
    TESSARO_RUN_WITHOUT_PERMISSION_OVERRIDE();
    const auto mode = [](const QString& path, mode_t permissions) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), permissions), 0) << qPrintable(path);
    };
    const struct {
        const char* what;
        QString path; // in the killed build's folder
        mode_t blocked;
        mode_t mended;
        bool readable; // the record can be read, and everything is back though it stays
    } cases[] = {
        { "the folder", "", 0, 0700, false },
        { "the record", ".moving/record", 0, 0600, false },
        { "the record's folder", ".moving", 0500, 0700, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TFiles before = KillLaterBuildAfterItsLastRename();
        const TFiles killed = FilesBelow(Out());
        const QString staging = KilledStaging();
        const QString path = c.path.isEmpty() ? staging : staging + c.path;
        const QString record = staging + ".moving/record";
        mode(path, c.blocked);
        const QString message = c.readable
            ? QStringLiteral("A build of \"%1\" was interrupted, and putting back what it replaced stopped at \"%2\". "
                             "%3. Files that build replaced may wait in \"%4\". Once \"%2\" can be changed, build "
                             "again.")
                  .arg(Out(), record, SysErrorMessage(EACCES), staging)
            : QStringLiteral("A build of \"%1\" was interrupted, and \"%2\" cannot be read. %3. Files that build "
                             "replaced may wait in \"%4\". Make \"%2\" readable, then build again.")
                  .arg(Out(), path, SysErrorMessage(EACCES), staging);
        for (int build = 0; build < 2; ++build) {
            EXPECT_EQ(BuildMessage(&later), message);
            EXPECT_TRUE(FilesBelow(Out()) == (c.readable ? before : killed));
        }
        mode(path, c.mended);
        EXPECT_EQ(BuildMessage(&later), "built");
        EXPECT_TRUE(IsBuiltOver(FilesBelow(Out()), before));
        EXPECT_EQ(KilledStaging(), QString());
    }
}

// A file set killed right after it swapped "Autorun.inf"; then a program output with its autorun
// file goes into the same folder: it puts back the killed build's move before it writes, so the
// file set after it completes too.
TEST_F(StagingMoveTest, AProgramOutputPutsBackAKilledBuildFirst)
{
    if (RunsKilledBuildInChild())
        return;
    EarlierOutputWithUserFiles();
    // The step after which the output's "Autorun.inf" is the later build's.
    const ino_t earlierAutorun = InodesBelow(Out()).at("Autorun.inf");
    int steps = 0;
    int swapped = 0;
    StagingMoveStep = [&](const char*) {
        ++steps;
        if (swapped == 0 && InodesBelow(Out()).at("Autorun.inf") != earlierAutorun)
            swapped = steps;
    };
    Deployer(&later, Out())->Execute();
    StagingMoveStep = nullptr;
    ASSERT_GT(swapped, 0);

    const TFiles before = EarlierOutputWithUserFiles();
    ASSERT_EQ(KillLaterBuildAfter(swapped), "renamed");
    kind = TKind::kProgram;
    autorun = true;
    EXPECT_EQ(BuildMessage(&later), "built");
    EXPECT_EQ(FilesBelow(Out()).at("Autorun.inf").left(9), "[autorun]");
    EXPECT_EQ(FilesBelow(Out()).count("Images/c.png"), 0u) << "the killed build's files went back";
    kind = TKind::kFileSet;
    EXPECT_EQ(BuildMessage(&later), "built");
}

// A build killed after any step of its move into a new output, where it makes every folder: putting
// back leaves nothing of it, no file and no folder, however deep.
TEST_F(StagingMoveTest, AKilledBuildIntoANewOutputLeavesNothingOfItsOwn)
{
    if (RunsKilledBuildInChild())
        return;
    for (const TKind each : { TKind::kFileSet, TKind::kGallery }) {
        kind = each;
        SCOPED_TRACE(KindName(kind));
        const auto freshOutput = [&] {
            QDir(Out()).removeRecursively();
            sandbox.WriteFile("out/keep.txt", "the user's own");
        };
        freshOutput();
        const int steps = StepsOfLaterMove();
        for (int step = 1; step < steps; ++step) {
            SCOPED_TRACE(testing::Message() << "killed after step " << step);
            freshOutput();
            KillLaterBuildAfter(step);
            auto staging = CreateStagingFolder(Out());
            RemoveStagingFolder(staging);
            EXPECT_EQ(EntriesBelow(Out()), QStringList { "file keep.txt" });
        }
    }
}

// A build killed once it had swapped the files of Images/; the user then changes the new
// Images/a.jpg in place. That file is theirs now: the earlier one does not go back over it, every
// build says so and where the earlier file waits, and everything else is back. Once the user moves
// the file away, the earlier one goes back and builds go on.
TEST_F(StagingMoveTest, AKilledBuildsFileThatTheUserChangedStaysAndIsNamed)
{
    if (RunsKilledBuildInChild())
        return;
    const TFiles before = KillLaterBuildAfterItsLastRename();
    // The earlier files are those of the killed build's folder and of the output.
    std::map<QString, ino_t> inodes = InodesBelow(KilledStaging());
    inodes.merge(InodesBelow(Out()));
    QFile changed(Out("Images/a.jpg"));
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write("changed by the user");
    changed.close();
    const QByteArray changedBytes = ReadFileBytes(Out("Images/a.jpg"));
    const QString staging = KilledStaging();
    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(BuildMessage(&later), InTheWay(Out("Images/a.jpg"), staging));
        EXPECT_TRUE(FilesBelow(Out()) == Merged(before, { { "Images/a.jpg", changedBytes } }));
        // Past the file in the way, every earlier file is back itself, not a copy of the same bytes.
        for (const auto& [name, inode] : InodesBelow(Out())) {
            if (name != u"Images/a.jpg") {
                EXPECT_EQ(inode, inodes.at(name)) << qPrintable(name);
            }
        }
    }
    ASSERT_TRUE(QFile::rename(Out("Images/a.jpg"), sandbox.FilePath("kept.jpg")));
    auto next = CreateStagingFolder(Out());
    RemoveStagingFolder(next);
    EXPECT_TRUE(FilesBelow(Out()) == before);
    EXPECT_EQ(BuildMessage(&later), "built");
    EXPECT_EQ(ReadFileBytes(sandbox.FilePath("kept.jpg")), changedBytes);
}

// On a file system without locks a killed build's move is put back all the same: there nothing
// tells a dead build's folder from a live one's, and builds of one output run one at a time.
TEST_F(StagingMoveTest, WithoutLocksAKilledMoveIsPutBackToo)
{
    if (RunsKilledBuildInChild() || RunsPuttingBackInChild())
        return;
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    const TFiles before = KillLaterBuildAfterItsLastRename();
    testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_OUT=") + Out(), testsupport::WithoutLeakCheck() }, {},
        testsupport::StraceInjecting({ QStringLiteral("flock:error=ENOLCK") }));
    ASSERT_TRUE(child.WaitForFinished(120s)) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    EXPECT_TRUE(FilesBelow(Out()) == before) << Differences(FilesBelow(Out()), before);
}

} // namespace
