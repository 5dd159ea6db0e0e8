#include "foundation/threads/QvTimer.h"
#include "imaging/codecs/QvGifGraphic.h"
#include "imaging/resample/QvGraphicAntiAliasingV.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/vcl/Graphics.h"
#include "tests/imaging/CodecTestKit.h"

#include <QDir>

#include <thread>

using namespace codectest;

namespace {

class TTestSite : public ComObject<IGraphicSite> {
public:
    TColor Color = clNone;
    int Changes = 0;
    TColor GetBackgroundColor() override { return Color; }
    void Changed() override { ++Changes; }
};

void LoadBytes(TGraphic& graphic, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    graphic.LoadFromStream(&stream);
}

QByteArray SaveBytes(TGraphic& graphic)
{
    TMemoryStream stream;
    graphic.SaveToStream(&stream);
    return stream.ToByteArray();
}

// What the picture draws at its own size onto a canvas of `underneath`.
QImage Render(TGraphic& graphic, QRgb underneath = 0xFF123456)
{
    QImage image(graphic.Width(), graphic.Height(), QImage::Format_ARGB32);
    image.fill(underneath);
    TCanvas canvas(&image);
    graphic.Draw(&canvas, Rect(0, 0, image.width(), image.height()));
    return image;
}

std::unique_ptr<TBitmap> SolidBitmap(int width, int height, const std::function<QRgb(int, int)>& pixel)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixel(x, y));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    return bitmap;
}

// A file of `count` frames of 2 colours with the given delays (hundredths) and disposal methods,
// each frame 2 x 2 at the given offsets on a `width` x `height` screen.
QByteArray Animation(int width, int height, const std::vector<TPoint>& offsets, const std::vector<int>& delays,
                     uint8_t disposal = 1)
{
    TGifFile file;
    file.Version = 2;
    file.GlobalTable.Count = 2;
    file.GlobalTable.Rgb[3] = file.GlobalTable.Rgb[4] = file.GlobalTable.Rgb[5] = 0xFF;
    file.ColorBits = 1;
    for (size_t i = 0; i < offsets.size(); ++i) {
        TRawImage raw;
        AllocateRawImage(raw, 2, 2, 1);
        raw.Palette = {0, 0xFFFFFF};
        raw.ScanLine(0)[0] = uint8_t(i % 2 ? 0x80 : 0x40);
        TGifFrame frame;
        EncodeGifFrame(frame, raw);
        frame.Left = offsets[i].X;
        frame.Top = offsets[i].Y;
        frame.Delay = i < delays.size() ? delays[i] * 10 : 0;
        frame.DisposalMethod = disposal;
        file.Frames.append(frame);
    }
    QByteArray bytes = WriteGif(file);
    // The screen the test asks for, not the frames' bounding box the writer computes.
    bytes[6] = char(width & 0xFF);
    bytes[7] = char(width >> 8);
    bytes[8] = char(height & 0xFF);
    bytes[9] = char(height >> 8);
    return bytes;
}

} // namespace

