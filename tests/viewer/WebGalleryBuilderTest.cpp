#include "viewer/webgallery/WebGalleryBuilder.h"

#include "foundation/storage/QvDiskStorage.h"
#include "platform/html/HtmlDocument.h"
#include "platform/vcl/Graphics.h"
#include "tests/viewer/HeadlessChromium.h"
#include "tests/viewer/OutputTestKit.h"
#include "viewer/output/Deploy.h"
#include "viewer/output/UniDeployers.h"
#include "viewer/webgallery/WebGalleryMedia.h"
#include "tests/support/PhotoLike.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>


#include <sys/inotify.h>
#include <unistd.h>

namespace {

using outputtest::MakePicture;

QString ShippedStyles() { return testsupport::TestDataPath(QStringLiteral("../../resources/WebGallery")); }

// xmllint's answer to an XPath question about one page.
QString XPath(const QString& file, const QString& expression)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--xpath"), expression, file});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(WebGalleryNames, PageNamesColoursAndLinks)
{
    EXPECT_EQ(AddPageSuffix("index.htm", 0), "index.htm");
    EXPECT_EQ(AddPageSuffix("index.htm", 1), "index2.htm");
    EXPECT_EQ(AddPageSuffix("thumbnails.htm", 9), "thumbnails10.htm");
    EXPECT_EQ(SlidePageName("/p/a.b/photo.JPG", 3), "photo.htm");
    EXPECT_EQ(SlidePageName("", 3), "Slide03.htm");
    // A "\" is part of a Linux file's name: it is kept, as "_".
    EXPECT_EQ(SlidePageName("/p/trip\\day 1.jpg", 1), "trip_day 1.htm");
    EXPECT_EQ(SlidePageName("", 123), "Slide123.htm");

    const std::pair<TColor, const char*> colours[] = {
        {0xC0C0C0, "Silver"}, {0xC0C0C1, "#C1C0C0"}, {0x000000, "Black"}, {0xFF0000, "Blue"},
        {0x0000FF, "Red"}, {0x123456, "#563412"}, {clNone, ""},
    };
    for (const auto& [colour, html] : colours)
        EXPECT_EQ(ColorToHtml(colour), html) << std::hex << colour;

    EXPECT_EQ(HtmlLink({"..", "Images", "a b#%?&'ü.jpg"}), "../Images/a%20b%23%25%3F%26%27%C3%BC.jpg");
    EXPECT_EQ(HtmlLink({"Slides", "a[1].htm"}), "Slides/a%5B1%5D.htm");
    EXPECT_EQ(RemoveSpaces(" A : Visited "), "A:Visited");
}

class WebGalleryBuilderTest : public testsupport::SandboxTest {
protected:
    void SetUp() override
    {
        InitializeHtmlParser();
        settings.SetStyle("Classic");
        settings.SetSiteTitle("Site <&>");
        settings.ImageConvertSettings()->SetConvertImages(false);
        TConvertSettings* thumbs = settings.ThumbnailConvertSettings();
        thumbs->SetConvertImages(true);
        thumbs->SetResizeImages(true);
        thumbs->SetImageWidth(50);
        thumbs->SetImageHeight(40);
    }

    void AddSlides(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString name = sandbox.FilePath(QStringLiteral("in/pic%1.png").arg(i + 1, 2, 10, QLatin1Char('0')));
            show.AddFile(MakePicture(name, 16, 12, qRgb(10 * i, 0, 0)))->SetCaption(QStringLiteral("Caption %1").arg(i + 1));
        }
    }

    void Build(ITerminable* task = nullptr, const QString& folder = QStringLiteral("out"))
    {
        out = sandbox.FilePath(folder);
        QDir().mkpath(out);
        ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
        TNamingSettings naming;
        BuildWebGallery(storage.Get(), &show, &settings, task, nullptr, &naming, ShippedStyles());
    }

    QString Page(const QString& name) const { return out + u'/' + name; }

    TSlideShow show;
    TWebGallerySettings settings;
    QString out;
};

