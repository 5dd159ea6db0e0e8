// Output naming and the writing of shows and albums into a folder and into a program copy's
// compound file, read back with python3-olefile.

#include "viewer/output/Deploy.h"

#include "foundation/documents/Album4.h"
#include "foundation/documents/SlideShow4.h"
#include "foundation/storage/QvDiskStorage.h"
#include "foundation/storage/QvFilePartLockBytes.h"
#include "platform/com/StreamAdapter.h"
#include "foundation/storage/QvStgExeStorage.h"
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/GraphicDetails.h"
#include "tests/viewer/OutputTestKit.h"
#include "tests/viewer/ViewerTestKit.h"

#include <QCryptographicHash>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <vector>

using namespace outputtest;
using testsupport::ReadFileBytes;

namespace {

// Builds naming settings from the given actions and a length limit. With the default limit of 31,
// "My Holiday Photo Number Se" (26 characters) plus ".jpeg" (5) makes exactly 31.
TNamingSettings Naming(TNamingActions actions, int maxLength = 31)
{
    TNamingSettings naming;
    naming.SetNamingActions(actions);
    naming.SetMaxNameLength(maxLength);
    return naming;
}

// Each case runs one name through MakeOutputFileName with an index. An index above 0 puts
// "[index]" before the extension and shortens the base to keep the total. For example, forty 'n's
// with ".jpg" keep 27 at index 0 (27 + 4 = 31) but only 24 at index 1 (24 + 3 + 4 = 31).
TEST(OutputNaming, NamesFollowTheNamingActions)
{
    const TNamingSettings shrink = Naming({ naShrink });
    const TNamingSettings all = Naming({ naShrink, naReplaceSpacesWithUnderlines, naConvertToLowerCase });
    // A limit of -1 leaves names uncut, so forty 'n's with "[2].jpg" come out whole.
    const TNamingSettings uncut = Naming({ naShrink }, -1);
    // With a limit of 3 the expected "a[1].jpg" keeps one character of the base and the index,
    // though the result is longer than the limit.
    const TNamingSettings tiny = Naming({ naShrink }, 3);
    const QString forty(40, u'n');
    // A null naming pointer cuts nothing but still turns ':', '"' and '!' into '_'. With all three
    // actions, "Summer Day!.JPG" is lowercased and its space and '!' become '_', while the
    // extension keeps its case.
    struct Case {
        QString file;
        const TNamingSettings* naming;
        int index;
        QString expected;
    } cases[] = {
        { "My Holiday Photo Number Seven.jpeg", &shrink, 0, "My Holiday Photo Number Se.jpeg" },
        { forty + ".jpg", &shrink, 0, QString(27, u'n') + ".jpg" },
        { forty + ".jpg", &shrink, 1, QString(24, u'n') + "[1].jpg" },
        { forty + ".jpg", &uncut, 2, forty + "[2].jpg" },
        { forty + ".jpg", nullptr, 0, forty + ".jpg" },
        { "Summer Day!.JPG", &all, 0, "summer_day_.JPG" },
        { "Images\\a b.jpg", &shrink, 0, "Images\\a b.jpg" },
        { "Images\\a b.jpg", &shrink, 1, "Images\\a b[1].jpg" },
        { "a:b\"c!.jpg", nullptr, 0, "a_b_c_.jpg" },
        { QString("tab\there.png"), &shrink, 0, "tab_here.png" },
        { "abcdef.jpg", &tiny, 1, "a[1].jpg" },
        { "noext", &shrink, 0, "noext" },
    };
    // The streamed file name marks which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(MakeOutputFileName(c.file, c.naming, c.index), c.expected) << c.file.toStdString();
}

TEST(OutputNaming, UniqueNamesKeepOneNamePerFile)
{
    const TNamingSettings naming = Naming({ naShrink });
    TStringList files;
    // A "\\" is part of a local file's name, never a folder separator: nothing before it is lost.
    for (const char* name : { "/p/a.jpg", "/q/a.jpg", "/p/a.jpg", "/p/A.JPG", "", "/r/b\\c.jpg" })
        files.Add(QString::fromUtf8(name));
    TStringList sources, targets;
    // Each entry of files is rewritten in place to its output name under "Images". "/q/a.jpg"
    // clashes with "/p/a.jpg" and gets "[1]", the repeated "/p/a.jpg" gets the name of its first
    // use, "/p/A.JPG" is expected to clash despite its case and gets "[2]", and the empty entry
    // stays empty.
    AssignOutputNames(&files, QStringLiteral("Images"), QString(), &naming, true, &sources, &targets);
    EXPECT_EQ(files.ToStringList(),
        QStringList({ "Images\\a.jpg", "Images\\a[1].jpg", "Images\\a.jpg", "Images\\A[2].JPG", "", "Images\\b_c.jpg" }));
    EXPECT_EQ(sources.Count(), 5);

    // Names that must already differ without their extension: a.bmp and a.png.
    TStringList pictures;
    pictures.Add(QStringLiteral("/p/a.bmp"));
    pictures.Add(QStringLiteral("/p/a.png"));
    TStringList s2, t2;
    // With unBaseName two names clash when their base names match. So "a.png" gets "[1]", although
    // "a.bmp" and "a.png" already differ as whole names.
    AssignOutputNames(&pictures, QString(), QString(), &naming, true, &s2, &t2, TUniqueness::unBaseName);
    EXPECT_EQ(pictures.ToStringList(), QStringList({ "a.bmp", "a[1].png" }));

    // Room is left for ".jpg" after a short extension.
    TStringList shortExt;
    shortExt.Add("/p/" + QString(40, u'x') + ".b");
    TStringList s3, t3;
    AssignOutputNames(&shortExt, QString(), QString(), &naming, true, &s3, &t3, TUniqueness::unBaseName);
    // The forty-'x' base is cut to 27 characters, as for ".jpg" (27 + 4 = 31), not to the 29 that
    // ".b" alone would allow.
    EXPECT_EQ(shortExt.Get(0), QString(27, u'x') + ".b");
}

// A fixture over the test sandbox: Src places inputs below its "src" folder, and outputs go to its
// "out" folder.
class DeployTest : public testsupport::SandboxTest {
protected:
    QString Src(const QString& name) const { return sandbox.FilePath("src/" + name); }