// Animations made by ImageMagick and gifsicle compose frame by frame as ImageMagick's -coalesce
// composes them, stepping forwards (from the previous composed frame) and jumping backwards
// (composed anew). Background pixels are ImageMagick's transparent ones; here the site's colour.
TEST(QvGifGraphic, ComposesAsImageMagickCoalesces)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    TESSARO_REQUIRE_PROGRAM("gifsicle");
    testsupport::Sandbox sandbox;
    auto path = [&](const QString& name) { return sandbox.FilePath(name); };
    const QString a = path(QStringLiteral("a.png")), b = path(QStringLiteral("b.png")), c = path(QStringLiteral("c.png"));
    ASSERT_TRUE(Pattern(31, 19, 200).save(a));
    ASSERT_TRUE(Pattern(12, 7, 5).save(b));
    ASSERT_TRUE(Pattern(9, 15, 3).save(c));
    auto run = [](const QString& program, const QStringList& args) { RunProgram(program, args); };
    const QString transparentB = path(QStringLiteral("tb.gif")), plainA = path(QStringLiteral("a.gif"));
    const QString twoC = path(QStringLiteral("c.gif"));
    run(QStringLiteral("convert"), {a, plainA});
    run(QStringLiteral("convert"), {b, QStringLiteral("-fuzz"), QStringLiteral("40%"), QStringLiteral("-transparent"),
                                    QStringLiteral("#000000"), transparentB});
    run(QStringLiteral("convert"), {c, QStringLiteral("-colors"), QStringLiteral("2"), twoC});

    struct Case {
        const char* name;
        QString program;
        QStringList args;
    };
    const QString out = QStringLiteral("-o");
    const Case cases[] = {
        // ImageMagick: an offset second frame with its own palette.
        {"im-offset.gif", QStringLiteral("convert"),
         {QStringLiteral("-delay"), QStringLiteral("20"), a, QStringLiteral("-page"), QStringLiteral("+3+4"), b}},
        // gifsicle: every disposal method, a transparent frame, local palettes, offsets.
        {"gs-disposals.gif", QStringLiteral("gifsicle"),
         {QStringLiteral("--disposal=none"), plainA, QStringLiteral("--disposal=background"), QStringLiteral("--position=2,3"), twoC,
          QStringLiteral("--disposal=previous"), QStringLiteral("--position=5,6"), transparentB, QStringLiteral("--disposal=asis"),
          QStringLiteral("--position=1,1"), twoC, QStringLiteral("--disposal=previous"), QStringLiteral("--position=10,2"), twoC,
          QStringLiteral("--disposal=none"), QStringLiteral("--position=8,8"), transparentB}},
        // Transparent frames over a base image, interlaced.
        {"gs-transparent-interlaced.gif", QStringLiteral("gifsicle"),
         {QStringLiteral("--interlace"), QStringLiteral("--disposal=none"), plainA, transparentB,
          QStringLiteral("--position=6,4"), transparentB, QStringLiteral("--disposal=background"),
          QStringLiteral("--position=15,12"), transparentB, QStringLiteral("--position=3,3"), twoC}},
        // A whole-screen frame that clears itself, then frames composed after it.
        {"gs-full-clear.gif", QStringLiteral("gifsicle"),
         {QStringLiteral("--disposal=none"), plainA, QStringLiteral("--position=4,4"), twoC, QStringLiteral("--disposal=background"),
          QStringLiteral("--position=0,0"), plainA, QStringLiteral("--disposal=none"), QStringLiteral("--position=7,1"), transparentB,
          QStringLiteral("--position=20,2"), twoC}},
    };
    // Every frame lies inside the first, whole-screen one: ImageMagick shows screen areas no frame
    // ever covered sometimes transparent, sometimes in the background colour.
    const TColor siteColor = 0x0201FE;  // $00BBGGRR
    const QRgb siteRgb = qRgb(0xFE, 0x01, 0x02);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QLatin1String(c.name));
        QStringList args = c.args;
        if (c.program == QStringLiteral("gifsicle"))
            args << out << file;
        else
            args << file;
        run(c.program, args);
        const QString folder = path(QLatin1String(c.name) + QStringLiteral("-frames"));
        ASSERT_TRUE(QDir().mkpath(folder));
        run(QStringLiteral("convert"), {file, QStringLiteral("-coalesce"), QStringLiteral("PNG32:") + folder + QStringLiteral("/%d.png")});

        TQvGifGraphic picture;
        picture.LoadFromFile(file);
        auto site = MakeComObject<TTestSite>();
        site->Color = siteColor;
        picture.SetSite(site.Get());
        picture.SetAnimate(true);
        const int frames = picture.FrameCount();
        ASSERT_GE(frames, 2);
        std::vector<int> order;
        for (int i = 0; i < frames; ++i)
            order.push_back(i);
        for (int i = frames - 1; i >= 0; --i)
            order.push_back(i);
        for (const int index : order) {
            SCOPED_TRACE(index);
            picture.SetCurrentFrame(index);
            const QImage ours = Render(picture);
            QImage theirs(folder + QStringLiteral("/%1.png").arg(index));
            theirs = theirs.convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(ours.size(), theirs.size());
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    const QRgb expected = qAlpha(theirs.pixel(x, y)) == 0 ? siteRgb : theirs.pixel(x, y) | 0xFF000000u;
                    ASSERT_EQ(ours.pixel(x, y) | 0xFF000000u, expected) << x << "," << y;
                }
        }
        picture.SetAnimate(false);
    }
}