// The deployer builds into the output folder it creates, with the styles of its source folder; a
// style that is not there fails and leaves no folder behind.
TEST_F(WebGalleryBuilderTest, DeployerBuildsIntoItsOutputFolder)
{
    AddSlides(2);
    const QString resources = QFileInfo(ShippedStyles()).absolutePath();
    TNamingSettings naming;
    const QString built = sandbox.FilePath("site/gallery");
    ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(resources, built, &show, &settings, &naming))->Execute();
    EXPECT_TRUE(QFile::exists(built + QStringLiteral("/index.htm")));

    settings.SetStyle("NoSuchStyle");
    const QString failed = sandbox.FilePath("other/gallery");
    EXPECT_ANY_THROW(
        ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(resources, failed, &show, &settings, &naming))->Execute());
    EXPECT_FALSE(QFileInfo::exists(sandbox.FilePath("other")));
}

TEST_F(WebGalleryBuilderTest, FourteenSlidesInThreeColumnsAndTwoRows)
{
    TESSARO_REQUIRE_PROGRAM("xmllint");
    AddSlides(14);
    settings.SetThumbnailColumnCount(3);
    settings.SetThumbnailRowCount(2);
    settings.ElementColors()->SetUseCustomColors(true);
    settings.ElementColors()->SetBackground(0xC0C0C0);
    settings.ElementColors()->SetText(0xC0C0C1);
    Build();

    for (const char* page : {"index.htm", "index2.htm", "index3.htm"})
        ASSERT_TRUE(QFile::exists(Page(page))) << page;
    EXPECT_FALSE(QFile::exists(Page("index4.htm")));
    EXPECT_EQ(XPath(Page("index.htm"), "count(//table[@id='ThumbnailTable']//td)"), "6");
    EXPECT_EQ(XPath(Page("index3.htm"), "count(//table[@id='ThumbnailTable']/tr)"), "1");
    EXPECT_EQ(XPath(Page("index3.htm"), "count(//table[@id='ThumbnailTable']//td)"), "2");
    EXPECT_EQ(XPath(Page("index3.htm"), "string(//*[@id='ThumbnailCaption_14'])"), "Caption 14");
    EXPECT_EQ(XPath(Page("index3.htm"), "string(//a[@id='ThumbnailImageAnchor_13']/@href)"), "Slides/pic13.htm");
    EXPECT_EQ(XPath(Page("index3.htm"), "string(//img[@id='ThumbnailImage_13']/@src)"), "Thumbs/pic13.jpg");
    EXPECT_EQ(XPath(Page("index3.htm"), "string(//*[@id='ThumbnailImageCell_13']/@style)"), "width: 50px; height: 40px;");
    EXPECT_EQ(XPath(Page("index2.htm"), "string(//*[@id='ThumbnailPageNumber'])"), "2");
    EXPECT_EQ(XPath(Page("index2.htm"), "string(//*[@id='ThumbnailPageCount'])"), "3");

    // The end links are hidden; the inner ones lead on.
    EXPECT_EQ(XPath(Page("index.htm"), "string(//a[@id='ThumbnailPrevPageAnchor']/@style)"), "display: none;");
    EXPECT_EQ(XPath(Page("index.htm"), "string(//a[@id='ThumbnailNextPageAnchor']/@href)"), "index2.htm");
    EXPECT_EQ(XPath(Page("index3.htm"), "string(//a[@id='ThumbnailNextPageAnchor']/@style)"), "display: none;");
    EXPECT_EQ(XPath(Page("Slides/pic01.htm"), "string(//a[@id='SlidePrevPageAnchor']/@style)"), "display: none;");
    EXPECT_EQ(XPath(Page("Slides/pic14.htm"), "string(//a[@id='SlideNextPageAnchor']/@style)"), "display: none;");

    const QString slide7 = Page("Slides/pic07.htm");
    EXPECT_EQ(XPath(slide7, "string(//a[@id='SlideThumbnailsAnchor']/@href)"), "../index2.htm");
    EXPECT_EQ(XPath(slide7, "string(//a[@id='SlidePrevPageAnchor']/@href)"), "pic06.htm");
    EXPECT_EQ(XPath(slide7, "string(//a[@id='SlideNextPageAnchor']/@href)"), "pic08.htm");
    EXPECT_EQ(XPath(slide7, "string(//img[@id='SlideImage']/@src)"), "../Images/pic07.png");
    EXPECT_EQ(XPath(slide7, "string(//*[@id='SlidePageNumber'])"), "7");
    EXPECT_EQ(XPath(slide7, "string(//title)"), "Site <&>");
    const QString css = XPath(slide7, "string(//style)");
    EXPECT_TRUE(css.contains("background-color: Silver;")) << css.toStdString();
    EXPECT_TRUE(css.contains("color: #C1C0C0;")) << css.toStdString();
    EXPECT_TRUE(QFile::exists(Page("Style/Gallery.css")));
}

