// Print-outs through the PDF file printer (Letter, 0.25 in unprintable margins), read back with
// poppler-utils: page counts, header and footer texts, where the picture lands and at which size.

#include "foundation/persistence/QvRegIniFile.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/ChildTest.h"
#include "tests/support/PhotoLike.h"
#include "tests/support/TempFileModes.h"
#include "tests/viewer/ViewerTestKit.h"
#include "viewer/printing/GraphicUtils.h"
#include "viewer/printing/PrintPreviewOut.h"
#include "viewer/printing/QvThumbList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>

using namespace viewertest;

namespace {

const QString Key = QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\PrintPreview");

// Stores print settings under the key as the print preview would.
struct TStoredSettings {
    int mode = 1;
    bool allPages = false, header = false, footer = false, centre = true;
    float left = 0, top = 0;
    int zoom = 100;
    QString headerText, footerText;

    void Save() const
    {
        TQvRegistryIniFile ini(Key);
        ini.WriteInteger(QString(), QStringLiteral("Mode"), mode);
        ini.WriteBool(QString(), QStringLiteral("AllPages"), allPages);
        ini.WriteBool(QString(), QStringLiteral("Header"), header);
        ini.WriteBool(QString(), QStringLiteral("Footer"), footer);
        ini.WriteBool(QString(), QStringLiteral("CenterHorz"), centre);
        ini.WriteBool(QString(), QStringLiteral("CenterVert"), centre);
        ini.WriteFloat(QString(), QStringLiteral("Left"), left);
        ini.WriteFloat(QString(), QStringLiteral("Top"), top);
        ini.WriteInteger(QString(), QStringLiteral("Zoom"), zoom);
        TStringList lines;
        lines.Add(headerText);
        ini.WriteStrings(QStringLiteral("Header"), &lines);
        lines.Clear();
        lines.Add(footerText);
        ini.WriteStrings(QStringLiteral("Footer"), &lines);
    }
};

class PrintOutTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        TESSARO_REQUIRE_PROGRAM("pdfinfo");
        pdf = sandbox.FilePath(QStringLiteral("out.pdf"));
        UsePdfPrinter(pdf);
    }
    void TearDown() override { Printer()->SelectPdfPrinter(); }

    QString gif = testsupport::TestDataPath(QStringLiteral("viewer/three-frames.gif"));
    QString pdf;
};

QString SaveBmp(const testsupport::Sandbox& sandbox, const QString& name, uint32_t rgb)
{
    auto bitmap = SolidBitmap(48, 32, rgb);
    const QString path = sandbox.FilePath(name);
    bitmap->SaveToFile(path);
    return path;
}

} // namespace

TEST_F(PrintOutTest, EveryFrameOfAGifWithPageHeaderAndFileNameFooter)
{
    TStoredSettings settings;
    settings.allPages = true;
    settings.header = settings.footer = true;
    settings.headerText = QStringLiteral("Page &p of &P");
    settings.footerText = QStringLiteral("&fn");
    settings.Save();

    TPicture picture;
    picture.LoadFromFile(gif);
    auto frames = QueryGraphicInterface<IMultiFrameGraphic>(GraphicAsUnknown(picture.Graphic()));
    ASSERT_TRUE(frames);
    frames->SetFrameIndex(1);
    TGraphicPrintOut printOut(Key, QStringLiteral("three-frames.gif"), {gif, 0, 285}, picture.Graphic());
    EXPECT_EQ(printOut.GetPageCount(), 3);
    printOut.Print();

    EXPECT_EQ(PdfPageCount(pdf), 3);
    for (int page = 1; page <= 3; ++page) {
        const QString text = PdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 3").arg(page))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("three-frames.gif"))) << text.toStdString();
    }
    // The frame shown before printing is shown again.
    auto copyFrames = QueryGraphicInterface<IMultiFrameGraphic>(GraphicAsUnknown(printOut.Graphic()));
    EXPECT_EQ(copyFrames->GetFrameIndex(), 1);

    // All pages off: the frame shown, as page 1.
    settings.allPages = false;
    settings.Save();
    PrintGraphic(Key, picture.Graphic(), {gif, 0, 285});
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Page 1 of 3")));
}

