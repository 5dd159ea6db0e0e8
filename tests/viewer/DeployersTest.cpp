// Deployers: program and file-set outputs of shows and albums, and builds that fail or stop
// leaving the output folder as it was.

#include "viewer/output/UniDeployers.h"

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/html/HtmlDocument.h"
#include "tests/support/ChildTest.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/Deploy.h"

#include <gtest/gtest.h>

#include "platform/vcl/TempFiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace outputtest;
using testsupport::ReadFileBytes;

namespace {

class DeployersTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        program = sandbox.WriteFile("prog/tessaro", QByteArray(4096, 'P'));
        sandbox.WriteFile("prog/Effects/StdLib.so", "effects");
        // The debug information the build keeps beside a module: never part of an output.
        sandbox.WriteFile("prog/Effects/StdLib.so.debug", "debug");
        sandbox.WriteFile("prog/Data/lumo.ico", "icon");
        show.AddFile(MakePicture(sandbox.FilePath("src/a.jpg"), 32, 24, qRgb(1, 2, 3)));
        show.AddFile(MakePicture(sandbox.FilePath("src/b.png"), 24, 32, qRgb(3, 2, 1)));
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(sandbox.FilePath("src/x.wav")));
        show.SetShowStartScreen(true);
    }

    QString Out(const QString& relative = QString()) const { return sandbox.FilePath("out/" + relative); }
    QString ProgFolder() const { return sandbox.FilePath("prog"); }

    ComPtr<IExecutableCode> ExeDeployer(
        const QString& folder, bool autorun = false, const QString& name = QStringLiteral("Trip.exe"))
    {
        return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
            ProgFolder(), program, folder, name, "Trip.ssr", &show, &convert, &naming, autorun));
    }
    // Hidden entries of the output folder: what builds leave beside their outputs.
    QStringList HiddenEntries() const
    {
        QStringList names = QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names = names.filter(QRegularExpression("^\\."));
        names.sort();
        return names;
    }
    ComPtr<IExecutableCode> FileSetDeployer(const QString& folder)
    {
        return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
            ProgFolder(), program, folder, "lumo.exe", "Trip.ssr", &show, &convert, &naming));
    }

    ComPtr<IExecutableCode> GalleryDeployer(const QString& folder)
    {
        InitializeHtmlParser();
        gallery.SetStyle("Classic");
        // The styles stand in the sources' "resources/WebGallery".
        return ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(
            testsupport::TestDataPath(QStringLiteral("../../resources")), folder, &show, &gallery, &naming));
    }

    QString program;
    TSlideShow show;
    TConvertSettings convert;
    TNamingSettings naming;
    TWebGallerySettings gallery;
};

TEST_F(DeployersTest, ProgramOutputWithItsAutorunFile)
{
    std::vector<std::pair<int, int>> reports;
    ComPtr<IExecutableCode> deployer = ExeDeployer(Out("a/b"), true);
    deployer->SetOnProgress([&](TObject*, int stage, uint8_t percent, const QString& text) {
        EXPECT_TRUE(text.isEmpty());
        reports.emplace_back(stage, percent);
    });
    deployer->Execute();
    const QString firstGuid = show.OutputGUID();

    EXPECT_EQ(ListFolder(Out("a/b")), QStringList({ "Autorun.inf", "Trip.exe" }));
    EXPECT_EQ(ReadFileBytes(Out("a/b/Autorun.inf")), "[autorun]\r\nOpen=\"Trip.exe\"\r\nIcon=Trip.exe,0");
    const QString exe = Out("a/b/Trip.exe");
    EXPECT_TRUE(HasExeStorage(exe));
    EXPECT_TRUE(ReadFileBytes(exe).startsWith(ReadFileBytes(program)));
    EXPECT_TRUE(QFileInfo(exe).isExecutable() || !QFileInfo(program).isExecutable());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(2, 100));

    // A second build replaces the first and gives the show a new identity.
    ExeDeployer(Out("a/b"))->Execute();
    EXPECT_NE(show.OutputGUID(), firstGuid);
    EXPECT_FALSE(show.OutputGUID().isEmpty());
    ComPtr<IStorage> storage;
    OpenExeStorage(exe, esaFileStream, 0, storage);
    EXPECT_EQ(ListStorage(storage.Get()),
        QStringList({ "Autorun.inf", "Effects\\StdLib.so", "Images\\a.jpg", "Images\\b.png", "Sounds\\x.wav",
            "Thumbs\\a.jpg", "Thumbs\\b.jpg", "Trip.ssr" }));
}