TEST_F(WebGalleryBuilderTest, FramesZeroColumnsAndNoColourRules)
{
    TESSARO_REQUIRE_PROGRAM("xmllint");
    AddSlides(7);
    settings.SetStyle("Frames");
    settings.SetUseFrames(true);
    settings.SetThumbnailColumnCount(0);
    settings.SetThumbnailRowCount(2);
    Build();

    EXPECT_TRUE(QFile::exists(Page("thumbnails.htm")));
    EXPECT_FALSE(QFile::exists(Page("thumbnails2.htm"))) << "one row holds every thumbnail";
    EXPECT_EQ(XPath(Page("thumbnails.htm"), "count(//table[@id='ThumbnailTable']/tr)"), "1");
    EXPECT_EQ(XPath(Page("thumbnails.htm"), "count(//td)"), "7");
    EXPECT_EQ(XPath(Page("thumbnails.htm"), "string(//a[@id='ThumbnailImageAnchor_1']/@target)"), "SlideFrame");
    EXPECT_EQ(XPath(Page("index.htm"), "string(//iframe[@id='ThumbnailFrame']/@src)"), "thumbnails.htm");
    EXPECT_EQ(XPath(Page("index.htm"), "string(//iframe[@id='SlideFrame']/@src)"), "Slides/pic01.htm");
    EXPECT_EQ(XPath(Page("Slides/pic03.htm"), "string(//a[@id='SlideThumbnailsAnchor']/@href)"), "../thumbnails.htm");
    // Without custom colours the style sheet stays the template's.
    EXPECT_EQ(XPath(Page("thumbnails.htm"), "normalize-space(//style)"), ".Placeholder { }");
}

TEST_F(WebGalleryBuilderTest, NoSlides)
{
    TESSARO_REQUIRE_PROGRAM("xmllint");
    Build();
    EXPECT_FALSE(QFile::exists(Page("index.htm")));
    EXPECT_TRUE(QDir(Page("Slides")).isEmpty());

    settings.SetStyle("Frames");
    settings.SetUseFrames(true);
    Build();
    EXPECT_FALSE(QFile::exists(Page("thumbnails.htm")));
    EXPECT_EQ(XPath(Page("index.htm"), "string(//iframe[@id='SlideFrame']/@src)"), "Style/Blank.htm");
}