    // Deploys the album as "Holiday.alr" into the folder "out" of the sandbox; the folder's path.
    QString DeployAlbumToFolder(const TAlbum& album)
    {
        const QString out = sandbox.FilePath("out");
        // The disk storage writes its streams as files below out. A "\\" in a stream name becomes
        // a subfolder, as the read-back paths such as "/Images/a.bmp" show.
        ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
        const TNamingSettings naming;
        QString document = QStringLiteral("Holiday.alr");
        // document is passed by reference, so the deploy can hand back the name it wrote. The
        // naming settings are default-constructed and the remaining pointers are null.
        DeployAlbum(storage.Get(), document, &album, nullptr, nullptr, &naming, nullptr);
        return out;
    }

    // Pictures of three formats, two of them with the same base name, one file used twice, a
    // file with the same name in another folder, a background picture and two sounds.
    void MakeShow(TSlideShow& show, bool startScreen)
    {
        // Each picture has its own colour, so its copies can be told apart by their bytes.
        // pics/a.bmp and pics/a.png share a base name, and other/a.bmp shares pics/a.bmp's whole
        // file name.
        MakePicture(Src("pics/a.bmp"), 40, 30, qRgb(200, 0, 0));
        MakePicture(Src("pics/a.png"), 30, 40, qRgb(0, 200, 0));
        MakePicture(Src("pics/c.jpg"), 64, 48, qRgb(0, 0, 200));
        MakePicture(Src("other/a.bmp"), 20, 20, qRgb(9, 9, 9));
        MakePicture(Src("bk/back.png"), 16, 16, qRgb(1, 2, 3));
        MakeWav(Src("snd/x.wav"));
        MakeWav(Src("snd/y.wav"), 1600);
        // pics/a.bmp is added twice, at positions 0 and 3, so items 0 and 3 name the same source.
        for (const char* name : { "pics/a.bmp", "pics/a.png", "pics/c.jpg", "pics/a.bmp", "other/a.bmp" })
            show.AddFile(Src(QString::fromUtf8(name)));
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(Src("snd/x.wav"));
        // Items(2) is pics/c.jpg, the third file added, and only it gets a playlist sound, y.wav.
        show.Items(2)->SoundProperties()->PlaylistCollection()->AddFile(Src("snd/y.wav"));
        show.Items(2)->SetSoundType(stPlayList);
        show.GlobalSlideProperties()->BackgroundProperties()->SetBackgroundType(SlideShow4::btPicture);
        show.GlobalSlideProperties()->BackgroundProperties()->SetPictureFileName(Src("bk/back.png"));
        show.SetShowStartScreen(startScreen);
    }
};

TEST_F(DeployTest, ShowIntoAFolderHasTheLayoutAndRewrittenNames)
{
    TSlideShow show;
    MakeShow(show, true);
    const QString out = sandbox.FilePath("out");
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
    const TNamingSettings naming;
    std::vector<int> percents;
    // Checks that every report belongs to stage 1 and keeps the percentages in the order they
    // arrive.
    TTaskProgressEvent progress = [&](TObject*, int stage, uint8_t percent, const QString&) {
        EXPECT_EQ(stage, 1);
        percents.push_back(percent);
    };
    QString document = QStringLiteral("Trip.ss") + u'r';
    DeploySlideShow(storage.Get(), document, &show, nullptr, progress, &naming, nullptr);
    // Releases the storage before the folder is listed and read back.
    storage.Reset();

    EXPECT_EQ(document, "Trip.ssr");
    // pics/a.png shares the base "a" with pics/a.bmp and gets "[1]". other/a.bmp gets "[2]", and
    // the repeated pics/a.bmp is copied once. Each thumbnail is a JPEG named after its picture's
    // output base name.
    EXPECT_EQ(ListFolder(out),
        QStringList({ "BkImages\\back.png", "Images\\a.bmp", "Images\\a[1].png", "Images\\a[2].bmp",
            "Images\\c.jpg", "Sounds\\x.wav", "Sounds\\y.wav", "Thumbs\\a.jpg", "Thumbs\\a[1].jpg",
            "Thumbs\\a[2].jpg", "Thumbs\\c.jpg", "Trip.ssr" }));
    EXPECT_EQ(ReadFileBytes(out + "/Images/a.bmp"), ReadFileBytes(Src("pics/a.bmp")));
    EXPECT_EQ(ReadFileBytes(out + "/Images/a[2].bmp"), ReadFileBytes(Src("other/a.bmp")));
    EXPECT_EQ(ReadFileBytes(out + "/Sounds/y.wav"), ReadFileBytes(Src("snd/y.wav")));
    // The thumbnail of a.png reads back with the JPEG reader, although its source is a PNG.
    QImage thumb(out + "/Thumbs/a[1].jpg", "JPG");
    EXPECT_FALSE(thumb.isNull());

    // The copy names the elements; the caller's show keeps its own names.
    TSlideShow copy;
    copy.LoadFromFile(out + "/Trip.ssr");
    EXPECT_EQ(copy.FileNames()->ToStringList(),
        QStringList({ "Images\\a.bmp", "Images\\a[1].png", "Images\\c.jpg", "Images\\a.bmp", "Images\\a[2].bmp" }));
    EXPECT_EQ(copy.SoundFileNames()->ToStringList(), QStringList({ "Sounds\\x.wav", "Sounds\\y.wav" }));
    EXPECT_EQ(copy.BkImageFileNames()->ToStringList(), QStringList({ "BkImages\\back.png" }));
    EXPECT_EQ(show.FileNames()->Get(0), Src("pics/a.bmp"));

    ASSERT_FALSE(percents.empty());
    // The percentages must never fall and must end at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(DeployTest, ConvertedPicturesAndShowsWithoutStartScreenOrSounds)
{
    TSlideShow show;
    MakePicture(Src("a.bmp"), 40, 30, qRgb(200, 0, 0));
    MakePicture(Src("a.png"), 40, 30, qRgb(0, 200, 0));
    show.AddFile(Src("a.bmp"));
    show.AddFile(Src("a.png"));
    TConvertSettings convert;
    convert.SetConvertImages(true);
    convert.SetResizeImages(true);
    convert.SetImageWidth(20);
    convert.SetImageHeight(20);
    const QString out = sandbox.FilePath("out");
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
    int last = -1;
    TTaskProgressEvent progress = [&](TObject*, int, uint8_t percent, const QString&) { last = percent; };
    QString document = QStringLiteral("My Show!.ssr");
    // With null naming the document name still loses its '!', as MakeOutputFileName does with null
    // settings. Both pictures become JPEGs, so the second gets "[1]".
    DeploySlideShow(storage.Get(), document, &show, nullptr, progress, nullptr, &convert);
    storage.Reset();

    EXPECT_EQ(document, "My Show_.ssr");
    EXPECT_EQ(ListFolder(out), QStringList({ "Images\\a.jpg", "Images\\a[1].jpg", "My Show_.ssr" }));
    // The Sounds folder is made even though the show has no sounds.
    EXPECT_TRUE(QDir(out + "/Sounds").exists());
    const QImage picture(out + "/Images/a.jpg", "JPG");
    // 40×30 fitted into 20×20 keeps its proportion: width 20, height 30 × 20 / 40 = 15.
    EXPECT_EQ(picture.size(), QSize(20, 15));
    EXPECT_EQ(last, 100);
}

// A copy much smaller than its JPEG comes from a reduced decode: its size is still the one the
// whole picture gives (odd sizes round differently when reduced), its pixels nearly the same.
TEST_F(DeployTest, ConvertedJpegCopyFromAReducedDecode)
{
    QImage source(803, 601, QImage::Format_RGB32);
    {
        // The gradient and white lines give the picture varying content, so the pixel comparison
        // below can tell two scalings apart.
        QPainter painter(&source);
        QLinearGradient gradient(0, 0, 803, 601);
        gradient.setColorAt(0, QColor(250, 120, 30));
        gradient.setColorAt(1, QColor(20, 60, 160));
        painter.fillRect(source.rect(), gradient);
        painter.setPen(Qt::white);
        for (int y = 0; y < 601; y += 24)
            painter.drawLine(0, y, 803, y / 2);
    }
    const QString file = Src("big.jpg");
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Saved as a JPEG at quality 90, so ConvertPictureToStorage reads a JPEG source.
    ASSERT_TRUE(source.save(file, "JPEG", 90));
    TConvertSettings convert;
    convert.SetConvertImages(true);
    convert.SetResizeImages(true);
    convert.SetImageWidth(100);
    convert.SetImageHeight(100);
    const QString out = sandbox.FilePath("out");
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
    // Writes the converted copy as the stream "copy.jpg" of the folder storage.
    ConvertPictureToStorage(storage.Get(), file, "copy.jpg", &convert);
    storage.Reset();

    TPicture whole;
    whole.LoadFromFile(file);
    // The reference is made from the fully decoded picture, using the settings' background colour
    // and antialiasing. The unique_ptr owns the returned graphic.
    std::unique_ptr<TQvJpegGraphic> expected(CreateResizedJpeg(whole.Graphic(), true, 100, 100,
        convert.BkColor(), 80, convert.UseAntiAliasing()));
    expected->SaveToFile(sandbox.FilePath("expected.jpg"));
    const QImage copy(out + "/copy.jpg", "JPG");
    const QImage reference(sandbox.FilePath("expected.jpg"), "JPG");
    // The 803-pixel side is the longer one, so it takes the full 100 of the box.
    ASSERT_EQ(copy.width(), 100);
    ASSERT_EQ(copy.size(), reference.size());
    double difference = 0;
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x) {
            const QRgb a = copy.pixel(x, y), b = reference.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Red, green and blue differences of every pixel are summed, then divided by three times the
    // pixel count. That mean may be at most 3 of 255.
    EXPECT_LE(difference / (3.0 * copy.width() * copy.height()), 3.0);
}

TEST_F(DeployTest, ShowInAProgramCopyReadsBackWithOlefile)
{
    // Skipped, not failed, when python3 cannot be found.
    if (!testsupport::HasProgram("python3"))
        GTEST_SKIP() << "python3 with olefile is missing";
    TSlideShow show;
    MakeShow(show, false);
    // 5000 bytes of 'P' form the program file the storage is appended to. The test later checks
    // that they stay at its start.
    const QByteArray program(5000, 'P');
    const QString exe = sandbox.WriteFile("out/Trip.exe", program);
    {
        ComPtr<IStorage> storage;
        CreateExeStorage(exe, storage);
        QString document = QStringLiteral("Trip.ssr");
        // All settings pointers are null here. The expected list keeps "a.png" under its own name
        // and renames only other/a.bmp, to "a[1].bmp". The show was made without a start screen,
        // and the expected list has no Thumbs streams.
        DeploySlideShow(storage.Get(), document, &show, nullptr, nullptr, nullptr, nullptr);
        WriteAutorunInf(storage.Get(), QStringLiteral("Trip.exe"), document, QStringLiteral("lumo.ico"));
        // Commits inside the block; the storage is released at the block's end, before the file's
        // bytes are read.
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }
    const QByteArray bytes = ReadFileBytes(exe);
    ASSERT_GT(bytes.size(), program.size() + 20);
    // The last 20 bytes of the file are the trailer.
    const auto trailer = TExeStorageTrailer::FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - 20);
    EXPECT_EQ(trailer.BaseOffset, uint32_t(program.size()));
    // The compound part starts right after the 5000 program bytes. Its base offset plus its size
    // plus the 20-byte trailer equals the file's length, so nothing lies between the storage and
    // the trailer.
    EXPECT_EQ(qint64(trailer.BaseOffset) + trailer.StorageSize + 20, bytes.size());
    EXPECT_EQ(QByteArray(trailer.Signature.data(), 4), "QVXT");
    EXPECT_TRUE(bytes.startsWith(program));

    // The compound part is cut out into a file of its own so olefile can open it.
    const QString compound = sandbox.WriteFile("compound.cfb", bytes.mid(trailer.BaseOffset, trailer.StorageSize));
    QStringList names;
    for (const QString& line : ListCompoundFile(compound))
        names << line.section(u' ', 0, 0);
    EXPECT_EQ(names,
        QStringList({ "Autorun.inf", "BkImages\\back.png", "Images\\a.bmp", "Images\\a.png", "Images\\a[1].bmp",
            "Images\\c.jpg", "Sounds\\x.wav", "Sounds\\y.wav", "Trip.ssr" }));
    EXPECT_EQ(ReadCompoundStream(compound, "Autorun.inf"), "[autorun]\r\nOpen=\"Trip.exe\" \"Trip.ssr\"\r\nIcon=lumo.ico");
    EXPECT_EQ(ReadCompoundStream(compound, "Images\\c.jpg"), ReadFileBytes(Src("pics/c.jpg")));
    EXPECT_EQ(ReadCompoundStream(compound, "Sounds\\x.wav"), ReadFileBytes(Src("snd/x.wav")));
    EXPECT_TRUE(ReadCompoundStream(compound, "Trip.ssr").contains("Images\\c.jpg"));
}

// Each stream of a compound file as "path size first-sector sha1", read by python3-olefile.
QStringList CompoundLayout(const QString& fileName)
{
    // Lists streams only, sorted, each path joined with "\\", with its size, first sector and the
    // SHA-1 of its content. direntries and _find are olefile internals, used here to reach the
    // first sector.
    static const char* script = R"(import hashlib, olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
for e in sorted(ole.listdir(streams=True, storages=False)):
    d = ole.direntries[ole._find(e)]
    print('\\'.join(e), d.size, d.isectStart, hashlib.sha1(ole.openstream(e).read()).hexdigest())
)";
    QProcess python;
    python.start(Python(), { QStringLiteral("-c"), QString::fromUtf8(script), fileName });
    // Waits up to 120 seconds. A nonzero exit code fails the test and shows python's error output.
    python.waitForFinished(120000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Empty lines, such as the one after the last newline, are dropped.
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Files copied into a program copy's storage go inside the kernel; the layout must be the one the
// buffered copy makes: same streams, same first sectors, same bytes. The sizes cross the mini-stream
// cut-off and the kernel copy's 64 MiB pieces (a sparse file costs no disk).
TEST_F(DeployTest, KernelCopiedFilesLieWhereBufferedOnesDo)
{
    if (!testsupport::HasProgram("python3"))
        GTEST_SKIP() << "python3 with olefile is missing";
    QByteArray random(300000, Qt::Uninitialized);
    // Bytes computed from their index give content that changes along the file.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919) ^ (i >> 5));
    // 3000 bytes lie below the compound file's 4096-byte mini-stream cut-off, 4096 lie exactly on
    // it, and 300000 lie well above.
    const QStringList files = { sandbox.WriteFile("src/small.txt", QByteArray(3000, 's')),
        sandbox.WriteFile("src/edge.bin", random.left(4096)), sandbox.WriteFile("src/mid.bin", random) };
    {
        QFile big(sandbox.FilePath("src/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::ReadWrite));
        // 64 MiB + 12345 crosses one 64 MiB piece boundary, and resize leaves the file sparse. The
        // 300 bytes written at 0, at 64 MiB and at 64 MiB + 12000 put content on both sides of
        // that boundary.
        ASSERT_TRUE(big.resize((int64_t(64) << 20) + 12345));
        for (const int64_t at : { int64_t(0), int64_t(64) << 20, (int64_t(64) << 20) + 12000 }) {
            big.seek(at);
            big.write(random.left(300));
        }
    }
    const QStringList all = files + QStringList { sandbox.FilePath("src/big.bin") };

    // One build: a 1000-byte program file, opened read-write, becomes the base of
    // TFilePartLockBytes. Passing the stream's handle selects the kernel copy, and -1 selects the
    // buffered one; the same four files are then copied in.
    auto build = [&](const QString& exe, bool withHandle) {
        sandbox.WriteFile(exe, QByteArray(1000, 'P'));
        auto* file = new TFileStream(sandbox.FilePath(exe), fmOpenReadWrite | fmShareDenyWrite);
        const int handle = withHandle ? file->Handle() : -1;
        ComPtr<TFilePartLockBytes> bytes = TFilePartLockBytes::Create(
            ComPtr<IStream>::Adopt(new TStreamAdapter(file, TStreamOwnership::soOwned)), kExeStorageSignature, handle);
        ComPtr<IStorage> storage;
        OleCheck(StgCreateDocfileOnILockBytes(
            bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, storage.Receive()));
        for (const QString& source : all)
            CopyFileToStorage(storage.Get(), source, QFileInfo(source).fileName());
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    };
    build("kernel.exe", true);
    build("buffered.exe", false);

    QStringList layouts[2];
    int n = 0;
    // For each program copy the trailer locates the compound part, which is written out and listed
    // by CompoundLayout.
    for (const char* exe : { "kernel.exe", "buffered.exe" }) {
        const QByteArray bytes = ReadFileBytes(sandbox.FilePath(exe));
        const auto trailer
            = TExeStorageTrailer::FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - 20);
        layouts[n++] = CompoundLayout(
            sandbox.WriteFile(QString::fromUtf8(exe) + ".cfb", bytes.mid(trailer.BaseOffset, trailer.StorageSize)));
    }
    ASSERT_EQ(layouts[0].size(), 4);
    // Equal layouts mean the same stream names, sizes, first sectors and SHA-1 digests in both
    // copies.
    EXPECT_EQ(layouts[0], layouts[1]);
    // big.bin's line must also carry the SHA-1 of the source file, so its bytes arrive unchanged.
    EXPECT_TRUE(layouts[0].filter("big.bin").value(0).contains(
        QCryptographicHash::hash(ReadFileBytes(sandbox.FilePath("src/big.bin")), QCryptographicHash::Sha1).toHex()));
}

TEST_F(DeployTest, AlbumWritesEachShowOnceUnderItsOwnName)
{
    // Two different shows named Trip.ss, one of them used twice, and a menu picture that is gone.
    for (const char* folder : { "one", "two" }) {
        TSlideShow show;
        const QString dir = Src(QString::fromUtf8(folder));
        // Both shows name their picture and sound alike, "p.png" and "s.wav", each in its own
        // folder.
        show.AddFile(MakePicture(dir + "/p.png", 20, 20, qRgb(5, 5, 5)));
        show.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(dir + "/s.wav"));
        show.SaveToFile(dir + "/Trip.ss");
    }
    TAlbum album;
    album.SetImageWidth(16);
    album.SetImageHeight(16);
    for (const char* folder : { "one", "two", "one" })
        album.Add()->SetFileName(Src(QString::fromUtf8(folder) + "/Trip.ss"));
    album.Items(0)->SetImageName(MakePicture(Src("menu.png"), 64, 32, qRgb(7, 8, 9)));
    // gone.png is never made.
    album.Items(1)->SetImageName(Src("gone.png"));
    album.BackgroundSoundProperties()->PlaylistCollection()->AddFile(MakeWav(Src("music.wav")));

    const QString out = DeployAlbumToFolder(album);

    // The two Trip.ss files get Shows\Trip and Shows\Trip[1], each with its own Images and Sounds,
    // and the show used twice is written once.
    EXPECT_EQ(ListFolder(out),
        QStringList({ "AlImages\\menu.bmp", "AlSounds\\music.wav", "Holiday.alr", "Shows\\Trip[1]\\Images\\p.png",
            "Shows\\Trip[1]\\Sounds\\s.wav", "Shows\\Trip[1]\\Trip.ssr", "Shows\\Trip\\Images\\p.png",
            "Shows\\Trip\\Sounds\\s.wav", "Shows\\Trip\\Trip.ssr" }));
    // The 64×32 menu picture fitted into the album's 16×16 becomes 16×8 and is stored as BMP under
    // AlImages.
    EXPECT_EQ(QImage(out + "/AlImages/menu.bmp").size(), QSize(16, 8));
    EXPECT_EQ(ReadFileBytes(out + "/Shows/Trip[1]/Sounds/s.wav"), ReadFileBytes(Src("two/s.wav")));

    TAlbum copy;
    copy.LoadFromFile(out + "/Holiday.alr");
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Items(0)->FileName(), "Shows\\Trip\\Trip.ssr");
    EXPECT_EQ(copy.Items(1)->FileName(), "Shows\\Trip[1]\\Trip.ssr");
    // The third item points at the same copy as the first.
    EXPECT_EQ(copy.Items(2)->FileName(), "Shows\\Trip\\Trip.ssr");
    EXPECT_EQ(copy.Items(0)->ImageName(), "AlImages\\menu.bmp");
    // The item whose picture is missing comes back with no picture name; the build does not fail.
    EXPECT_EQ(copy.Items(1)->ImageName(), "");
    EXPECT_EQ(copy.GetSoundFileNames()->Get(0), "AlSounds\\music.wav");
}

TEST_F(DeployTest, AShowFileThatLacksASettingGetsTheDefaultNotTheShowBeforeIt)
{
    TSlideShow first;
    first.AddFile(MakePicture(Src("one/p.png"), 20, 20, qRgb(5, 5, 5)));
    // Only the first show sets AutoClose, so a value carried over from it would read true in the
    // second.
    first.SetAutoClose(true);
    first.SaveToFile(Src("one/One.ss"));
    // The second file has its slides and nothing else.
    TSlideShow second;
    second.AddFile(MakePicture(Src("two/p.png"), 20, 20, qRgb(6, 6, 6)));
    second.SaveToFile(Src("two/Two.ss"));
    const QString text = QString::fromUtf8(ReadFileBytes(Src("two/Two.ss")));
    const qsizetype slides = text.indexOf(QStringLiteral("[Slides]"));
    ASSERT_GE(slides, 0);
    const qsizetype next = text.indexOf(QStringLiteral("\n["), slides);
    // Keeps the text from "[Slides]" up to the next section header, or to the end when there is
    // none. The next + 1 - slides length keeps the newline before that header.
    sandbox.WriteFile("src/two/Two.ss", text.mid(slides, next < 0 ? -1 : next + 1 - slides).toUtf8());

    TAlbum album;
    for (const char* file : { "one/One.ss", "two/Two.ss" })
        album.Add()->SetFileName(Src(QString::fromUtf8(file)));
    const QString out = DeployAlbumToFolder(album);

    TSlideShow deployed;
    // The second show's copy lies in a folder of its own under Shows, named after the show file.
    deployed.LoadFromFile(out + "/Shows/Two/Two.ssr");
    EXPECT_EQ(deployed.Count(), 1);
    // The missing setting took the default, not the first show's true.
    EXPECT_FALSE(deployed.AutoClose());
}

TEST_F(DeployTest, EmptyAlbumAndStopRequests)
{
    const QString out = sandbox.FilePath("out");
    {
        TAlbum empty;
        ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out + "/empty"));
        QString document = QStringLiteral("E.alr");
        DeployAlbum(storage.Get(), document, &empty, nullptr, nullptr, nullptr, nullptr);
        // An empty album still writes its document and nothing else.
        EXPECT_EQ(ListFolder(out + "/empty"), QStringList({ "E.alr" }));
    }
    // A stop during the sounds leaves the pictures and no document copy.
    TSlideShow show;
    MakeShow(show, false);
    ComPtr<TTestTask> task = ComPtr<TTestTask>::Adopt(new TTestTask);
    // By the test's own comment, this stop lands while the sounds are copied, after the pictures.
    task->StopAfter(6);
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out + "/stopped"));
    QString document = QStringLiteral("Trip.ssr");
    EXPECT_THROW(DeploySlideShow(storage.Get(), document, &show, task.Get(), nullptr, nullptr, nullptr),
        EQvTerminateException);
    const QStringList left = ListFolder(out + "/stopped");
    EXPECT_TRUE(left.contains("Images\\c.jpg"));
    // Pictures written before the stop stay, and the document copy, never reached, is absent.
    EXPECT_FALSE(left.contains("Trip.ssr"));
}