TEST_F(DeployersTest, FileSetHoldsTheLayoutTheDataFilesAndAMarkedProgram)
{
    sandbox.WriteFile("out/keep.txt", "mine");
    FileSetDeployer(Out())->Execute();
    EXPECT_EQ(ListFolder(Out()),
        QStringList({ "Autorun.inf", "Effects\\StdLib.so", "Images\\a.jpg", "Images\\b.png", "Sounds\\x.wav",
            "Thumbs\\a.jpg", "Thumbs\\b.jpg", "Trip.ssr", "keep.txt", "lumo.exe", "lumo.ico" }));
    EXPECT_EQ(ReadFileBytes(Out("Autorun.inf")), "[autorun]\r\nOpen=\"lumo.exe\" \"Trip.ssr\"\r\nIcon=lumo.ico");
    EXPECT_TRUE(HasRuntimeMarker(Out("lumo.exe")));
    const QByteArray marked = ReadFileBytes(Out("lumo.exe"));
    EXPECT_EQ(marked.mid(marked.size() - 8, 4), "QVRT");

    // A second build replaces the files it writes and keeps the others: the first one's too, which
    // cannot be told from the user's.
    show.Items(1)->SetFileName(MakePicture(sandbox.FilePath("src/c.png"), 8, 8, qRgb(0, 0, 0)));
    FileSetDeployer(Out())->Execute();
    const QStringList second = ListFolder(Out());
    EXPECT_TRUE(second.contains("Images\\c.png"));
    EXPECT_TRUE(second.contains("Images\\b.png"));
    EXPECT_EQ(QDir(Out()).entryList(QStringList() << ".staging*", QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(DeployersTest, FailedAndStoppedBuildsLeaveTheFolderAsItWas)
{
    ExeDeployer(Out())->Execute();
    FileSetDeployer(Out("set"))->Execute();
    const QStringList before = ListFolder(Out());
    const QByteArray exeBefore = ReadFileBytes(Out("Trip.exe"));

    struct Case {
        const char* what;
        std::function<ComPtr<IExecutableCode>()> make;
    } cases[] = {
        { "stopped program", [&] {
             auto d = ExeDeployer(Out());
             d->Terminate();
             return d;
         } },
        { "stopped file set", [&] {
             auto d = FileSetDeployer(Out("set"));
             d->Terminate();
             return d;
         } },
        { "program into a new folder over 2 GB", [&] { return ExeDeployer(Out("new/deeper")); } },
        { "program replacing the running program", [&] {
             return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
                 ProgFolder(), program, ProgFolder(), "tessaro", "Trip.ssr", &show, &convert, &naming, false));
         } },
        { "file set into the program's folder", [&] { return FileSetDeployer(ProgFolder()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t oldMax = TBaseDeployer::MaxExeOutputSize;
        if (QString::fromUtf8(c.what).contains("2 GB"))
            TBaseDeployer::MaxExeOutputSize = 4096;
        EXPECT_ANY_THROW(c.make()->Execute());
        TBaseDeployer::MaxExeOutputSize = oldMax;
        EXPECT_EQ(ListFolder(Out()), before);
        EXPECT_FALSE(QFileInfo::exists(Out("new")));
    }
    EXPECT_EQ(ListFolder(ProgFolder()),
        QStringList({ "Data\\lumo.ico", "Effects\\StdLib.so", "Effects\\StdLib.so.debug", "tessaro" }));

    // A source that vanished fails both kinds after part of the output was written.
    QFile::remove(sandbox.FilePath("src/x.wav"));
    EXPECT_THROW(ExeDeployer(Out())->Execute(), EFOpenError);
    EXPECT_THROW(FileSetDeployer(Out("set"))->Execute(), EFOpenError);
    EXPECT_EQ(ListFolder(Out()), before);
    EXPECT_EQ(ReadFileBytes(Out("Trip.exe")), exeBefore);
}

// Sounds of 2 GB together, made sparse so that they take no disk: the program output fails
// before it writes anything, without lowering the limit.
TEST_F(DeployersTest, SparseSoundsOverTwoGigabytesFailBeforeWriting)
{
    ExeDeployer(Out())->Execute();
    const QByteArray exeBefore = ReadFileBytes(Out("Trip.exe"));
    for (const char* name : { "src/big1.wav", "src/big2.wav" }) {
        QFile sound(sandbox.FilePath(name));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sound.resize(int64_t(1) << 30));
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(sound.fileName());
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.FilePath("src/big1.wav")).constData(), &info), 0);
    if (info.st_blocks * 512 > (1 << 20))
        GTEST_SKIP() << "the file system does not make sparse files";

    try {
        ExeDeployer(Out())->Execute();
        FAIL() << "built an output over 2 GB";
    } catch (const EDeployError& error) {
        EXPECT_EQ(error.Message(), "The output exceeds 2 GB");
    }
    EXPECT_EQ(ListFolder(Out()), QStringList({ "Trip.exe" }));
    EXPECT_EQ(ReadFileBytes(Out("Trip.exe")), exeBefore);
}

// The debug information beside the effect modules is not part of the output's size either: a
// sparse one of 2 GB leaves the output far below the limit.
TEST_F(DeployersTest, DebugInformationBesideTheEffectsDoesNotCountTowardsTheLimit)
{
    QFile debug(sandbox.FilePath("prog/Effects/StdLib.so.debug"));
    ASSERT_TRUE(debug.open(QIODevice::WriteOnly));
    ASSERT_TRUE(debug.resize(int64_t(2) << 30));
    debug.close();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(debug.fileName()).constData(), &info), 0);
    if (info.st_blocks * 512 > (1 << 20))
        GTEST_SKIP() << "the file system does not make sparse files";

    ExeDeployer(Out())->Execute();
    EXPECT_TRUE(HasExeStorage(Out("Trip.exe")));
}