TEST_F(WebGalleryBuilderTest, SharedNamesGetPagesOfTheirOwn)
{
    TESSARO_REQUIRE_PROGRAM("xmllint");
    show.AddFile(MakePicture(sandbox.FilePath("in/a.bmp"), 8, 8, qRgb(1, 2, 3)));
    show.AddFile(MakePicture(sandbox.FilePath("in/a.png"), 8, 8, qRgb(1, 2, 3)));
    show.AddFile(sandbox.FilePath("in/a.png"));
    show.Add()->SetCaption("no picture\r\nsecond line");
    show.AddFile(MakePicture(sandbox.FilePath("in/Slide03.jpg"), 8, 8, qRgb(1, 2, 3)));
    show.AddFile(MakePicture(sandbox.FilePath("in/trip\\b.png"), 8, 8, qRgb(1, 2, 3)));
    Build();
    EXPECT_TRUE(QFile::exists(Page("Images/trip_b.png")));

    const QStringList pages = QDir(Page("Slides")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(pages, QStringList({"Slide03.htm", "Slide03[1].htm", "a.htm", "a[1].htm", "a[2].htm", "trip_b.htm"}));
    EXPECT_EQ(XPath(Page("Slides/a[1].htm"), "string(//img[@id='SlideImage']/@src)"), "../Images/a.png");
    EXPECT_EQ(XPath(Page("Slides/a[2].htm"), "string(//img[@id='SlideImage']/@src)"), "../Images/a.png");
    EXPECT_EQ(XPath(Page("Slides/Slide03.htm"), "string(//img[@id='SlideImage']/@src)"), "../Images/Slide03.jpg");
    // The slide without picture keeps the template's hidden source and shows its line break.
    const QString blank = Page("Slides/Slide03[1].htm");
    EXPECT_EQ(XPath(blank, "string(//img[@id='SlideImage']/@src)"), "../Style/Blank.png");
    EXPECT_EQ(XPath(blank, "string(//img[@id='SlideImage']/@style)"), "display: none;");
    EXPECT_EQ(XPath(blank, "count(//p[@id='SlideCaption']/br)"), "1");
    EXPECT_EQ(XPath(Page("index.htm"), "string(//a[@id='ThumbnailCaptionAnchor_2'])"), "a[1].jpg");
    EXPECT_EQ(XPath(Page("index.htm"), "string(//img[@id='ThumbnailImage_4']/@style)"), "display: none;");
}

TEST_F(WebGalleryBuilderTest, UnlistedStyleAndStopBetweenPages)
{
    AddSlides(3);
    settings.SetStyle("../WebGallery/Classic");
    EXPECT_THROW(Build(), Exception);
    settings.SetStyle("");
    EXPECT_THROW(Build(), Exception);

    settings.SetStyle("Classic");
    outputtest::TTestTask task;
    // The stop comes once the first page is written, before the second.
    task.StopWhen([&] { return QFile::exists(Page("Slides/pic01.htm")); });
    EXPECT_THROW(Build(&task), EQvTerminateException);
    EXPECT_EQ(QDir(Page("Slides")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(Page("index.htm")));
}

// ---- Pictures and thumbnails ------------------------------------------------------------------

// A photo-like JPEG file of the given size.
QString MakePhoto(const QString& path, int width, int height, uint32_t seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = photolike::Jpeg(width, height, seed);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Every file below a folder with its bytes, by relative name.
std::map<QString, QByteArray> FileBytesBelow(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = testsupport::ReadFileBytes(path);
    }
    return files;
}

// How far two pictures of one size differ, channel by channel: the most and the mean.
struct TDifference {
    int largest = 0;
    double mean = 0;
};

TDifference DifferenceOf(const QImage& a, const QImage& b)
{
    TDifference difference;
    int64_t sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                     std::abs(qBlue(p) - qBlue(q))}) {
                difference.largest = std::max(difference.largest, d);
                sum += d;
            }
        }
    difference.mean = double(sum) / std::max<int64_t>(1, int64_t(a.width()) * a.height() * 3);
    return difference;
}

class WebGalleryMediaTest : public WebGalleryBuilderTest {
protected:
    void SetUp() override
    {
        WebGalleryBuilderTest::SetUp();
        // The dialog's sizes: "Large" pictures and "Medium" thumbnails, both anti-aliased.
        for (TConvertSettings* convert : {settings.ImageConvertSettings(), settings.ThumbnailConvertSettings()}) {
            convert->SetConvertImages(true);
            convert->SetResizeImages(true);
            convert->SetUseAntiAliasing(true);
        }
        settings.ImageConvertSettings()->SetImageWidth(800);
        settings.ImageConvertSettings()->SetImageHeight(600);
        settings.ThumbnailConvertSettings()->SetImageWidth(75);
        settings.ThumbnailConvertSettings()->SetImageHeight(75);
    }
    void TearDown() override { WebGalleryConversionThreads = 0; }
};

