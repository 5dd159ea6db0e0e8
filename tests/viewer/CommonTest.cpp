// The application helpers: durations, versions, progress projection, file lists, callbacks.

#include "viewer/Common.h"
#include "viewer/DesignHandlers.h"

#include "tests/support/TestSupport.h"

#include "TessaroConfig.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// With the flag set, hours are dropped when zero, so 5 gives 05 and 0 gives 00, while 3605 keeps
// its hour as 01:00:05. With the flag unset, minutes always show, so 125 gives 02:05.
TEST(Common, FormatDuration)
{
    struct Case {
        int seconds;
        bool omit;
        const char* text;
    };
    for (const Case& c : { Case { 125, false, "02:05" }, Case { 5, true, "05" }, Case { 5, false, "00:05" },
             Case { 3725, false, "01:02:05" }, Case { 3605, true, "01:00:05" }, Case { 0, true, "00" } })
        EXPECT_EQ(FormatDuration(c.seconds, c.omit), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(Common, VersionParts)
{
    // Parts are picked by index from the dotted string, and the indices given choose which ones
    // are joined.
    EXPECT_EQ(SelectVersionParts(QStringLiteral("2.3.2.480"), { 0, 1 }), QStringLiteral("2.3"));
    EXPECT_EQ(SelectVersionParts(QStringLiteral("2.3.2.480"), { 3 }), QStringLiteral("480"));
    EXPECT_EQ(SelectVersionParts(QStringLiteral("2.3.2.480"), { 0, 1, 2, 3 }), QStringLiteral("2.3.2.480"));
    // The build stores the version in this program too.
    EXPECT_EQ(GetProgramVersion({ 0, 1, 2, 3 }), QStringLiteral(TESSARO_VERSION ".0"));
}

TEST(Common, VersionTextOfOtherFiles)
{
    testsupport::Sandbox sandbox;
    // A file with no version block, a missing path and a folder all give an empty string rather
    // than an error.
    EXPECT_EQ(GetFileVersionText(sandbox.WriteFile(QStringLiteral("a.txt"), "hello")), QString());
    EXPECT_EQ(GetFileVersionText(sandbox.FilePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(GetFileVersionText(sandbox.Path()), QString());
    // An ELF header whose section table points past the end of the file.
    QByteArray elf = testsupport::ReadFileBytes(GetApplicationExeName()).left(64);
    // 64 bytes is the size of a 64-bit ELF header, so nothing past the header is kept.
    EXPECT_EQ(GetFileVersionText(sandbox.WriteFile(QStringLiteral("cut.elf"), elf)), QString());
    // A system program carries no version block of ours.
    EXPECT_EQ(GetFileVersionText(QStringLiteral("/bin/sh")), QString());
}

TEST(Common, ProgressProjectorRoundsHalvesToEven)
{
    // Lo and Hi map 0 to 100 percent onto 10 to 15, that is 10 plus percent times 5 over 100, so 0
    // gives 10 and 100 gives 15. The stage 0 passed in comes out as stage 1 in every report.
    TProgressProjector projector;
    std::vector<std::pair<int, int>> seen;
    projector.OnProgress = [&](TObject*, int stage, uint8_t percent, const QString&) { seen.emplace_back(stage, percent); };
    projector.Lo = 10;
    projector.Hi = 15;
    auto handler = projector.Handler();
    for (int percent : { 0, 10, 30, 50, 100 })
        handler(nullptr, 0, uint8_t(percent), QString());
    // 10.5 -> 10, 11.5 -> 12, 12.5 -> 12.
    const std::vector<std::pair<int, int>> expected { { 1, 10 }, { 1, 10 }, { 1, 12 }, { 1, 12 }, { 1, 15 } };
    EXPECT_EQ(seen, expected);
}

TEST(Common, NamesAndTitles)
{
    // The extension checks ignore case and any folder part.
    EXPECT_EQ(AppendToFileExt(QStringLiteral("a.ss"), QStringLiteral("r")), QStringLiteral("a.ssr"));
    EXPECT_TRUE(IsSlideShowFileName(QStringLiteral("x.SS")));
    EXPECT_FALSE(IsSlideShowFileName(QStringLiteral("x.al")));
    EXPECT_TRUE(IsAlbumFileName(QStringLiteral("dir/x.Al")));
    // With an empty name and index 0 the title is slide #1. A count above 1 gives a slide count in
    // place of the name.
    EXPECT_EQ(GetSlideSelectionTitle(QString(), 0, 1), QStringLiteral("slide #1"));
    EXPECT_EQ(GetSlideSelectionTitle(QStringLiteral("a.jpg"), 4, 1), QStringLiteral("a.jpg"));
    EXPECT_EQ(GetSlideSelectionTitle(QStringLiteral("a.jpg"), 4, 3), QStringLiteral("3 slides"));
    EXPECT_EQ(BackslashesToSlashes(QStringLiteral("a\\b\\c")), QStringLiteral("a/b/c"));
}

// Files are written b before a and folders sub2 before sub1, so the sorted results show the
// listings sort by name. .hidden is listed too, first because of its leading dot.
TEST(Common, FilesAndFolders)
{
    testsupport::Sandbox sandbox;
    const QString b = sandbox.WriteFile(QStringLiteral("d/b.txt"), "b");
    const QString a = sandbox.WriteFile(QStringLiteral("d/a.txt"), "a");
    sandbox.WriteFile(QStringLiteral("d/.hidden"), "h");
    QDir().mkpath(sandbox.FilePath(QStringLiteral("d/sub2")));
    QDir().mkpath(sandbox.FilePath(QStringLiteral("d/sub1")));
    const QString folder = sandbox.FilePath(QStringLiteral("d"));
    TStringList files, folders;
    ListFolderFiles(folder, &files);
    ListSubfolders(folder, &folders);
    auto lines = [](const TStringList& list) {
        QStringList result;
        for (int i = 0; i < list.Count(); ++i)
            result << list.Strings(i);
        return result;
    };
    EXPECT_EQ(lines(files), (QStringList { folder + "/.hidden", a, b }));
    EXPECT_EQ(lines(folders), (QStringList { folder + "/sub1", folder + "/sub2" }));

    TStringList list;
    list.Add(a);
    list.Add(QString());
    list.Add(b);
    // index starts at 7 to show that each call overwrites it: -1 when every entry passes,
    // otherwise the position of the first entry that fails.
    int index = 7;
    // With true the empty entry at position 1 passes; with false it is the first failure.
    EXPECT_TRUE(AllFilesExist(&list, index, true));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(AllFilesExist(&list, index, false));
    EXPECT_EQ(index, 1);
    list.Add(folder);
    // A folder does not count as a file, so it fails at position 3 even when empty entries are
    // allowed.
    EXPECT_FALSE(AllFilesExist(&list, index, true));
    EXPECT_EQ(index, 3);
}

TEST(Common, PlainFileCallbacksTakeOnlyRegularFiles)
{
    testsupport::Sandbox sandbox;
    const QString file = sandbox.WriteFile(QStringLiteral("x.bin"), "12345");
    const QString fifo = sandbox.FilePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    int64_t size = 0;
    TDateTime date = 0;
    TDesignHandlerObject::GetFileInfo(nullptr, file, size, date);
    EXPECT_EQ(size, 5);
    EXPECT_GT(date, 0);
    // A FIFO, the sandbox folder and a missing path each give size -1 and date 0, and reading any
    // of them throws Exception.
    for (const QString& notAFile : { fifo, sandbox.Path(), sandbox.FilePath(QStringLiteral("none")) }) {
        TDesignHandlerObject::GetFileInfo(nullptr, notAFile, size, date);
        EXPECT_EQ(size, -1);
        EXPECT_EQ(date, 0);
        TMemoryStream stream;
        EXPECT_THROW(TDesignHandlerObject::GetFileStream(nullptr, notAFile, &stream), Exception);
    }
    TMemoryStream stream;
    TDesignHandlerObject::GetFileStream(nullptr, file, &stream);
    EXPECT_EQ(stream.Size(), 5);
    // After loading, the stream is left at position 0, ready to read.
    EXPECT_EQ(stream.Position(), 0);
    QString thumb;
    TDesignHandlerObject::GetThumbnailFileName(nullptr, file, thumb);
    // For a plain file the thumbnail name is the file itself.
    EXPECT_EQ(thumb, file);
}

} // namespace

namespace {

TEST(Common, VersionTextOfAMinimalProgramFile)
{
    // The fixture comes from the fuzz corpus under the source tree, not from tests/data, and
    // ReadVersionText reads it through an already open QFile.
    QFile file(QStringLiteral(TESSARO_SOURCE_DIR "/fuzz/corpus/elf_version/minimal.elf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadVersionText(file), QStringLiteral("2.0.0.0"));
}

} // namespace

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {

TEST(Common, ChildControlsOneLevelDeep)
{
    QWidget top;
    auto* panel = new QWidget(&top);
    auto* inner = new QWidget(panel);
    auto* deepest = new QPushButton(inner);
    // With the last argument false, only direct children change: panel is disabled. inner is only
    // implicitly disabled through panel, which is why its WA_ForceDisabled attribute is tested
    // rather than isEnabled.
    EnableChildControls(&top, false, false);
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(inner->testAttribute(Qt::WA_ForceDisabled) == false);
    // Re-enabling first means the next call starts from an enabled tree. The checks that follow
    // show the wider call reaches the grandchild inner but not deepest, one level further down.
    EnableChildControls(&top, true, false);
    EnableChildControls(&top, false, true);
    EXPECT_TRUE(inner->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(deepest->testAttribute(Qt::WA_ForceDisabled));
}

TEST(Common, ScrollByLineAndPage)
{
    QListWidget list;
    for (int i = 0; i < 200; ++i)
        list.addItem(QString::number(i));
    list.resize(100, 100);
    // The list is shown so its scroll bar has a range to move in. The first argument picks up over
    // down and the second a page over a line, as the expected values show.
    list.show();
    QScrollBar* bar = list.verticalScrollBar();
    ScrollWinControl(&list, false, false);
    EXPECT_EQ(bar->value(), bar->singleStep());
    ScrollWinControl(&list, false, true);
    EXPECT_EQ(bar->value(), bar->singleStep() + bar->pageStep());
    ScrollWinControl(&list, true, true);
    // Going back up one page and then one line undoes both earlier steps and returns to 0.
    ScrollWinControl(&list, true, false);
    EXPECT_EQ(bar->value(), 0);
}

TEST(Common, TransparentColourIsTheBottomLeftPixel)
{
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setPixel(1, 0, qRgb(255, 0, 0));
    // The expected pixels treat white, the colour of the bottom-left pixel, as transparent: every
    // white pixel takes the green brush. The red pixel is drawn as is, or as 0,255,255, the
    // bitwise inverse of red, when inverted.
    for (bool inverted : { false, true }) {
        QImage target(2, 2, QImage::Format_RGB32);
        target.fill(Qt::black);
        QPainter painter(&target);
        DrawTransparentBitmap(&painter, QBrush(Qt::green), QRect(0, 0, 2, 2), inverted, bitmap);
        painter.end();
        EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0));
        EXPECT_EQ(target.pixel(1, 1), qRgb(0, 255, 0));
        EXPECT_EQ(target.pixel(1, 0), inverted ? qRgb(0, 255, 255) : qRgb(255, 0, 0));
    }
}

} // namespace