TEST_F(PrintOutTest, FilesLeaveOutWhatCannotBeLoadedAndReportIt)
{
    TStoredSettings settings;
    settings.footer = true;
    settings.footerText = QStringLiteral("&fn");
    settings.Save();
    const QString red = SaveBmp(sandbox, QStringLiteral("red.bmp"), 0xFF0000);
    const QString green = SaveBmp(sandbox, QStringLiteral("green.bmp"), 0x00FF00);
    const QString broken = sandbox.WriteFile(QStringLiteral("broken.bmp"), QByteArray("BM not a bitmap"));

    TFilesPrintOut printOut(Key, QStringLiteral("files"), {red, green, broken});
    try {
        printOut.Print();
        FAIL() << "no error for the unreadable file";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(broken + QStringLiteral(": "))) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(red));
    }
    EXPECT_EQ(PdfPageCount(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 2).contains(QStringLiteral("green.bmp")));

    // Nothing loads: no job at all.
    QFile::remove(pdf);
    EXPECT_THROW(PrintFiles(Key, broken), Exception);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(PrintOutTest, ThumbnailSheetsCarryTheirOwnHeaders)
{
    TStoredSettings settings;
    settings.header = settings.footer = true;
    settings.headerText = QStringLiteral("Sheet &p of &P");
    settings.footerText = QStringLiteral("Thumbnails");
    settings.Save();

    TQvThumbList thumbs;
    PrintThumbnails(Key, &thumbs);
    EXPECT_EQ(PdfPageCount(pdf), 1);
    const QString empty = PdfText(pdf);
    EXPECT_TRUE(empty.contains(QStringLiteral("Sheet 1 of 1")));
    EXPECT_TRUE(empty.contains(QStringLiteral("Thumbnails")));

    // 1.5 in cells with 1 in margins and gaps: 12 to a Letter page.
    auto image = SolidBitmap(96, 64, 0x3366CC);
    for (int i = 0; i < 14; ++i) {
        TQvThumbItem* item = thumbs.Add();
        item->FileName = QStringLiteral("/pictures/photo-%1.jpg").arg(i);
        item->Width = item->Height = 144;
        item->SetImage(image.get());
    }
    // A name too long for two caption lines ends with an ellipsis.
    thumbs.Items(1)->FileName = QStringLiteral("/pictures/%1end.jpg").arg(QStringLiteral("word ").repeated(20));
    PrintThumbnails(Key, &thumbs);
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const QString first = PdfText(pdf, 1), second = PdfText(pdf, 2);
    EXPECT_TRUE(first.contains(QStringLiteral("Sheet 1 of 2")));
    EXPECT_TRUE(second.contains(QStringLiteral("Sheet 2 of 2")));
    EXPECT_TRUE(first.contains(QStringLiteral("photo-11.jpg")));
    EXPECT_TRUE(second.contains(QStringLiteral("photo-13.jpg")));
    EXPECT_FALSE(first.contains(QStringLiteral("photo-12.jpg")));
    EXPECT_TRUE(first.contains(QString(QChar(0x2026)))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("end.jpg")));
}

TEST_F(PrintOutTest, CustomPlacementLandsWhereTheSettingsSay)
{
    TESSARO_REQUIRE_PROGRAM("pdftoppm");
    TStoredSettings settings;
    settings.centre = false;
    settings.left = 1;
    settings.top = 2;
    settings.header = true;
    settings.headerText = QStringLiteral("Centred header");
    settings.Save();
    auto picture = SolidBitmap(192, 96, 0x0000FF); // 2 x 1 in at 96 pixels per inch
    PrintGraphic(Key, picture.get(), {QStringLiteral("/pictures/blue.png"), 0, 0});

    const QString prefix = sandbox.FilePath(QStringLiteral("page"));
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(850, 1100));
    // The blue box: its first and last blue pixels along the middle lines.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < page.width(); ++x)
        if (qBlue(page.pixel(x, 250)) > 200 && qRed(page.pixel(x, 250)) < 50)
            (left < 0 ? left : right) = x, right = x;
    for (int y = 0; y < page.height(); ++y)
        if (qBlue(page.pixel(200, y)) > 200 && qRed(page.pixel(200, y)) < 50)
            (top < 0 ? top : bottom) = y, bottom = y;
    EXPECT_NEAR(left, 100, 1);
    EXPECT_NEAR(top, 200, 1);
    EXPECT_NEAR(right - left + 1, 200, 2);
    EXPECT_NEAR(bottom - top + 1, 100, 2);

    // The header line: centred, its top 0.309 in below the paper's edge.
    const QString bbox = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                 "yMax=\"([0-9.]+)\">Centred</word>"));
    const QRegularExpressionMatch match = word.match(bbox);
    ASSERT_TRUE(match.hasMatch()) << bbox.toStdString();
    EXPECT_NEAR(match.captured(2).toDouble() / 72, 0.309, 0.04);
    const QRegularExpression last(QStringLiteral("xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">header</word>"));
    const double lineRight = last.match(bbox).captured(1).toDouble();
    EXPECT_NEAR((match.captured(1).toDouble() + lineRight) / 2 / 72, 4.25, 0.05);

    // The picture goes into the file at its own size.
    if (testsupport::HasProgram(QStringLiteral("pdfimages"))) {
        const QString list = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        EXPECT_TRUE(QRegularExpression(QStringLiteral("image\\s+192\\s+96\\s")).match(list).hasMatch())
            << list.toStdString();
    }
}

TEST_F(PrintOutTest, LandscapeSwapsThePaper)
{
    TStoredSettings().Save();
    auto picture = SolidBitmap(10, 10, 0x000000);
    Printer()->SetOrientation(poLandscape);
    PrintGraphic(Key, picture.get(), {});
    Printer()->SetOrientation(poPortrait);
    EXPECT_TRUE(RunTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("792 x 612 pts")));
}