// Decoding each picture once, on any number of threads, gives the pictures that converting them
// one after another gives, byte for byte, and thumbnails within a small difference of theirs (they
// are now made from a decode reduced for the larger picture).
TEST_F(WebGalleryMediaTest, SameFilesAsOneAfterAnotherOnAnyNumberOfThreads)
{
    const QStringList sources = {MakePhoto(sandbox.FilePath("in/wide.jpg"), 2400, 1800, 1),
        MakePhoto(sandbox.FilePath("in/portrait.jpg"), 1200, 1700, 2),
        MakePhoto(sandbox.FilePath("in/small.jpg"), 320, 240, 3),
        MakePicture(sandbox.FilePath("in/flat.png"), 1000, 500, qRgb(30, 140, 200))};
    for (const QString& source : sources)
        show.AddFile(source);
    show.AddFile(sources[0]);

    WebGalleryConversionThreads = 1;
    Build(nullptr, "one");
    const std::map<QString, QByteArray> one = FileBytesBelow(out);
    WebGalleryConversionThreads = 8;
    Build(nullptr, "eight");
    EXPECT_TRUE(FileBytesBelow(out) == one) << "the files depend on the number of threads";

    // The same pictures converted one by one, each decoded for its own size.
    const QString reference = sandbox.FilePath("reference");
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(reference));
    for (const QString& source : sources) {
        const QString name = QFileInfo(source).completeBaseName() + ".jpg";
        SCOPED_TRACE(name.toStdString());
        ConvertPictureToStorage(storage.Get(), source, "image " + name, settings.ImageConvertSettings());
        ConvertPictureToStorage(storage.Get(), source, "thumb " + name, settings.ThumbnailConvertSettings());
        EXPECT_TRUE(one.at("Images/" + name) == testsupport::ReadFileBytes(reference + "/image " + name));
        const QImage thumb = QImage::fromData(one.at("Thumbs/" + name)).convertToFormat(QImage::Format_RGB32);
        const QImage expected = QImage(reference + "/thumb " + name).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(thumb.size(), expected.size());
        // The grain of a photo moves some pixels by up to an eighth; on the whole they agree closely
        // (measured: at most 22 levels, 2.4 on average).
        const TDifference difference = DifferenceOf(thumb, expected);
        EXPECT_LE(difference.largest, 32);
        EXPECT_LE(difference.mean, 3.0);
    }
    EXPECT_EQ(QDir(out + "/Images").entryList(QDir::Files).size(), 4) << "a repeated slide shares its files";
}

// A stop request ends a build whose threads are busy converting without converting the pictures
// still to come: the kernel reports each picture file the build opens.
TEST_F(WebGalleryMediaTest, StopEndsAParallelBuildWithoutConvertingTheRest)
{
    const QString photo = MakePhoto(sandbox.FilePath("in/photo.jpg"), 1200, 800, 4);
    constexpr int kThreads = 8;
    constexpr int kSlides = 8 * kThreads;
    WebGalleryConversionThreads = kThreads;
    for (int i = 0; i < kSlides; ++i) {
        const QString name = sandbox.FilePath(QStringLiteral("in/copy%1.jpg").arg(i));
        ASSERT_EQ(::link(QFile::encodeName(photo).constData(), QFile::encodeName(name).constData()), 0);
        show.AddFile(name);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(sandbox.FilePath("in")).constData(), IN_OPEN), 0);
    outputtest::TTestTask task;
    const auto stopAtStart = [&](TObject*, int stage, uint8_t, const QString&) {
        if (stage == 0)
            task.Terminate();
    };
    out = sandbox.FilePath("out");
    ComPtr<IStorage> storage = ComPtr<IStorage>::Adopt(new TDiskStorage(out));
    TNamingSettings naming;
    EXPECT_THROW(BuildWebGallery(storage.Get(), &show, &settings, &task, stopAtStart, &naming, ShippedStyles()),
        EQvTerminateException);

    QSet<QByteArray> opened;
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0)
                opened.insert(QByteArray(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    // Each thread may finish the picture in hand, and on a busy machine take one more before the
    // stop reaches it; going on would open every one.
    EXPECT_LE(opened.size(), 2 * kThreads);
    EXPECT_EQ(QDir(out + "/Thumbs").entryList(QDir::Files).size(), 0);
}

// Pictures and thumbnails are turned as the slide turns them: a quarter turn to the right takes
// the left edge to the top, one to the left takes it to the bottom, a half turn to the right.
TEST_F(WebGalleryMediaTest, PicturesAndThumbnailsTurnLikeTheirSlide)
{
    // 40 x 20: a red left half, a blue right half.
    const QString file = sandbox.FilePath("in/wide.png");
    QDir().mkpath(sandbox.FilePath("in"));
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            source.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(source.save(file));
    settings.ThumbnailConvertSettings()->SetImageWidth(10);
    settings.ThumbnailConvertSettings()->SetImageHeight(10);

    struct Case {
        TSlideRotation rotation;
        const char* name;
        QSize picture, thumb;
        QPointF red;  // a point of the red half, as a share of the width and height
    };
    const Case cases[] = {
        {srNone, "wide.jpg", {40, 20}, {10, 5}, {0.25, 0.5}},
        {sr90Right, "wide[1].jpg", {20, 40}, {5, 10}, {0.5, 0.25}},
        {sr90Left, "wide[2].jpg", {20, 40}, {5, 10}, {0.5, 0.75}},
        {sr180, "wide[3].jpg", {40, 20}, {10, 5}, {0.75, 0.5}},
    };
    for (const Case& c : cases)
        show.AddFile(file)->SetRotation(c.rotation);
    Build();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [folder, size] : {std::pair{"Images/", c.picture}, std::pair{"Thumbs/", c.thumb}}) {
            SCOPED_TRACE(folder);
            const QImage image(Page(QString(folder) + c.name));
            ASSERT_EQ(image.size(), size);
            const QRgb red = image.pixel(int(c.red.x() * size.width()), int(c.red.y() * size.height()));
            const QRgb blue = image.pixel(int((1 - c.red.x()) * size.width()), int((1 - c.red.y()) * size.height()));
            EXPECT_GT(qRed(red), 200);
            EXPECT_LT(qBlue(red), 60);
            EXPECT_GT(qBlue(blue), 200);
            EXPECT_LT(qRed(blue), 60);
        }
    }
}