TEST_F(DeployersTest, AlbumOutputs)
{
    show.SaveToFile(sandbox.FilePath("src/Trip.ss"));
    TAlbum album;
    album.Add()->SetFileName(sandbox.FilePath("src/Trip.ss"));
    ComPtr<IExecutableCode>::Adopt(new TExeAlbumDeployer(
        ProgFolder(), program, Out(), "Album.exe", "Album.alr", &album, &convert, &naming, false))->Execute();
    ComPtr<IExecutableCode>::Adopt(new TFileSetAlbumDeployer(
        ProgFolder(), program, Out("set"), "lumo.exe", "Album.alr", &album, &convert, &naming))->Execute();
    const QStringList layout { "Album.alr", "Autorun.inf", "Effects\\StdLib.so", "Shows\\Trip\\Images\\a.jpg",
        "Shows\\Trip\\Images\\b.png", "Shows\\Trip\\Sounds\\x.wav", "Shows\\Trip\\Thumbs\\a.jpg",
        "Shows\\Trip\\Thumbs\\b.jpg", "Shows\\Trip\\Trip.ssr" };
    {
        ComPtr<IStorage> storage;
        OpenExeStorage(Out("Album.exe"), esaFileStream, 0, storage);
        EXPECT_EQ(ListStorage(storage.Get()), layout);
    }
    EXPECT_EQ(ListFolder(Out("set")), layout + QStringList({ "lumo.exe", "lumo.ico" }));
    EXPECT_TRUE(HasRuntimeMarker(Out("set/lumo.exe")));
}

// What an entry holds: a file's digest, where a link leads, or that it is a folder.
QString EntryContent(const QFileInfo& info)
{
    if (info.isSymLink())
        return "link to " + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    const QByteArray digest = QCryptographicHash::hash(ReadFileBytes(info.filePath()), QCryptographicHash::Sha1);
    return QString::fromLatin1(digest.toHex());
}

// Every entry below folder, relative, with what it holds: two listings are equal only when
// nothing below changed.
QStringList Contents(const QString& folder)
{
    QStringList lines;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        lines << QDir(folder).relativeFilePath(path) + " = " + EntryContent(it.fileInfo());
    }
    lines.sort();
    return lines;
}

