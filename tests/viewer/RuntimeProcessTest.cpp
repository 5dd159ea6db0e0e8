// The viewer of produced shows: the stored autorun file and names, the storage-backed callbacks,
// and produced outputs played in-process with their sources moved away.

#include "viewer/runtime/RuntimeProcess.h"

#include "foundation/QvUtils/QvUtils.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvDiskStorage.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"

#include "controls/treelist/QvDxTL.h"
#include "foundation/documents/Album4.h"
#include "playback/AlbumScreen4.h"
#include "playback/TransitionInterfaces.h"

#include <QApplication>
#include <QDirIterator>
#include <QTimer>

#include <gtest/gtest.h>

#include <QDir>

using namespace outputtest;
using testsupport::ReadFileBytes;

namespace {

// The file's last folder is replaced by the thumbs folder, keeping whichever separator the path
// uses: Images\P1.jpg gives Thumbs\P1.jpg, and a bare name such as P1.jpg would have no folder to
// swap.
TEST(RuntimeNames, ThumbnailPaths)
{
    EXPECT_EQ(ThumbnailPathFor("Images\\P1.jpg", "Thumbs"), "Thumbs\\P1.jpg");
    EXPECT_EQ(ThumbnailPathFor("Shows\\Trip\\Images\\a.png", "Thumbs"), "Shows\\Trip\\Thumbs\\a.png");
    EXPECT_EQ(ThumbnailPathFor("/pics/A/x.bmp", "Thumbs"), "/pics/Thumbs/x.bmp");
}

class RuntimeTest : public testsupport::SandboxTest {
protected:
    // XDG_RUNTIME_DIR is pointed at an owner-only sandbox folder, so the temporary folders land
    // where the tests can list them and check that they are removed afterwards. TearDown puts the
    // old value back.
    void SetUp() override
    {
        runtimeDir = sandbox.FilePath("runtime");
        QDir().mkpath(runtimeDir);
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtimeDir.toUtf8());
        program = sandbox.WriteFile("prog/tessaro", QByteArray(4096, 'P'));
        // The show has two pictures and one background sound, and is set to advance on its own,
        // not repeat, and close at its end.
        show.AddFile(MakePicture(sandbox.FilePath("src/a.jpg"), 32, 24, qRgb(200, 10, 10)));
        show.AddFile(MakePicture(sandbox.FilePath("src/b.png"), 24, 32, qRgb(10, 200, 10)));
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(sandbox.FilePath("src/x.wav")));
        show.SetAutoClose(true);
        show.GlobalSlideProperties()->SetInterval(200);
        show.GlobalSlideProperties()->SetAutomaticAdvance(true);
        show.SetAutoRepeat(false);
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", oldRuntime); }

    // Writes a stored file of Autorun.inf and a few streams into a fresh program copy.
    QString CraftedProgram(const QByteArray& autorun, const QByteArray& document)
    {
        // Builds exe storage on a fresh file, stores Autorun.inf and x.ssr, and commits. Each call
        // writes the same path, so a caller looping over cases removes the file between calls.
        const QString exe = sandbox.WriteFile("crafted/show.exe", QByteArray(100, 'P'));
        ComPtr<IStorage> storage;
        CreateExeStorage(exe, storage);
        TMemoryStream a, d;
        a.WriteBuffer(autorun.constData(), autorun.size());
        d.WriteBuffer(document.constData(), document.size());
        WriteStreamToStorage(storage.Get(), &a, "Autorun.inf");
        WriteStreamToStorage(storage.Get(), &d, "x.ssr");
        EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
        return exe;
    }

    QString BuildExe(const QString& name)
    {
        // Adopt takes ownership of the new deployer, which is released once Execute returns. The
        // output is named name inside out.
        ComPtr<IExecutableCode>::Adopt(new TExeSlideShowDeployer(sandbox.FilePath("prog"), program,
            sandbox.FilePath("out"), name, "Trip.ssr", &show, &convert, &naming, false))->Execute();
        return sandbox.FilePath("out/" + name);
    }

    QString runtimeDir;
    QByteArray oldRuntime;
    QString program;
    TSlideShow show;
    TConvertSettings convert;
    TNamingSettings naming;
};