// A gallery rebuilt into the folder of an earlier one replaces it only when complete: a build
// that fails on a picture or is stopped leaves the earlier gallery's files as they were and no
// file of its own.
TEST_F(WebGalleryMediaTest, FailedOrStoppedRebuildLeavesTheEarlierGallery)
{
    const QString resources = QFileInfo(ShippedStyles()).absolutePath();
    const QString gallery = sandbox.FilePath("site/gallery");
    TNamingSettings naming;
    for (int i = 0; i < 6; ++i)
        show.AddFile(MakePicture(sandbox.FilePath(QStringLiteral("in/pic%1.png").arg(i)), 64, 48, qRgb(200, 40 * i, 0)));
    ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(resources, gallery, &show, &settings, &naming))->Execute();
    const std::map<QString, QByteArray> earlier = FileBytesBelow(gallery);
    ASSERT_TRUE(earlier.count("Images/pic0.jpg"));

    // The same names with other pictures; the fifth cannot be read.
    for (int i = 0; i < 6; ++i)
        MakePicture(sandbox.FilePath(QStringLiteral("in/pic%1.png").arg(i)), 48, 64, qRgb(0, 40 * i, 200));
    QFile broken(sandbox.FilePath("in/pic4.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("\x89PNG\r\n\x1a\n truncated");
    broken.close();

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "failed");
        WebGalleryConversionThreads = 1;
        if (stop)
            show.Items(4)->SetFileName(sandbox.FilePath("in/pic3.png"));
        ComPtr<IExecutableCode> deployer
            = ComPtr<IExecutableCode>::Adopt(new TWebGalleryDeployer(resources, gallery, &show, &settings, &naming));
        int reports = 0;
        deployer->SetOnProgress([&](TObject*, int, uint8_t, const QString&) {
            if (stop && ++reports == 3)
                deployer->Terminate();
        });
        EXPECT_ANY_THROW(deployer->Execute());
        EXPECT_TRUE(FileBytesBelow(gallery) == earlier);
        EXPECT_EQ(QDir(sandbox.FilePath("site")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"gallery"});
    }
}

} // namespace

namespace {

// linkchecker drops root to nobody by its user id alone, so that the group's bits apply to it
// (root's group) where the folder belongs to root: both must let it in.
void LetOthersRead(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool isDir = QFileInfo(path).isDir();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadGroup | QFile::ReadOther
                | (isDir ? QFile::ExeGroup | QFile::ExeOther : QFile::Permissions()));
    }
    // Above it only traversal is added, and only to our own folders that lack it.
    const QFile::Permissions traverse = QFile::ExeGroup | QFile::ExeOther;
    for (QDir dir(folder); !dir.isRoot(); dir.cdUp()) {
        const QFileInfo info(dir.absolutePath());
        if (info.ownerId() == getuid() && (info.permissions() & traverse) != traverse)
            QFile::setPermissions(info.absoluteFilePath(), info.permissions() | traverse);
    }
}