// A user keeps a show in "Trip", its pictures in "Trip/Images" (or "Trip/Thumbs"), and builds
// into "Trip" itself: every build that would move a file over one it read (a resized copy over
// its original, one folder's picture over its namesake in the other, a program over the show's
// document), or write into a folder it copies from, fails before the output changes, naming the
// entry. Links and hard links to what it reads count as what they lead to.
TEST_F(DeployersTest, ABuildNeverReplacesWhatItReads)
{
    InitializeHtmlParser();
    const QString styles = testsupport::TestDataPath(QStringLiteral("../../resources/WebGallery/Classic"));
    QDirIterator style(styles, QDir::Files, QDirIterator::Subdirectories);
    while (style.hasNext()) {
        const QString file = style.next();
        sandbox.WriteFile("prog/WebGallery/Classic/" + QDir(styles).relativeFilePath(file), ReadFileBytes(file));
    }
    const auto home = [&](const QString& relative) { return sandbox.FilePath("home/" + relative); };
    const QString trip = home("Trip");
    TConvertSettings resized;
    resized.SetConvertImages(true);
    resized.SetResizeImages(true);
    resized.SetImageWidth(16);
    resized.SetImageHeight(12);
    gallery.SetStyle("Classic");
    gallery.ImageConvertSettings()->Assign(&resized);
    gallery.ThumbnailConvertSettings()->Assign(&resized);

    std::unique_ptr<TSlideShow> local;
    std::unique_ptr<TAlbum> album;
    const auto pictures = [&](const QStringList& files) {
        for (const QString& file : files)
            local->AddFile(home(file));
    };
    const auto fileSet = [&](const TConvertSettings* settings) {
        return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
            ProgFolder(), program, trip, "lumo.exe", "Trip.ssr", local.get(), settings, &naming));
    };
    const auto webGallery = [&](const QString& folder) {
        return ComPtr<IExecutableCode>::Adopt(
            new TWebGalleryDeployer(ProgFolder(), folder, local.get(), &gallery, &naming));
    };
    const auto programNamed = [&](const QString& folder, const QString& name) {
        auto* deployer = new TExeSlideShowDeployer(
            ProgFolder(), program, folder, name, "Trip.ssr", local.get(), &convert, &naming, false);
        deployer->SetSourceDocument(home("Trip/Trip.ss"));
        return ComPtr<IExecutableCode>::Adopt(deployer);
    };
    const auto albumOf = [&](const QString& image, bool asProgram, const QString& name) {
        TAlbumItem* item = album->Add();
        item->SetFileName(home("Trip/Trip.ss"));
        item->SetImageName(image);
        if (asProgram)
            return ComPtr<IExecutableCode>::Adopt(new TExeAlbumDeployer(
                ProgFolder(), program, trip, name, "Album.alr", album.get(), &convert, &naming, false));
        return ComPtr<IExecutableCode>::Adopt(new TFileSetAlbumDeployer(
            ProgFolder(), program, trip, "lumo.exe", "Album.alr", album.get(), &convert, &naming));
    };

    struct Case {
        const char* what;
        std::function<ComPtr<IExecutableCode>()> make;
        QString named; // below home, or the style folder
        const char* fate;
    } cases[] = {
        { "file set of resized pictures from Images",
            [&] {
                pictures({ "Trip/Images/p01.jpg", "Trip/Images/p02.jpg" });
                return fileSet(&resized);
            },
            home("Trip/Images/p01.jpg"), "replaced by it" },
        { "gallery of resized pictures from Images",
            [&] {
                pictures({ "Trip/Images/p01.jpg", "Trip/Images/p02.jpg" });
                return webGallery(trip);
            },
            home("Trip/Images/p01.jpg"), "replaced by it" },
        { "gallery of plain copies with thumbnails over pictures from Thumbs",
            [&] {
                gallery.ImageConvertSettings()->SetConvertImages(false);
                pictures({ "Trip/Thumbs/p01.jpg", "Trip/Thumbs/p02.jpg" });
                return webGallery(trip);
            },
            home("Trip/Thumbs/p01.jpg"), "replaced by it" },
        { "file set of namesakes from another folder and from Images",
            [&] {
                pictures({ "Other/p01.jpg", "Other/p02.jpg", "Trip/Images/p01.jpg", "Trip/Images/p02.jpg" });
                return fileSet(&convert);
            },
            home("Trip/Images/p01.jpg"), "replaced by it" },
        { "file set of pictures through a link to Images",
            [&] {
                pictures({ "Link/p01.jpg" });
                return fileSet(&resized);
            },
            home("Trip/Images/p01.jpg"), "replaced by it" },
        { "file set of a picture in Images that is itself a link",
            [&] {
                pictures({ "Trip/Images/p03.jpg" });
                return fileSet(&resized);
            },
            home("Trip/Images/p03.jpg"), "replaced by it" },
        { "program with its autorun file over a sound of that name",
            [&] {
                pictures({ "Other/p01.jpg" });
                local->BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(home("Trip/Autorun.inf")));
                return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
                    ProgFolder(), program, trip, "Trip.exe", "Trip.ssr", local.get(), &convert, &naming, true));
            },
            home("Trip/Autorun.inf"), "replaced by it" },
        { "file set of a hard link to a picture in Images",
            [&] {
                pictures({ "Hard/p02.jpg" });
                return fileSet(&resized);
            },
            home("Trip/Images/p02.jpg"), "replaced by it" },
        { "program named like a picture",
            [&] {
                pictures({ "Trip/Images/p01.jpg", "Trip/Images/p02.jpg" });
                return programNamed(home("Trip/Images"), "p02.jpg");
            },
            home("Trip/Images/p02.jpg"), "replaced by it" },
        { "program named like the show's document",
            [&] {
                pictures({ "Other/p01.jpg" });
                return programNamed(trip, "Trip.ss");
            },
            home("Trip/Trip.ss"), "replaced by it" },
        { "album file set with its menu picture in AlImages",
            [&] { return albumOf(home("Trip/AlImages/menu.bmp"), false, QString()); }, home("Trip/AlImages/menu.bmp"),
            "replaced by it" },
        { "album program named like its show", [&] { return albumOf(QString(), true, "Trip.ss"); },
            home("Trip/Trip.ss"), "replaced by it" },
        { "gallery into its own style folder",
            [&] {
                pictures({ "Other/p01.jpg" });
                return webGallery(sandbox.FilePath("prog/WebGallery/Classic"));
            },
            sandbox.FilePath("prog/WebGallery/Classic/"), "written into by it" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home("")).removeRecursively();
        const QStringList folders { "Trip/Images", "Trip/Thumbs", "Other" };
        for (int f = 0; f < folders.size(); ++f)
            for (int i = 1; i <= 2; ++i)
                MakePicture(
                    home(QStringLiteral("%1/p0%2.jpg").arg(folders[f]).arg(i)), 64, 48, qRgb(40 * i, 40 * f, 0));
        MakePicture(home("Trip/AlImages/menu.bmp"), 20, 20, qRgb(9, 9, 9));
        ASSERT_EQ(
            ::symlink(QFile::encodeName(home("Trip/Images")).constData(), QFile::encodeName(home("Link")).constData()),
            0);
        ASSERT_EQ(::symlink(QFile::encodeName(home("Other/p01.jpg")).constData(),
                      QFile::encodeName(home("Trip/Images/p03.jpg")).constData()),
            0);
        ASSERT_TRUE(QDir().mkpath(home("Hard")));
        ASSERT_EQ(::link(QFile::encodeName(home("Trip/Images/p02.jpg")).constData(),
                      QFile::encodeName(home("Hard/p02.jpg")).constData()),
            0);
        local = std::make_unique<TSlideShow>();
        album = std::make_unique<TAlbum>();
        gallery.ImageConvertSettings()->Assign(&resized);
        ComPtr<IExecutableCode> deployer = c.make();
        // The show's document: a show of its own, taken from another folder.
        TSlideShow saved;
        saved.AddFile(home("Other/p02.jpg"));
        saved.SaveToFile(home("Trip/Trip.ss"));
        const QStringList homeBefore = Contents(home(""));
        const QStringList progBefore = Contents(ProgFolder());

        QString message;
        try {
            deployer->Execute();
        } catch (const EDeployError& error) {
            message = error.Message();
        }
        EXPECT_EQ(message,
            QStringLiteral("\"%1\" is read by this build and would be %2. Choose another output folder.")
                .arg(c.named, QString::fromLatin1(c.fate)));
        EXPECT_EQ(Contents(home("")), homeBefore);
        EXPECT_EQ(Contents(ProgFolder()), progBefore);
    }

    // The show's document and pictures beside the output, in a folder of another name, stay
    // where the build reads them and the build goes ahead.
    QDir(home("")).removeRecursively();
    local = std::make_unique<TSlideShow>();
    MakePicture(home("Trip/Pictures/p01.jpg"), 64, 48, qRgb(1, 1, 1));
    pictures({ "Trip/Pictures/p01.jpg" });
    local->SaveToFile(home("Trip/Trip.ss"));
    const QStringList before = Contents(home(""));
    auto* deployer = new TFileSetSlideShowDeployer(
        ProgFolder(), program, trip, "lumo.exe", "Trip.ssr", local.get(), &resized, &naming);
    deployer->SetSourceDocument(home("Trip/Trip.ss"));
    ComPtr<IExecutableCode>::Adopt(deployer)->Execute();
    const QStringList after = Contents(home(""));
    for (const QString& line : before)
        EXPECT_TRUE(after.contains(line)) << qPrintable(line);
    EXPECT_TRUE(QFileInfo::exists(home("Trip/Images/p01.jpg")));
}