TEST(QvGifGraphic, TimerFollowsFrameDelays)
{
    TQvGifGraphic picture;
    // Frames 2 x 2 at (0,0), (3,0), (0,3) on a 6 x 6 screen; delays 0, 20 and 2000 hundredths.
    LoadBytes(picture, Animation(6, 6, {{0, 0}, {3, 0}, {0, 3}}, {0, 20, 2000}));
    EXPECT_EQ(picture.Width(), 2);
    picture.SetAnimate(true);
    EXPECT_EQ(picture.Width(), 6);
    EXPECT_EQ(picture.Height(), 6);
    const TQvTimer* timer = picture.AnimationTimer();
    ASSERT_NE(timer, nullptr);
    for (const auto& [frame, interval] : {std::pair{0, 50u}, std::pair{1, 200u}, std::pair{2, 10000u}}) {
        picture.SetCurrentFrame(frame);
        EXPECT_TRUE(timer->Enabled());
        EXPECT_EQ(timer->Interval(), interval) << frame;
    }
    // Switching Animate off shows frame 0 and stops the timer, also when frame 0 is showing.
    for (const int frame : {2, 0}) {
        picture.SetAnimate(true);
        picture.SetCurrentFrame(frame);
        picture.SetAnimate(false);
        EXPECT_EQ(picture.CurrentFrame(), 0);
        EXPECT_FALSE(timer->Enabled()) << frame;
        EXPECT_EQ(picture.Width(), 2);
    }
    // One frame never starts the timer and reports its own size.
    TQvGifGraphic single;
    LoadBytes(single, Animation(6, 6, {{1, 1}}, {100}));
    single.SetAnimate(true);
    EXPECT_EQ(single.AnimationTimer(), nullptr);
    EXPECT_EQ(single.Width(), 2);

    // Thumbnail threads make, load and draw pictures without animating them.
    QImage drawn;
    std::thread worker([&] {
        TQvGifGraphic picture;
        LoadBytes(picture, Animation(6, 6, {{0, 0}, {3, 0}}, {10, 10}));
        drawn = Render(picture);
    });
    worker.join();
    EXPECT_EQ(drawn.size(), QSize(2, 2));
}