class WebGalleryEndToEndTest : public WebGalleryBuilderTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Pictures with names that links must survive.
    void AddHardSlides()
    {
        const QString caption = QStringLiteral("<b>bold</b> & \"quoted\" 'x' </td><!--\r\nsecond line");
        const QStringList names = {
            "holiday photo #1.jpg", "100% sure?.png", "Tom & Jerry's.bmp", "Zoë über Straße 日本.jpg",
            "a_picture_name_of_forty_characters__.jpg", "a.bmp", "a.png",
        };
        ASSERT_EQ(names[4].size(), 40);
        for (int i = 0; i < int(names.size()); ++i)
            show.AddFile(MakePicture(sandbox.FilePath("in/" + names[i]), 40 + i, 30, qRgb(40 * i, 90, 200)))
                ->SetCaption(caption);
        show.AddFile(sandbox.FilePath("in/" + names[0]))->SetCaption("again");
        show.Add()->SetCaption(caption);
    }

    // The hard slides in the style of the test's parameter, two by two, in custom colours.
    void BuildHardGallery()
    {
        AddHardSlides();
        settings.SetStyle(GetParam());
        settings.SetUseFrames(QString(GetParam()) == "Frames");
        settings.SetThumbnailColumnCount(2);
        settings.SetThumbnailRowCount(2);
        settings.ElementColors()->SetUseCustomColors(true);
        Build();
    }
};