TEST(OutputFileNames, ATypedNameIsABareFileName)
{
    for (const char* bad : { "", ".", "..", "a/b.exe", "/x.exe", "tab\t.exe", "My\"Show.exe" })
        EXPECT_FALSE(IsValidOutputFileName(QString::fromUtf8(bad))) << bad;
    for (const char* good : { "Trip.exe", "My Show.scr", "a\\b.exe", "..x" })
        EXPECT_TRUE(IsValidOutputFileName(QString::fromUtf8(good))) << good;
    // The longest name a folder takes, counted in bytes.
    EXPECT_TRUE(IsValidOutputFileName(QString(251, u'n') + ".exe"));
    EXPECT_FALSE(IsValidOutputFileName(QString(252, u'n') + ".exe"));
    EXPECT_FALSE(IsValidOutputFileName(QString(126, QChar(0xE9)) + ".exe"));
}

// A program of the longest name builds (its temporary name fits the folder too), and the start
// line of its autorun file reads back whatever the name holds.
TEST_F(DeployersTest, TheLongestProgramNameBuildsWithAQuotedStartLine)
{
    const QString name = QString(244, u'n') + "'s show.exe";
    ASSERT_EQ(name.size(), 255);
    ExeDeployer(Out(), true, name)->Execute();
    EXPECT_TRUE(HasExeStorage(Out(name)));
    EXPECT_EQ(ReadFileBytes(Out("Autorun.inf")), "[autorun]\r\nOpen=\"" + name.toUtf8() + "\"\r\nIcon=" + name.toUtf8() + ",0");
    EXPECT_EQ(HiddenEntries(), QStringList());
}

// What a build killed half-way left goes with the next build of the same output; other names,
// other kinds of entry and the temporary file of a build still running (it holds its lock) stay.
TEST_F(DeployersTest, LeftoversOfABuildThatDiedGoWithTheNextBuild)
{
    const QStringList kept = { ".Other.exe.tessaro-a1B2c3d4", ".Trip.exe.keep", ".staging.tessaro-file0000" };
    for (const QString& name : kept)
        sandbox.WriteFile("out/" + name, "not a leftover of these outputs");
    TLockedTemp running = CreateLockedTempFile(Out("Trip.exe"));
    ASSERT_GE(running.handle, 0);
    sandbox.WriteFile("out/.Trip.exe.tessaro-a1B2c3d4", "dead program build");
    sandbox.WriteFile("out/.staging.tessaro-Zz9yY8xX/Images/a.jpg", "dead file-set build");
    sandbox.WriteFile("out/.staging.tessaro-Zz9yY8xX/" + QString::fromLatin1(kTempFolderMark), "");

    ExeDeployer(Out())->Execute();
    FileSetDeployer(Out())->Execute();
    QStringList expected = kept;
    expected << QFileInfo(running.path).fileName();
    expected.sort();
    EXPECT_EQ(HiddenEntries(), expected);

    // Once its build is gone, its file is a leftover too.
    CloseLockedTemp(running);
    ExeDeployer(Out())->Execute();
    EXPECT_EQ(HiddenEntries(), kept);
    EXPECT_TRUE(HasExeStorage(Out("Trip.exe")));
}