TEST(QvGifGraphic, TimerStepsTheFramesAndTellsTheSite)
{
    TQvGifGraphic picture;
    LoadBytes(picture, Animation(4, 2, {{0, 0}, {2, 0}}, {5, 5}));
    auto site = MakeComObject<TTestSite>();
    picture.SetSite(site.Get());
    int changeEvents = 0;
    picture.OnChange = [&](TObject*) { ++changeEvents; };
    picture.SetAnimate(true);
    EXPECT_EQ(changeEvents, 1);
    // Frame 1, then back to frame 0, each step announced to the site alone.
    ASSERT_TRUE(testsupport::WaitFor([&] { return picture.CurrentFrame() == 1; }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return picture.CurrentFrame() == 0; }));
    EXPECT_GE(site->Changes, 2);
    EXPECT_EQ(changeEvents, 1);
    picture.SetAnimate(false);
    const int changes = site->Changes;
    testsupport::WaitFor([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(site->Changes, changes);
}

// Stepping through a long animation draws each frame once into the composition; jumping back
// composes anew, with the same pixels as the steps gave.
TEST(QvGifGraphic, StepsComposeFromThePreviousFrame)
{
    std::vector<TPoint> offsets;
    for (int i = 0; i < 500; ++i)
        offsets.push_back(TPoint{(i * 7) % 62, (i * 13) % 62});
    TQvGifGraphic picture;
    LoadBytes(picture, Animation(64, 64, offsets, {}));
    picture.SetAnimate(true);
    std::vector<QImage> stepped;
    for (int i = 0; i < picture.FrameCount(); ++i) {
        picture.SetCurrentFrame(i);
        stepped.push_back(Render(picture));
    }
    EXPECT_EQ(picture.ComposedFrameDraws(), 500);
    for (const int index : {499, 250, 3, 0}) {
        TQvGifGraphic fresh;
        LoadBytes(fresh, Animation(64, 64, offsets, {}));
        fresh.SetAnimate(true);
        fresh.SetCurrentFrame(index);
        EXPECT_EQ(Render(fresh), stepped[size_t(index)]) << index;
        EXPECT_EQ(fresh.ComposedFrameDraws(), index + 1);
    }
    picture.SetAnimate(false);
}

TEST(QvGifGraphic, DrawingTransparencyAndShrinking)
{
    // A 4 x 4 frame, index 0 transparent (black), index 1 white, over a screen of 4 x 4.
    TGifFile file;
    file.GlobalTable.Count = 2;
    file.GlobalTable.Rgb[3] = file.GlobalTable.Rgb[4] = file.GlobalTable.Rgb[5] = 0xFF;
    file.ColorBits = 1;
    TRawImage raw;
    AllocateRawImage(raw, 4, 4, 1);
    raw.Palette = {0, 0xFFFFFF};
    raw.ScanLine(1)[0] = 0x60;
    TGifFrame frame;
    EncodeGifFrame(frame, raw);
    frame.TransparentColor = 0;
    file.Frames.append(frame);
    TQvGifGraphic picture;
    LoadBytes(picture, WriteGif(file));
    ASSERT_TRUE(picture.GetTransparent());
    EXPECT_TRUE(HasGraphicCapability(picture.GetCapabilities(), gcAlphaChannel));

    // Without a site the transparent pixels keep the canvas; with a background colour the frame is
    // drawn opaque over that colour.
    QImage drawn = Render(picture, 0xFF336699);
    EXPECT_EQ(drawn.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(drawn.pixel(1, 1), 0xFFFFFFFFu);
    auto site = MakeComObject<TTestSite>();
    site->Color = 0x00FF00;
    picture.SetSite(site.Get());
    LoadBytes(picture, WriteGif(file));
    drawn = Render(picture, 0xFF336699);
    EXPECT_EQ(drawn.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(drawn.pixel(2, 1), 0xFFFFFFFFu);

    // An animation drawn smaller than itself is the Lanczos3 reduction of its full-size frame,
    // whatever anti-aliasing its host uses.
    std::vector<TPoint> offsets;
    for (int i = 0; i < 30; ++i)
        offsets.push_back(TPoint{i, (i * 5) % 28});
    TQvGifGraphic animation;
    LoadBytes(animation, Animation(30, 30, offsets, {}));
    animation.SetAnimate(true);
    animation.SetCurrentFrame(29);
    TBitmap full;
    full.SetImage(Render(animation));
    QImage expected(13, 11, QImage::Format_ARGB32), ours(13, 11, QImage::Format_ARGB32);
    expected.fill(0);
    ours.fill(0);
    {
        TCanvas canvas(&expected);
        DrawAntiAliased(&canvas, Rect(0, 0, 13, 11), MakeComObject<TQvBitmapAdapter>(&full, false).Get(),
                        TResampleFilter::rfLanczos3);
        TCanvas canvas2(&ours);
        animation.Draw(&canvas2, Rect(0, 0, 13, 11));
    }
    EXPECT_EQ(ours, expected);
    animation.SetAnimate(false);
}

TEST(QvGifGraphic, FactsInterfacesAndRegistration)
{
    TQvGifGraphic picture;
    LoadBytes(picture, Animation(4, 4, {{0, 0}}, {}));
    EXPECT_EQ(picture.GetFormatName(), QStringLiteral("GIF"));
    EXPECT_EQ(picture.GetFormatDetails()->Count(), 0);
    EXPECT_EQ(picture.GetSourceBitDepth(), 1);
    EXPECT_EQ(picture.GetCapabilities(), 0);
    void* object = nullptr;
    EXPECT_EQ(picture.QueryInterface(IScanLineSupport::IID, &object), E_NOINTERFACE);
    for (const GUID& iid : {IGraphic::IID, IGraphicObject::IID, IGraphicAnimation::IID, IMultiFrameGraphic::IID,
                            ISourceBitDepth::IID, IGraphicInfo::IID, IGraphicCapabilities::IID})
        EXPECT_EQ(picture.QueryInterface(iid, &object), S_OK);
    try {
        picture.SetWidth(3);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot change the Size of a GIF image"));
    }

    // An animated, interlaced, transparent file describes itself so.
    QByteArray bytes = Animation(4, 4, {{0, 0}, {2, 2}}, {});
    const qsizetype descriptor = bytes.indexOf(',');
    bytes[descriptor + 9] = char(uint8_t(bytes[descriptor + 9]) | 0x40);
    bytes.insert(descriptor, QByteArray("!\xF9\x04\x01\x00\x00\x00\x00", 8));
    LoadBytes(picture, bytes);
    EXPECT_EQ(picture.GetFormatDetails()->Text(), QStringLiteral("Transparent\r\nInterlaced\r\nAnimated\r\n"));

    // An animation is shown at its screen size, which must fit under the pixel ceiling as its
    // frames do.
    const int64_t ceiling = MaxImagePixels();
    SetMaxImagePixels(35);
    try {
        TQvGifGraphic large;
        LoadBytes(large, Animation(6, 6, {{0, 0}, {3, 3}}, {}));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GIF encoded data is corrupt"));
    }
    SetMaxImagePixels(ceiling);

    // Assignment shares the file's data; another picture receives the current frame.
    TQvGifGraphic copy;
    copy.Assign(&picture);
    EXPECT_TRUE(copy.Equals(&picture));
    EXPECT_EQ(copy.FrameCount(), 2);
    TBitmap bitmap;
    picture.SetCurrentFrame(1);
    bitmap.Assign(&picture);
    EXPECT_EQ(bitmap.Width(), 2);

    RegisterQvGifGraphic();
    RegisterQvGifGraphic();
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("Anim.GIF")), GraphicClassOf<TQvGifGraphic>());
    int items = 0;
    for (int i = 0; i < GraphicFormats()->Count(); ++i)
        items += GraphicFormats()->Items(i)->GraphicClass() == GraphicClassOf<TQvGifGraphic>();
    EXPECT_EQ(items, 1);
    testsupport::Sandbox sandbox;
    const QString file = sandbox.WriteFile(QStringLiteral("a.gif"), bytes);
    TPicture holder;
    holder.LoadFromFile(file);
    EXPECT_NE(dynamic_cast<TQvGifGraphic*>(holder.Graphic()), nullptr);
    UnregisterQvGifGraphic();
    EXPECT_EQ(TPicture::GraphicClassForExtension(QStringLiteral("gif")), nullptr);
}

// Pictures built from bitmaps are written as files ImageMagick reads with the same pixels; a file
// loaded and saved again keeps its frames' compressed data.
TEST(QvGifGraphic, WrittenFilesOpenInImageMagick)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    TQvGifGraphic picture;
    const auto first = SolidBitmap(23, 17, [](int x, int y) { return QImage(Pattern(23, 17, 180)).pixel(x, y); });
    const auto second = SolidBitmap(9, 5, [](int x, int y) { return (x + y) % 2 ? qRgb(10, 200, 30) : qRgb(250, 250, 250); });
    picture.AddFrame(first.get());
    picture.AddFrame(second.get());
    picture.Frames(1)->SetOffset(TPoint{4, 6});
    picture.Frames(1)->SetDelay(300);
    picture.SetLoopEnabled(true);
    picture.SetLoopCount(0);
    const QString written = sandbox.WriteFile(QStringLiteral("ours.gif"), SaveBytes(picture));
    EXPECT_EQ(picture.Version(), 2);
    for (int f = 0; f < 2; ++f) {
        const QImage source = (f == 0 ? first : second)->Image();
        const QImage theirs = MagickDecode(written, f);
        ASSERT_EQ(theirs.size(), source.size());
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                ASSERT_EQ(theirs.pixel(x, y) | 0xFF000000u, source.pixel(x, y) | 0xFF000000u) << f << ":" << x << "," << y;
    }
    const QByteArray info = RunProgram(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%T %wx%h%X%Y;"), written});
    EXPECT_EQ(info, QByteArray("0 23x17+0+0;30 9x5+4+6;"));

    TQvGifGraphic loaded;
    loaded.LoadFromFile(written);
    const QByteArray again = SaveBytes(loaded);
    TGifFile before, after;
    ReadGif(testsupport::ReadFileBytes(written), before);
    ReadGif(again, after);
    ASSERT_EQ(after.Frames.size(), 2);
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(after.Frames[f].CodeStream, before.Frames[f].CodeStream);
    EXPECT_TRUE(after.LoopEnabled);
    EXPECT_EQ(after.Frames[1].Delay, 300);

    TQvGifGraphic empty;
    try {
        SaveBytes(empty);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No GIF Data to write"));
    }
}

// Decoding a frame reports start, the share of its data consumed as it grows, and the end; a
// picture holding the GIF passes the reports on while it loads the file. Encoding a frame made
// from a bitmap reports after every row.
TEST(QvGifGraphic, DecodingAndEncodingReportProgress)
{
    struct Report {
        TObject* sender;
        TProgressStage stage;
        int percent;
    };
    std::vector<Report> reports;
    const auto record = [&](TObject* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow, const TRect&,
                            const QString& Msg) {
        EXPECT_FALSE(RedrawNow);
        EXPECT_TRUE(Msg.isEmpty());
        reports.push_back({Sender, Stage, PercentDone});
    };

    // 64 rows of noise: enough codes for many percentages.
    const auto noise = SolidBitmap(64, 64, [](int x, int y) { return qRgb((x * 37 + y * 91) % 256, (x * y) % 256, 0); });
    TQvGifGraphic source;
    source.Assign(noise.get());
    source.OnProgress = record;
    const QByteArray file = SaveBytes(source);
    ASSERT_EQ(reports.size(), 64u);
    for (size_t row = 0; row < reports.size(); ++row) {
        EXPECT_EQ(reports[row].stage, TProgressStage::psRunning);
        EXPECT_EQ(reports[row].percent, int((row + 1) * 100 / 64));
        EXPECT_EQ(reports[row].sender, &source);
    }

    testsupport::Sandbox sandbox;
    const QString path = sandbox.WriteFile(QStringLiteral("noise.gif"), file);
    RegisterQvGifGraphic();
    TPicture picture;
    picture.OnProgress = record;
    reports.clear();
    picture.LoadFromFile(path);
    ASSERT_GE(reports.size(), 20u);
    EXPECT_EQ(reports.front().stage, TProgressStage::psStarting);
    EXPECT_EQ(reports.front().percent, 0);
    EXPECT_EQ(reports.back().stage, TProgressStage::psEnding);
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_GE(reports[reports.size() - 2].percent, 90);  // the end-of-information code may stay unread
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].stage, TProgressStage::psRunning);
        if (i > 1) {
            EXPECT_GT(reports[i].percent, reports[i - 1].percent);  // only changes are reported
        }
        EXPECT_EQ(reports[i].sender, picture.Graphic());
    }
}