TEST_P(WebGalleryEndToEndTest, LinkCheckerFindsEveryPageAndNoBrokenLink)
{
    TESSARO_REQUIRE_PROGRAM("linkchecker");
    BuildHardGallery();
    LetOthersRead(sandbox.Path());

    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start("linkchecker", {"--no-status", "--verbose", "-o", "csv", "--check-extern",
                                      QUrl::fromLocalFile(Page("index.htm")).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(checker.waitForFinished(120000));
    const QString report = QString::fromUtf8(checker.readAll());
    EXPECT_EQ(checker.exitCode(), 0) << report.toStdString();

    const QStringList pages = QDir(Page("Slides")).entryList(QDir::Files);
    EXPECT_EQ(pages.size(), 9);
    for (const QString& page : pages)
        EXPECT_TRUE(report.contains(HtmlLink({"Slides", page}))) << page.toStdString();
    for (int page = 1; page < 3; ++page) {
        const QString name = AddPageSuffix(settings.UseFrames() ? "thumbnails.htm" : "index.htm", page);
        EXPECT_TRUE(report.contains(name)) << name.toStdString();
    }
}

// The Nu Html Checker on every page: no error but the missing document type line, which the pages
// never carry. Debian packages no build of it: TESSARO_VNU_JAR names the vnu.jar of npm's vnu-jar
// (npm install --ignore-scripts vnu-jar; it lies in node_modules/vnu-jar/build/dist/).
TEST_P(WebGalleryEndToEndTest, EveryPagePassesTheNuHtmlChecker)
{
    const QString jar = qEnvironmentVariable("TESSARO_VNU_JAR");
    if (jar.isEmpty() || !QFile::exists(jar))
        GTEST_SKIP() << "needs TESSARO_VNU_JAR naming vnu.jar";
    TESSARO_REQUIRE_PROGRAM("java");
    BuildHardGallery();

    QStringList pages = {"-jar", jar, "--errors-only", "--format", "gnu"};
    QDirIterator it(out, {"*.htm"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    QProcess checker;
    checker.start("java", pages);
    ASSERT_TRUE(checker.waitForFinished(180000));
    const QStringList lines = QString::fromUtf8(checker.readAllStandardError() + checker.readAllStandardOutput())
                                  .split(u'\n', Qt::SkipEmptyParts);
    EXPECT_GE(lines.size(), 1);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains("Start tag seen without seeing a doctype first")) << line.toStdString();
}

// Every file below a folder, relative and "/"-separated.
QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The harness page of tests/data/viewer/webgallery in a folder of its own, with the gallery.js
// that names the gallery, its files, its pages and the tour of links to click; returns its URL.
QUrl WriteHarness(const QString& folder, const QString& gallery)
{
    QDir().mkpath(folder);
    for (const char* name : {"harness.htm", "harness.js"}) {
        const QString source = testsupport::TestDataPath(QStringLiteral("viewer/webgallery/") + name);
        QFile::copy(source, folder + u'/' + name);
    }
    const QStringList files = FilesBelow(gallery);
    QStringList pages;
    for (const QString& file : files)
        if (file.endsWith(".htm") && !file.startsWith("Style/"))
            pages << file;
    const QStringList tour = {"ThumbnailNextPageAnchor", "ThumbnailImageAnchor", "SlideNextPageAnchor",
        "SlideThumbnailsAnchor"};
    QJsonObject description;
    description["root"] = QUrl::fromLocalFile(gallery + u'/').toString(QUrl::FullyEncoded);
    description["files"] = QJsonArray::fromStringList(files);
    description["pages"] = QJsonArray::fromStringList(pages);
    description["entry"] = "index.htm";
    description["tour"] = QJsonArray::fromStringList(tour);
    const QByteArray script = "const gallery = " + QJsonDocument(description).toJson() + ";\n";
    QFile file(folder + QStringLiteral("/gallery.js"));
    if (!file.open(QIODevice::WriteOnly) || file.write(script) < 0)
        ADD_FAILURE() << "cannot write gallery.js";
    return QUrl::fromLocalFile(folder + QStringLiteral("/harness.htm"));
}

// The lines the harness wrote into its report, read from the DOM Chromium dumped.
QStringList HarnessReport(const QString& dom)
{
    THtmlDocument document;
    document.LoadFromBytes(dom.toUtf8());
    const THtmlNode report = document.FindById("report");
    return report ? THtmlDocument::Text(report).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

// Headless Chromium opens every page with every visible image decoded and every link and frame
// leading to a file of the gallery; clicking through the pages as a visitor does reaches the
// pages the links name, in the frames they aim at.
TEST_P(WebGalleryEndToEndTest, HeadlessChromiumShowsEveryPageAndFollowsItsLinks)
{
    TESSARO_REQUIRE_PROGRAM("chromium");
    BuildHardGallery();
    const QUrl harness = WriteHarness(sandbox.FilePath("harness"), out);
    outputtest::THeadlessChromium chromium(sandbox.FilePath("chromium"));
    const QString dom = chromium.DumpDom(harness);
    ASSERT_FALSE(dom.isEmpty()) << chromium.Log().toStdString();
    const QStringList report = HarnessReport(dom);
    ASSERT_TRUE(report.contains("DONE")) << report.join('\n').toStdString();

    for (const QString& line : report)
        EXPECT_FALSE(line.startsWith("FAULT")) << line.toStdString();

    const QString thumbnails2 = AddPageSuffix(settings.UseFrames() ? "thumbnails.htm" : "index.htm", 1);
    const QStringList tour = {"TOUR ThumbnailNextPageAnchor -> " + thumbnails2,
        "TOUR ThumbnailImageAnchor_5 -> Slides/a_picture_name_of_forty_cha.htm",
        "TOUR SlideNextPageAnchor -> Slides/a.htm", "TOUR SlideThumbnailsAnchor -> " + thumbnails2};
    EXPECT_EQ(report.filter(QRegularExpression("^TOUR ")).join('\n').toStdString(), tour.join('\n').toStdString());

    // Eight slides have a picture and a thumbnail; the ninth shows neither.
    int slideImages = 0, thumbnailImages = 0;
    const QRegularExpression page("^PAGE ([^>]*) images=(\\d+)$");
    for (const QString& line : report) {
        const QRegularExpressionMatch match = page.match(line);
        if (match.hasMatch())
            (match.captured(1).startsWith("Slides/") ? slideImages : thumbnailImages) += match.captured(2).toInt();
    }
    EXPECT_EQ(slideImages, 8);
    EXPECT_EQ(thumbnailImages, 8);
    EXPECT_EQ(report.filter(QRegularExpression("^PAGE [^>]* images=")).size(),
        QDir(Page("Slides")).entryList(QDir::Files).size() + 3 + (settings.UseFrames() ? 1 : 0));
    if (settings.UseFrames()) {
        EXPECT_TRUE(report.contains("PAGE index.htm > thumbnails.htm images=4")) << report.join('\n').toStdString();
        EXPECT_TRUE(report.contains("PAGE index.htm > Slides/holiday photo #1.htm images=1"));
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedStyles, WebGalleryEndToEndTest, ::testing::Values("Classic", "Frames"));

} // namespace