TEST_F(RuntimeTest, AutorunDocumentNames)
{
    struct Case {
        QByteArray autorun;
        QString document;
    } cases[] = {
        { "[autorun]\r\nOpen=Trip.exe \"My Trip.ssr\"\r\nIcon=lumo.ico", "My Trip.ssr" },
        { "[autorun]\r\nOpen=Trip.exe My Trip.ssr", "My" },
        { "[autorun]\r\nOpen=\"A B.exe\" \"x.ssr\"", "x.ssr" },
        { "[autorun]\r\nIcon=x", "" },
    };
    // The document is the second token of the Open= line. A quoted token keeps its spaces, while
    // an unquoted one ends at the first space, so "My Trip.ssr" unquoted gives "My". A quoted
    // program name is skipped whole, and with no Open line the result is empty.
    for (const Case& c : cases) {
        ComPtr<IStorage> storage;
        OpenExeStorage(CraftedProgram(c.autorun, "x"), esaFileStream, 0, storage);
        EXPECT_EQ(ReadAutorunDocument(storage.Get()), c.document) << c.autorun.toStdString();
        // The storage is released before its file is removed, so the next case crafts a fresh one.
        storage.Reset();
        QFile::remove(sandbox.FilePath("crafted/show.exe"));
    }
}

TEST_F(RuntimeTest, CraftedNamesFailWithTheStreamErrorAndWriteNothingOutside)
{
    const QString exe = CraftedProgram("[autorun]\r\nOpen=a \"x.ssr\"", "[Slides]\r\n");
    ComPtr<IStorage> storage;
    OpenExeStorage(exe, esaFileStream, 0, storage);
    // Parent steps, an empty name, an absolute path, a doubled separator and an absent name all
    // throw EStreamNotFound. When copying fails, the list entry is cleared and no media folder is
    // created.
    for (const char* name : { "Sounds\\..\\x", "..", "", "/etc/passwd", "Images\\\\a", "missing.jpg" }) {
        EXPECT_THROW(ReadStoragePath(storage.Get(), QString::fromUtf8(name)), EStreamNotFound) << name;
        TStringList names;
        names.Add(QString::fromUtf8(name));
        // An empty name is not passed to CopyMediaFiles.
        if (!names.Get(0).isEmpty()) {
            EXPECT_THROW(CopyMediaFiles(storage.Get(), &names, sandbox.FilePath("media"), "t"), EStreamNotFound);
            EXPECT_EQ(names.Get(0), "");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.FilePath("media")));
    try {
        ReadStoragePath(storage.Get(), "Sounds\\..\\x");
    } catch (const EStreamNotFound& error) {
        // The message quotes the requested name as it was given.
        EXPECT_EQ(error.Message(), "Stream not found: \"Sounds\\..\\x\"");
    }
}

TEST_F(RuntimeTest, StorageCallbacksReadStraightFromTheProgram)
{
    const QString exe = BuildExe("Trip.exe");
    // With the sources gone, every read below must come from the stored program.
    QDir(sandbox.FilePath("src")).removeRecursively();
    ComPtr<IStorage> storage;
    OpenExeStorage(exe, esaFileStream, 0, storage);
    QString tempFolder;
    {
        // The process object makes a temporary folder under the runtime folder with no group or
        // other permission bits, masked by 0x0077. Destroying the object at the end of the block
        // removes that folder.
        TExeProcessObject process(1, exe, storage);
        tempFolder = process.TempFolder();
        EXPECT_TRUE(tempFolder.startsWith(runtimeDir));
        EXPECT_EQ(QFileInfo(tempFolder).permissions() & 0x0077, QFile::Permissions());
        TPicture picture;
        process.LoadPicture("Images\\b.png", &picture);
        EXPECT_EQ(picture.Width(), 24);
        EXPECT_THROW(process.LoadPicture("Images\\gone.png", &picture), EStreamNotFound);
        TMemoryStream bytes;
        process.ReadFileToStream("Sounds\\x.wav", &bytes);
        EXPECT_EQ(bytes.ToByteArray().left(4), "RIFF");
        int64_t size = -1;
        TDateTime date = -1;
        // GetFileInfo reports the stored size and the program file's own date. An unknown name
        // gives 0 and 0 instead of throwing.
        process.GetFileInfo("Images\\a.jpg", size, date);
        EXPECT_GT(size, 0);
        EXPECT_EQ(date, GetFileDateTime(exe));
        process.GetFileInfo("nothing", size, date);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(date, 0);

        // A sound of the same file name keeps the first copy.
        TStringList names;
        names.Add("Sounds\\x.wav");
        names.Add("Sounds\\x.wav");
        // Each name is rewritten to the path of its copy. The same name listed twice resolves to
        // the first copy's path.
        CopyMediaFiles(storage.Get(), &names, tempFolder + "Sounds", "t");
        EXPECT_EQ(names.Get(0), tempFolder + "Sounds/x.wav");
        EXPECT_EQ(names.Get(1), names.Get(0));
    }
    EXPECT_FALSE(QFileInfo::exists(tempFolder));
}