// Names that only look like temporaries are the user's: a save, a program build and a gallery
// build beside them keep every one, files and folders, byte for byte. A folder of the temporaries'
// shape is a build's only when it holds the mark as a file. What writers that died left still
// goes: a file of the temporaries' shape, a marked folder with what it holds, and an empty folder
// (a build killed before it wrote the mark).
TEST_F(DeployersTest, TheUsersLookAlikesStayWhileDeadLeftoversGo)
{
    const QString mark = QString::fromLatin1(kTempFolderMark);
    const QStringList users = { ".show.ss.backup", ".show.ss.v2copy", ".show.ss.Xy12Ab", ".Trip.exe.backup",
        ".staging.photos/mine.jpg", ".staging.backup/Images/mine.jpg", ".staging.tessaro-NoMark12/mine.jpg",
        ".staging.tessaro-LinkMark/mine.jpg" };
    for (const QString& name : users)
        sandbox.WriteFile("out/" + name, name.toUtf8());
    // A mark that is a link, even to a file, is no mark.
    ASSERT_EQ(::symlink("mine.jpg", QFile::encodeName(Out(".staging.tessaro-LinkMark/" + mark)).constData()), 0);
    sandbox.WriteFile("out/.show.ss.tessaro-Dead0001", "dead save");
    sandbox.WriteFile("out/.Trip.exe.tessaro-Dead0002", "dead program build");
    sandbox.WriteFile("out/.staging.tessaro-Dead0003/" + mark, "");
    sandbox.WriteFile("out/.staging.tessaro-Dead0003/Images/a.jpg", "dead gallery build");
    ASSERT_TRUE(QDir().mkpath(Out(".staging.tessaro-Dead0004")));

    for (int round = 0; round < 2; ++round) {
        show.SaveToFile(Out("show.ss"));
        ExeDeployer(Out())->Execute();
        GalleryDeployer(Out())->Execute();
    }
    for (const QString& name : users)
        EXPECT_EQ(ReadFileBytes(Out(name)), name.toUtf8()) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(Out(".staging.tessaro-LinkMark/" + mark)).isSymLink());
    EXPECT_EQ(HiddenEntries(),
        QStringList({ ".Trip.exe.backup", ".show.ss.Xy12Ab", ".show.ss.backup", ".show.ss.v2copy", ".staging.backup",
            ".staging.photos", ".staging.tessaro-LinkMark", ".staging.tessaro-NoMark12" }));
    EXPECT_TRUE(HasExeStorage(Out("Trip.exe")));
    EXPECT_FALSE(QFileInfo::exists(Out(mark)));
}

// Where the file system has no locks (flock answers ENOLCK), builds work unlocked and leave no
// temporary behind; where a new temporary cannot be locked for another reason, the build fails and
// leaves nothing either. Nothing tells a live build's folder from a dead one's there: it stays.
TEST_F(DeployersTest, BuildsWithoutLocksLeaveNoTemporaries)
{
    const struct {
        const char* what;
        std::function<ComPtr<IExecutableCode>(const QString&)> make;
        QStringList built;
    } kinds[] = {
        { "program", [&](const QString& folder) { return ExeDeployer(folder); }, { "Trip.exe" } },
        { "file set", [&](const QString& folder) { return FileSetDeployer(folder); }, { "Trip.ssr", "lumo.exe" } },
        { "gallery", [&](const QString& folder) { return GalleryDeployer(folder); }, { "index.htm" } },
    };
    const bool builds = testsupport::ChildValue("TESSARO_BUILDS") == u"1";
    if (testsupport::RunsInChild()) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.what);
            try {
                kind.make(testsupport::ChildValue("TESSARO_TEST_OUT") + kind.what)->Execute();
                EXPECT_TRUE(builds) << "built";
            } catch (const Exception& error) {
                EXPECT_FALSE(builds) << qPrintable(error.Message());
            }
        }
        return;
    }
    TESSARO_REQUIRE_PROGRAM("strace");
    if (const QString refused = testsupport::TracingRefused(); !refused.isEmpty())
        GTEST_SKIP() << "tracing is not permitted here: " << qPrintable(refused);
    const struct {
        const char* injection;
        bool builds;
    } cases[] = { { "flock:error=ENOLCK", true }, { "flock:error=EIO", false } };
    const QString live = QStringLiteral(".staging.tessaro-Live1234/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.injection);
        QDir(Out()).removeRecursively();
        for (const auto& kind : kinds) {
            sandbox.WriteFile("out/" + QString::fromLatin1(kind.what) + u'/' + live + kTempFolderMark, "");
            sandbox.WriteFile("out/" + QString::fromLatin1(kind.what) + u'/' + live + "a.jpg", "a live build's");
        }
        testsupport::ChildTest child({ QStringLiteral("TESSARO_TEST_OUT=") + Out(),
                                         QStringLiteral("TESSARO_BUILDS=") + QString::number(int(c.builds)),
                                         testsupport::WithoutLeakCheck() },
            {}, testsupport::StraceInjecting({ QString::fromLatin1(c.injection) }));
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
        for (const auto& kind : kinds) {
            SCOPED_TRACE(kind.what);
            const QString folder = Out(kind.what);
            const QStringList hidden = QDir(folder).entryList({ ".*" }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            EXPECT_EQ(hidden, QStringList { live.chopped(1) });
            EXPECT_EQ(ReadFileBytes(folder + u'/' + live + "a.jpg"), "a live build's");
            for (const QString& name : kind.built)
                EXPECT_EQ(QFileInfo::exists(folder + u'/' + name), c.builds) << qPrintable(name);
        }
    }
}