TEST_F(PrintOutTest, AJobThatCannotBeginSendsNothingAndNamesThePrinter)
{
    TStoredSettings().Save();
    auto picture = SolidBitmap(10, 10, 0x000000);
    const QString cases[] = {QString(), sandbox.FilePath(QStringLiteral("no-such-folder/out.pdf"))};
    for (const QString& target : cases) {
        SCOPED_TRACE(target.toStdString());
        Printer()->SelectPdfPrinter(target);
        try {
            PrintGraphic(Key, picture.get(), {});
            FAIL() << "the job began";
        } catch (const EPrinter& e) {
            EXPECT_TRUE(e.Message().contains(TPrinter::PdfPrinterName())) << e.Message().toStdString();
        }
        EXPECT_FALSE(Printer()->Printing());
    }
    EXPECT_FALSE(QFileInfo::exists(cases[1]));
    // The printer is usable again at once; a file asked for when the job begins is used.
    Printer()->SelectPdfPrinter();
    Printer()->OnAskFileName = [this] { return pdf; };
    PrintGraphic(Key, picture.get(), {});
    Printer()->OnAskFileName = nullptr;
    EXPECT_EQ(PdfPageCount(pdf), 1);
}

TEST_F(PrintOutTest, APictureThatCannotBeRenderedIsAnError)
{
    TStoredSettings().Save();
    TPicture picture;
    picture.LoadFromFile(gif);
    QFile::remove(pdf);
    // A rendering the pixel cap refuses: an error, and no page is sent.
    TGraphicPrintOut printOut(Key, QStringLiteral("three-frames.gif"), {gif, 0, 0}, picture.Graphic());
    const int64_t cap = MaxImagePixels();
    SetMaxImagePixels(1000);
    try {
        printOut.Print();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The picture cannot be rendered for printing."));
    }
    SetMaxImagePixels(cap);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_FALSE(Printer()->Printing());
}