TEST_F(RuntimeTest, StoredEffectLibrariesLoadFromMemory)
{
    sandbox.WriteFile("prog/Effects/StdLib.ell", ReadFileBytes(TESSARO_TEST_STDLIB));
    sandbox.WriteFile("prog/Effects/Effects.ini", ReadFileBytes(TESSARO_TEST_EFFECTS_INI));
    const QString exe = BuildExe("Trip.exe");
    ComPtr<IStorage> storage;
    OpenExeStorage(exe, esaFileStream, 0, storage);
    {
        TExeProcessObject process(1, exe, storage);
        int32_t count = 0;
        ASSERT_EQ(process.Libraries()->GetCount(&count), S_OK);
        EXPECT_EQ(count, 1);
        // The stored effect library loads without writing anything to the temporary folder.
        EXPECT_EQ(QDir(process.TempFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    EXPECT_EQ(QDir(runtimeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(RuntimeTest, ProducedProgramAndFileSetPlayWithTheirSourcesGone)
{
    const QString exe = BuildExe("Trip.exe");
    ComPtr<IExecutableCode>::Adopt(new TFileSetSlideShowDeployer(sandbox.FilePath("prog"), program,
        sandbox.FilePath("set"), "lumo.exe", "Trip.ssr", &show, &convert, &naming))->Execute();
    QDir(sandbox.FilePath("src")).removeRecursively();

    RunFromExeStorage(exe);
    // Playing from the program leaves the runtime folder empty.
    EXPECT_EQ(QDir(runtimeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    RunFromDisk(sandbox.FilePath("set/lumo.exe"), "Trip.ssr");
}

TEST_F(RuntimeTest, AlbumProgramShowsItsMenuAndEachItemPlaysItsOwnMedia)
{
    // Two different shows named Trip.ss, each with its own sound s.wav; the first listed twice.
    for (const char* folder : { "one", "two" }) {
        const QString dir = sandbox.FilePath("src/" + QString::fromUtf8(folder));
        TSlideShow item;
        item.Assign(&show);
        item.Clear();
        item.AddFile(MakePicture(dir + "/p.png", 20, 20, qRgb(5, 5, 5)));
        item.BackgroundSoundProperties()->PlaylistCollection()->Clear();
        // MakeWav gets 400 for "one" and 800 for "two", so the two sounds named s.wav differ in
        // their bytes.
        item.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(dir + "/s.wav", 400 + 400 * (folder[0] == 't')));
        item.SaveToFile(dir + "/Trip.ss");
    }
    TAlbum album;
    // "one" is listed twice, which gives three menu rows from two distinct shows.
    for (const char* folder : { "one", "two", "one" })
        album.Add()->SetFileName(sandbox.FilePath("src/" + QString::fromUtf8(folder) + "/Trip.ss"));
    album.Items(0)->SetImageName(MakePicture(sandbox.FilePath("src/menu.png"), 40, 20, qRgb(1, 1, 1)));
    ComPtr<IExecutableCode>::Adopt(new TExeAlbumDeployer(sandbox.FilePath("prog"), program, sandbox.FilePath("out"),
        "Album.exe", "Album.alr", &album, &convert, &naming, false))->Execute();
    const QByteArray twoSound = ReadFileBytes(sandbox.FilePath("src/two/s.wav"));
    QDir(sandbox.FilePath("src")).removeRecursively();

    int rows = -1;
    QStringList copied;
    QByteArray secondSound;
    // A zero-delay timer runs once the modal album screen's event loop is up. It plays the first
    // two items, walks the runtime folder while they are still in place, and then closes the
    // screen.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TAlbumScreenForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        rows = form->MenuTreeList()->topLevelItemCount();
        form->RunSlideShow(form->MenuTreeList()->topLevelItem(0));
        form->RunSlideShow(form->MenuTreeList()->topLevelItem(1));
        QDirIterator it(runtimeDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Keeping the last four path parts makes the names independent of the temporary
            // folder's location.
            copied << file.section(u'/', -4);
            if (file.endsWith("Trip[1]/Sounds/s.wav"))
                secondSound = ReadFileBytes(file);
        }
        form->reject();
    });
    RunFromExeStorage(sandbox.FilePath("out/Album.exe"));
    EXPECT_EQ(rows, 3);
    copied.sort();
    // Only the two played items' sounds are copied. The clashing name gets a [1] suffix, and its
    // bytes match the second show's sound, not the first's.
    EXPECT_EQ(copied, QStringList({ "Shows/Trip/Sounds/s.wav", "Shows/Trip[1]/Sounds/s.wav" }));
    EXPECT_EQ(secondSound, twoSound);
    EXPECT_EQ(QDir(runtimeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