// A FIFO named as a picture, a sound, a background picture or a show waits for a writer for
// ever when opened plainly: the build fails at once, naming it, and leaves nothing behind.
TEST_F(DeployersTest, AFifoFailsTheBuildInsteadOfHangingIt)
{
    const QString fifo = sandbox.FilePath("src/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString picture = sandbox.FilePath("src/a.jpg");
    std::unique_ptr<TSlideShow> local;
    std::unique_ptr<TAlbum> album;
    TConvertSettings converting;
    converting.SetConvertImages(true);
    struct Case {
        const char* what;
        std::function<ComPtr<IExecutableCode>()> make;
    } cases[] = {
        { "slide picture", [&] {
             local->AddFile(fifo);
             return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
                 ProgFolder(), program, Out(), "Trip.exe", "Trip.ssr", local.get(), &convert, &naming, false));
         } },
        { "converted slide picture", [&] {
             local->AddFile(fifo);
             return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
                 ProgFolder(), program, Out(), "lumo.exe", "Trip.ssr", local.get(), &converting, &naming));
         } },
        { "sound", [&] {
             local->AddFile(picture);
             local->BackgroundSoundProperties()->PlaylistCollection()->AddFile(fifo);
             return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
                 ProgFolder(), program, Out(), "lumo.exe", "Trip.ssr", local.get(), &convert, &naming));
         } },
        { "background picture", [&] {
             local->AddFile(picture);
             local->GlobalSlideProperties()->BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
             local->GlobalSlideProperties()->BackgroundProperties()->SetPictureFileName(fifo);
             return ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(
                 ProgFolder(), program, Out(), "Trip.exe", "Trip.ssr", local.get(), &convert, &naming, false));
         } },
        { "show of an album", [&] {
             album->Add()->SetFileName(fifo);
             return ComPtr<IExecutableCode>::Adopt(new TExeAlbumDeployer(
                 ProgFolder(), program, Out(), "Album.exe", "Album.alr", album.get(), &convert, &naming, false));
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        local = std::make_unique<TSlideShow>();
        album = std::make_unique<TAlbum>();
        ComPtr<IExecutableCode> deployer = c.make();
        auto build = std::async(std::launch::async, [deployer]() -> QString {
            try {
                deployer->Execute();
                return QStringLiteral("built");
            } catch (const Exception& error) {
                return error.Message();
            }
        });
        const bool ended = build.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // A build stuck in the FIFO's open is let go, so that the test ends with its failure.
        for (int i = 0; i < 100 && build.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready; ++i) {
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_TRUE(ended) << "the build waited on the FIFO";
        // A show is read as a document, which a FIFO cannot be.
        const QString expected = std::string_view(c.what) == "show of an album"
            ? QStringLiteral("The file \"%1\" is not a slide show.").arg(fifo)
            : QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(fifo);
        EXPECT_EQ(build.get(), expected);
        EXPECT_EQ(ListFolder(Out()), QStringList());
    }
}

// A program file that is not a regular file fails the build before anything is copied, and the
// message names the program file, not the output.
TEST_F(DeployersTest, AProgramThatIsNoRegularFileIsNamed)
{
    program = testsupport::MakeFifo(sandbox.FilePath("prog/fifo"));
    for (const ComPtr<IExecutableCode>& deployer : { ExeDeployer(Out()), FileSetDeployer(Out()) }) {
        QString message;
        try {
            deployer->Execute();
        } catch (const Exception& error) {
            message = error.Message();
        }
        EXPECT_EQ(message, QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(program));
    }
    EXPECT_EQ(ListFolder(Out()), QStringList());
}

// A failed write names the file and the system's reason. A folder that cannot be made (its path
// leads through a regular file) and a disk that fills up (here: files of this process may not
// grow past a few kilobytes) fail alike for every user, root included. The size limit holds for
// the whole process, so the test runs in a process of its own.
TEST_F(DeployersTest, AFailedWriteNamesTheFileAndTheReason)
{
    if (!testsupport::RunsInChild()) {
        testsupport::ChildTest child;
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
        return;
    }
    const QString blocker = sandbox.WriteFile("out/file", "x");
    try {
        ExeDeployer(blocker + "/sub")->Execute();
        ADD_FAILURE() << "built under a file";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
            QStringLiteral("Cannot create folder \"%1\". %2").arg(blocker + "/sub", SysErrorMessage(ENOTDIR)));
    }

    show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(sandbox.FilePath("src/long.wav"), 20000));
    struct Case {
        const char* what;
        std::function<ComPtr<IExecutableCode>()> make;
        QString named;
    } cases[] = {
        { "program", [&] { return ExeDeployer(Out("exe")); }, Out("exe/Trip.exe") },
        { "file set", [&] { return FileSetDeployer(Out("set")); }, Out("set/") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IExecutableCode> deployer = c.make();
        rlimit previous {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 4096 + 2048; // the program copy fits, the show does not
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            deployer->Execute();
        } catch (const Exception& error) {
            message = error.Message();
        }
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(message, QStringLiteral("Cannot write \"%1\". %2").arg(c.named, SysErrorMessage(EFBIG)));
    }
    EXPECT_EQ(ListFolder(Out()), QStringList({ "file" }));
}

} // namespace