namespace {

// A picture file made from a photo-like scene, as a camera or an editor would save it.
QString SavePhoto(const testsupport::Sandbox& sandbox, const QString& name, int w, int h, bool grey = false)
{
    const QString path = sandbox.FilePath(name);
    if (grey) {
        QImage image = QImage::fromData(photolike::Jpeg(w, h, 7)).convertToFormat(QImage::Format_Grayscale8);
        image.save(path, "JPEG", 90);
    } else if (name.endsWith(QLatin1String(".png"))) {
        // Half transparent: those parts print on white.
        QImage image = QImage::fromData(photolike::Jpeg(w, h, 8)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x)
                image.setPixel(x, y, image.pixel(x, y) & 0x00FFFFFFu);
        image.save(path, "PNG");
    } else {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(photolike::Jpeg(w, h, 9));
    }
    return path;
}

QImage RenderPage(const testsupport::Sandbox& sandbox, const QString& pdf, const QString& name)
{
    const QString prefix = sandbox.FilePath(name);
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels that are not paper white.
QRect InkBox(const QImage& page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_F(PrintOutTest, PrintedFilesLookAsTheirPicturesRenderedTheFullWay)
{
    TESSARO_REQUIRE_PROGRAM("pdftoppm");
    TESSARO_REQUIRE_PROGRAM("pdfimages");
    // Fitted into a 1 x 3.5 in box: at the PDF printer's 1200 dpi the picture prints 1200 pixels
    // wide, so a 2600 pixel JPEG is decoded at half its size and a smaller one whole.
    TStoredSettings settings;
    settings.mode = 0;
    settings.Save();
    TQvRegistryIniFile(Key).WriteFloat(QString(), QStringLiteral("FMargins"), 3.75);
    const struct {
        QString name;
        int w, h;
        bool grey;
        QString embedded; // the size the picture goes into the file at
    } cases[] = {
        {QStringLiteral("large.jpg"), 2600, 1950, false, QStringLiteral("1300\\s+975")},
        {QStringLiteral("small.jpg"), 900, 600, false, QStringLiteral("900\\s+600")},
        {QStringLiteral("grey.jpg"), 2600, 1950, true, QStringLiteral("1300\\s+975")},
        {QStringLiteral("half-clear.png"), 400, 300, false, QStringLiteral("400\\s+300")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString file = SavePhoto(sandbox, c.name, c.w, c.h, c.grey);
        PrintFiles(Key, file);
        const QString list = RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        EXPECT_TRUE(QRegularExpression(QStringLiteral("image\\s+") + c.embedded + QStringLiteral("\\s")).match(list).hasMatch())
            << list.toStdString();
        const QImage page = RenderPage(sandbox, pdf, QStringLiteral("page"));

        // The same page the full way: the whole picture rendered on white, printed as a bitmap.
        TPicture picture;
        picture.LoadFromFile(file);
        std::unique_ptr<TBitmap> rendered = GraphicToPrintBitmap(picture.Graphic());
        ASSERT_TRUE(rendered);
        PrintGraphic(Key, rendered.get(), {file, 0, 0});
        const QImage reference = RenderPage(sandbox, pdf, QStringLiteral("reference"));

        ASSERT_EQ(page.size(), reference.size());
        const QRect ink = InkBox(reference);
        EXPECT_NEAR(ink.width(), 100, 2);
        EXPECT_TRUE(std::abs(InkBox(page).left() - ink.left()) <= 1 && std::abs(InkBox(page).top() - ink.top()) <= 1
                    && std::abs(InkBox(page).right() - ink.right()) <= 1
                    && std::abs(InkBox(page).bottom() - ink.bottom()) <= 1);
        EXPECT_LT(photolike::MeanLevelDifference(page, reference), 0.5);
        EXPECT_LT(photolike::MeanLevelDifference(page.copy(ink), reference.copy(ink)), 3.0);
    }
}

TEST_F(PrintOutTest, ManyFilesPrintInTheirOrder)
{
    TStoredSettings settings;
    settings.footer = true;
    settings.footerText = QStringLiteral("&fn of &P");
    settings.Save();
    QStringList files;
    for (int i = 0; i < 9; ++i)
        files << SaveBmp(sandbox, QStringLiteral("file-%1.bmp").arg(i), 0x102030u * uint32_t(i));
    files.insert(4, sandbox.WriteFile(QStringLiteral("broken.bmp"), QByteArray("BM not a bitmap")));
    TFilesPrintOut printOut(Key, QStringLiteral("files"), files);
    EXPECT_THROW(printOut.Print(), Exception);
    ASSERT_EQ(PdfPageCount(pdf), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(PdfText(pdf, i + 1).contains(QStringLiteral("file-%1.bmp of 10").arg(i))) << i;
}

TEST_F(PrintOutTest, APdfFileIsReplacedOnlyByAWholeDocument)
{
    // The size limit holds for a whole process: the failing print runs in a process of its own.
    if (testsupport::RunsInChild()) {
        const QString target = testsupport::ChildValue("TESSARO_TEST_PRINT_TARGET");
        TStoredSettings().Save();
        UsePdfPrinter(target);
        const QString photo = SavePhoto(sandbox, QStringLiteral("photo.jpg"), 800, 600);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        try {
            PrintFiles(Key, photo);
            ADD_FAILURE() << "printed past the size limit";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(target)) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(SysErrorMessage(EFBIG))) << qPrintable(e.Message());
        }
        return;
    }

    TStoredSettings().Save();
    const QString folder = sandbox.FilePath(QStringLiteral("prints"));
    const QString target = sandbox.WriteFile(QStringLiteral("prints/out.pdf"), QByteArray("old"));
    UsePdfPrinter(target);
    const QStringList only{QStringLiteral("out.pdf")};
    auto hidden = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden); };

    // A job that works replaces the file and leaves nothing beside it.
    auto small = SolidBitmap(20, 20, 0x808080);
    PrintGraphic(Key, small.get(), {});
    EXPECT_EQ(PdfPageCount(target), 1);
    EXPECT_EQ(hidden(), only);

    // The file system refuses the document past 64 KB (a full disk does the same): the error
    // names the file and the cause, and the last good file stays as it was.
    const QByteArray before = testsupport::ReadFileBytes(target);
    testsupport::ChildTest child({QStringLiteral("TESSARO_TEST_PRINT_TARGET=") + target});
    ASSERT_TRUE(child.WaitForFinished()) << qPrintable(child.Output());
    EXPECT_TRUE(child.Passed()) << qPrintable(child.Output());
    EXPECT_EQ(testsupport::ReadFileBytes(target), before);
    EXPECT_EQ(hidden(), only);
}

// A PDF file its owner made read-only is refused before the job begins, as a write in place would
// be, though its folder would let a new file take its place. The print runs in a process that has
// given up the super-user's way past file permissions.
TEST_F(PrintOutTest, AReadOnlyPdfFileIsNotReplaced)
{
    TESSARO_RUN_WITHOUT_PERMISSION_OVERRIDE();
    TStoredSettings().Save();
    const QString folder = sandbox.FilePath(QStringLiteral("prints"));
    const QString target = sandbox.WriteFile(QStringLiteral("prints/out.pdf"), QByteArray("old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    UsePdfPrinter(target);
    auto small = SolidBitmap(20, 20, 0x808080);
    try {
        PrintGraphic(Key, small.get(), {});
        ADD_FAILURE() << "the job began";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Printing on \"PDF file\" could not begin: \"%1\" cannot be written. Permission denied")
                .arg(target));
    }
    EXPECT_FALSE(Printer()->Printing());
    EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("old"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.pdf")});
}

// A print-out replaces its file with the earlier file's permissions, as a saved show does: a PDF
// its owner kept private stays private. A new file gets 0666 less the umask.
TEST_F(PrintOutTest, APrintOutKeepsThePermissionsOfTheFileItReplaces)
{
    TStoredSettings().Save();
    auto small = SolidBitmap(20, 20, 0x808080);
    const mode_t umask = ::umask(022);
    const auto restoreUmask = qScopeGuard([umask] { ::umask(umask); });
    const struct {
        const char* what;
        int earlier; // -1: no earlier file
        mode_t printed;
    } cases[] = {
        { "private", 0600, 0600 },
        { "group-readable", 0640, 0640 },
        // Wider than the umask allows a new file: still kept.
        { "writable by all", 0666, 0666 },
        { "new", -1, 0644 },
    };
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        const testsupport::UseTempFileMode useMode(mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << mode.name << ", " << c.what);
            const QString relative = QStringLiteral("%1/%2.pdf").arg(mode.name, c.what);
            const QString target = sandbox.FilePath(relative);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
            if (c.earlier >= 0) {
                sandbox.WriteFile(relative, "earlier");
                ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.earlier)), 0);
            }
            UsePdfPrinter(target);
            PrintGraphic(Key, small.get(), {});
            EXPECT_EQ(PdfPageCount(target), 1);
            struct stat info { };
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.printed);
        }
    }
}