// A stop request during one big file ends its copy: a build never waits for a whole file.
TEST_F(DeployTest, AStopIsSeenInsideTheCopyOfABigFile)
{
    QFile big(Src("big.wav"));
    // Makes the src folder first, since QFile::open does not create folders.
    QDir().mkpath(Src(""));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // A 40 MiB file made by resize, sparse where the file system allows it.
    ASSERT_TRUE(big.resize(int64_t(40) << 20));
    big.close();
    const QString out = sandbox.FilePath("out");
    // The same stop is checked for a folder storage and for a program copy's storage.
    for (const bool program : { false, true }) {
        SCOPED_TRACE(program ? "program copy" : "folder");
        ComPtr<IStorage> storage;
        if (program) {
            CreateExeStorage(sandbox.WriteFile("out/prog.exe", QByteArray(512, 'P')), storage);
        } else {
            storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out + "/set"));
        }
        TStringList files;
        files.Add(big.fileName());
        ComPtr<TTestTask> task = ComPtr<TTestTask>::Adopt(new TTestTask);
        task->StopAfter(1); // the look before the file passes
        EXPECT_THROW(CopyFilesToStorage(&files, storage.Get(), QString(), nullptr, nullptr, task.Get()),
            EQvTerminateException);
    }
}

TEST_F(DeployTest, AMissingSourceFailsTheBuild)
{
    TSlideShow show;
    show.AddFile(Src("nowhere.jpg"));
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(sandbox.FilePath("out")));
    QString document = QStringLiteral("Trip.ssr");
    // A source that does not exist makes the deploy throw EFOpenError.
    EXPECT_THROW(DeploySlideShow(storage.Get(), document, &show, nullptr, nullptr, nullptr, nullptr), EFOpenError);
}

} // namespace