// An overlay mount shows the files of its lower folder under a device of its own, with their
// inodes, sizes and times. Pictures read through one whose lower folder is the output's "Images"
// are the output's files all the same: a file set and a gallery into "Trip" fail as they do for
// the pictures read where they stand, and the originals stay. The mount is made in a user and
// mount namespace of the test's own, in a process of its own; where the kernel refuses either,
// the test is skipped.
TEST_F(DeployersTest, ABuildKnowsWhatItReadsThroughAnOverlayMount)
{
    if (!testsupport::RunsInChild()) {
        const QStringList inNamespace = { "unshare", "--user", "--map-root-user", "--mount" };
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(inNamespace.first(), inNamespace.mid(1) << "true");
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            const QString reason = probe.error() == QProcess::UnknownError ? QString::fromLocal8Bit(probe.readAll())
                                                                           : probe.errorString();
            GTEST_SKIP() << "no user and mount namespace of the test's own here: " << qPrintable(reason);
        }
        testsupport::ChildTest child({}, {}, inNamespace);
        ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
        if (child.Skipped())
            GTEST_SKIP() << qPrintable(child.Output());
        EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
        return;
    }
    InitializeHtmlParser();
    const auto home = [&](const QString& relative) { return sandbox.FilePath("home/" + relative); };
    const QString trip = home("Trip");
    const QString view = sandbox.FilePath("view");
    TConvertSettings resized;
    resized.SetConvertImages(true);
    resized.SetResizeImages(true);
    resized.SetImageWidth(16);
    resized.SetImageHeight(12);
    gallery.SetStyle("Classic");
    gallery.ImageConvertSettings()->Assign(&resized);
    gallery.ThumbnailConvertSettings()->Assign(&resized);
    TSlideShow local;
    local.AddFile(view + "/p01.jpg");
    local.AddFile(view + "/p02.jpg");

    struct Case {
        const char* what;
        std::function<ComPtr<IExecutableCode>()> make;
    } cases[] = {
        { "file set",
            [&] {
                return ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(
                    ProgFolder(), program, trip, "lumo.exe", "Trip.ssr", &local, &resized, &naming));
            } },
        { "gallery",
            [&] {
                return ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(
                    testsupport::TestDataPath(QStringLiteral("../../resources")), trip, &local, &gallery, &naming));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home("")).removeRecursively();
        QDir(sandbox.FilePath("overlay")).removeRecursively();
        for (int i = 1; i <= 2; ++i)
            MakePicture(home(QStringLiteral("Trip/Images/p0%1.jpg").arg(i)), 64, 48, qRgb(40 * i, 0, 0));
        for (const QString& folder : { view, sandbox.FilePath("overlay/upper"), sandbox.FilePath("overlay/work") })
            ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray options = QFile::encodeName(
            QStringLiteral("lowerdir=%1,upperdir=%2,workdir=%3")
                .arg(home("Trip/Images"), sandbox.FilePath("overlay/upper"), sandbox.FilePath("overlay/work")));
        if (::mount("overlay", QFile::encodeName(view).constData(), "overlay", 0, options.constData()) != 0) {
            const int error = errno;
            GTEST_SKIP() << "the kernel refuses an overlay mount here: " << qPrintable(SysErrorMessage(error));
        }
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(view).constData(), MNT_DETACH); });
        struct stat original { };
        struct stat seen { };
        ASSERT_EQ(::stat(QFile::encodeName(home("Trip/Images/p01.jpg")).constData(), &original), 0);
        ASSERT_EQ(::stat(QFile::encodeName(view + "/p01.jpg").constData(), &seen), 0);
        if (seen.st_dev == original.st_dev || seen.st_ino != original.st_ino)
            GTEST_SKIP() << "this overlay shows its files under the lower folder's device or other inodes";
        const QStringList before = Contents(home(""));

        QString message;
        try {
            c.make()->Execute();
        } catch (const EDeployError& error) {
            message = error.Message();
        }
        EXPECT_EQ(message,
            QStringLiteral("\"%1\" is read by this build and would be replaced by it. Choose another output folder.")
                .arg(home("Trip/Images/p01.jpg")));
        EXPECT_EQ(Contents(home("")), before);
    }
}