// A print-out to a symbolic link writes the file the link names, as a saved show does: the link
// stays a link and leads to the new PDF, whether that file stands beside the link or in another
// folder, and whether it is there yet or not. Nothing is left beside it.
TEST_F(PrintOutTest, APrintOutThroughALinkWritesTheFileTheLinkNames)
{
    TStoredSettings().Save();
    auto small = SolidBitmap(20, 20, 0x808080);
    const QString link = sandbox.FilePath(QStringLiteral("prints/link.pdf"));
    const struct {
        const char* what;
        QString named; // as the link holds it
        QString file;
        bool there;
    } cases[] = {
        { "beside the link", QStringLiteral("real.pdf"), sandbox.FilePath(QStringLiteral("prints/real.pdf")), true },
        { "in another folder", sandbox.FilePath(QStringLiteral("docs/real.pdf")),
            sandbox.FilePath(QStringLiteral("docs/real.pdf")), true },
        { "not there yet", QStringLiteral("new.pdf"), sandbox.FilePath(QStringLiteral("prints/new.pdf")), false },
    };
    ASSERT_TRUE(QDir().mkpath(sandbox.FilePath(QStringLiteral("prints"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.there)
            sandbox.WriteFile(QDir(sandbox.Path()).relativeFilePath(c.file), "earlier");
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName(c.named).constData(), QFile::encodeName(link).constData()), 0);
        UsePdfPrinter(link);
        PrintGraphic(Key, small.get(), {});
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), c.file);
        EXPECT_EQ(PdfPageCount(c.file), 1);
        EXPECT_EQ(QDir(QFileInfo(c.file).absolutePath())
                      .entryList({ QStringLiteral(".*") }, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }
}

// A print-out killed while it writes its file leaves the earlier file and nothing visible beside
// it; what it left hidden goes with the next print-out to the same file.
TEST_F(PrintOutTest, APrintOutKilledPartWayLeavesNothingVisible)
{
    constexpr qint64 kWrittenBytes = 64 * 1024;
    if (testsupport::RunsInChild()) {
        AllowUnnamedTempFiles = testsupport::ChildValue("TESSARO_UNNAMED") == u"1";
        TStoredSettings().Save();
        UsePdfPrinter(testsupport::ChildValue("TESSARO_PDF"));
        const QString photo = SavePhoto(sandbox, QStringLiteral("photo.jpg"), 800, 600);
        testsupport::StopOnWritingPast(kWrittenBytes);
        PrintFiles(Key, photo);
        ADD_FAILURE() << "the print-out was not stopped";
        return;
    }
    TStoredSettings().Save();
    auto small = SolidBitmap(20, 20, 0x808080);
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        SCOPED_TRACE(mode.name);
        const testsupport::UseTempFileMode useMode(mode);
        const QString folder = sandbox.FilePath(QString::fromLatin1(mode.name));
        const QString target
            = sandbox.WriteFile(QString::fromLatin1(mode.name) + QStringLiteral("/out.pdf"), "earlier");
        auto entries = [&](QDir::Filters hidden) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | hidden, QDir::Name);
        };
        {
            testsupport::ChildTest printer({ QStringLiteral("TESSARO_PDF=") + target,
                QStringLiteral("TESSARO_UNNAMED=") + QString::number(int(mode.unnamed)) });
            testsupport::WaitFor([&] { return printer.Stopped() || printer.Pid() == 0; }, std::chrono::seconds(60));
            ASSERT_TRUE(printer.Stopped() && printer.HoldsFileIn(folder, kWrittenBytes))
                << qPrintable(printer.Output());
            printer.Kill();
        }
        EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("earlier"));
        EXPECT_EQ(entries({}), QStringList { QStringLiteral("out.pdf") });
        EXPECT_EQ(entries(QDir::Hidden).size(), mode.unnamed ? 1 : 2) << qPrintable(entries(QDir::Hidden).join(u' '));

        UsePdfPrinter(target);
        PrintGraphic(Key, small.get(), {});
        EXPECT_EQ(PdfPageCount(target), 1);
        EXPECT_EQ(entries(QDir::Hidden), QStringList { QStringLiteral("out.pdf") });
    }
}

// A file name of 255 bytes (the most a folder takes) in characters of three bytes each: the
// temporary name made from it still fits, cut between two characters.
TEST_F(PrintOutTest, TheLongestFileNamePrints)
{
    TStoredSettings().Save();
    const QString name = QStringLiteral("ab") + QString(83, QChar(0x8A66)) + QStringLiteral(".pdf");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    auto small = SolidBitmap(20, 20, 0x808080);
    for (const testsupport::TempFileMode& mode : testsupport::kTempFileModes) {
        SCOPED_TRACE(mode.name);
        const testsupport::UseTempFileMode useMode(mode);
        const QString folder = sandbox.FilePath(QString::fromLatin1(mode.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        UsePdfPrinter(folder + u'/' + name);
        PrintGraphic(Key, small.get(), {});
        EXPECT_EQ(PdfPageCount(folder + u'/' + name), 1);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { name });
    }
}
