/*
 * Tests TQvDibGraphic: the COM interfaces it answers and shared images detached on every kind of
 * write. It also checks default palettes, pixel access at each TDibPixelFormat, the pixel ceiling
 * and change notifications. Drawing is tried with and without anti-aliasing or alpha blending,
 * along with the clipboard and assigning from other graphics. MakeDib32 fills a 32-bit picture
 * through ScanLine, TAlphaDib adds the alpha capability, and TCountingSite counts the Changed
 * calls a picture sends to its site.
 */
#include "ImagingTestKit.h"

#include "imaging/core/QvDibGraphic.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

// NewImage with both resolutions 0, then each pixel word is written straight into its row.
std::unique_ptr<TQvDibGraphic> MakeDib32(int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    auto dib = std::make_unique<TQvDibGraphic>();
    dib->NewImage(w, h, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint32_t*>(dib->ScanLine(y))[x] = pixel(x, y);
    return dib;
}

// A DIB picture that carries an alpha channel, as the PNG picture does.
class TAlphaDib : public TQvDibGraphic {
public:
    const char* className() const override { return "TAlphaDib"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TAlphaDib>(); }
    // Reporting gcAlphaChannel is what lets the transparent picture in
    // AntiAliasedAndBlendedDrawing blend.
    TGraphicCapabilities GetCapabilities() override { return GraphicCapabilitySet(gcAlphaChannel); }
};

class TCountingSite : public ComObject<IGraphicSite> {
public:
    // Changed only counts, so a test can see how many times a batch of changes is reported.
    TColor GetBackgroundColor() override { return 0; }
    void Changed() override { ++changes; }
    int changes = 0;
};

QImage WhiteImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgb(255, 255, 255));
    return image;
}

} // namespace

TEST(QvDibGraphic, AnswersTheDibInterfaces)
{
    TQvDibGraphic dib;
    IUnknown* unknown = dib.AsUnknown();
    EXPECT_TRUE(QueryGraphicInterface<IGraphicInfo>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IGraphicCapabilities>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IGraphicTransparency>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IAntiAliasing>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IGraphicRotation>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IScanLineSupport>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<INewImageSupport>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IDrawableGraphic>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IGraphic>(unknown));
    EXPECT_TRUE(QueryGraphicInterface<IGraphicObject>(unknown));
    EXPECT_FALSE(QueryGraphicInterface<ITerminable>(unknown));
    EXPECT_FALSE(QueryGraphicInterface<IScanLineCallback>(unknown));
}

TEST(QvDibGraphic, SharingAndCopyOnWrite)
{
    auto first = MakeDib32(3, 2, [](int x, int y) { return uint32_t(10 * y + x); });
    TQvDibGraphic second;
    second.Assign(first.get());
    // Both pictures return the same Image pointer after Assign.
    EXPECT_EQ(second.Image(), first->Image());  // shared, not copied

    // Every kind of write access gives the writer its own image first.
    using Write = std::function<void(TQvDibGraphic&)>;
    // Each write runs on a fresh copy sharing first's image. Afterwards the copy must own another
    // image, and first must still read 0 at (0,0) and 10 × 1 + 2 = 12 at (2,1).
    const Write writes[] = {
        [](TQvDibGraphic& g) { g.Rotate(1); },
        [](TQvDibGraphic& g) { static_cast<uint32_t*>(g.ScanLine(0))[0] = 99; },
        [](TQvDibGraphic& g) { g.SetPixels(0, 0, 0x123456); },
        [](TQvDibGraphic& g) { g.Canvas()->Brush().Color = 0; g.Canvas()->FillRect(Rect(0, 0, 1, 1)); },
        [](TQvDibGraphic& g) { SetAlphaChannel(g.AsUnknown(), 7); },
    };
    for (const Write& write : writes) {
        TQvDibGraphic copy;
        copy.Assign(first.get());
        write(copy);
        EXPECT_NE(copy.Image(), first->Image());
        EXPECT_EQ(first->Width(), 3);
        EXPECT_EQ(first->Pixels(0, 0), 0u);
        EXPECT_EQ(first->Pixels(2, 1), 12u);
    }
    // Assigning null empties this picture without touching the one it shared with.
    second.Assign(static_cast<TPersistent*>(nullptr));
    EXPECT_TRUE(second.Empty());
    EXPECT_FALSE(first->Empty());
}

TEST(QvDibGraphic, AssignToAnotherClassNamesBothClasses)
{
    TQvDibGraphic dib;
    TBitmap bitmap;
    try {
        // A TBitmap cannot take a DIB picture; the message names both classes and the exception
        // class is EDibGraphicException.
        bitmap.Assign(static_cast<const TPersistent*>(&dib));
        FAIL() << "assigning a DIB picture to a bitmap must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot assign a TQvDibGraphic to a TBitmap"));
        EXPECT_STREQ(e.className(), "EDibGraphicException");
    }
}

TEST(QvDibGraphic, DefaultPalettes)
{
    auto entry = [](TDibPixelFormat f, int i) {
        const TPaletteEntry& e = DefaultDibPalette(f)->palPalEntry[size_t(i)];
        return std::array<int, 3>{e.peRed, e.peGreen, e.peBlue};
    };
    using C = std::array<int, 3>;
    EXPECT_EQ(DefaultDibPalette(TDibPixelFormat::dpf1Bit)->palNumEntries, 2);
    EXPECT_EQ(entry(TDibPixelFormat::dpf1Bit, 1), (C{255, 255, 255}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf4BitGray, 15), (C{255, 255, 255}));
    // Gray ramps step evenly: 4-bit index 3 is 3 × 255 / 15 = 51, and 8-bit index 200 is 200.
    EXPECT_EQ(entry(TDibPixelFormat::dpf4BitGray, 3), (C{51, 51, 51}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf8BitGray, 200), (C{200, 200, 200}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf4Bit, 6), (C{170, 85, 0}));  // brown
    EXPECT_EQ(entry(TDibPixelFormat::dpf4Bit, 9), (C{85, 85, 255}));
    EXPECT_EQ(DefaultDibPalette(TDibPixelFormat::dpf8Bit)->palNumEntries, 256);
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 14), (C{255, 255, 85}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 21), (C{69, 69, 69}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 32), (C{0, 0, 255}));
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 40), (C{255, 0, 0}));
    // From index 32 the entries run in groups of 24 hues, so 56 + 1 is group 1, hue 1 and 32 + 24
    // × 8 + 23 = 247 is the last hue of group 8.
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 56 + 1), (C{158, 125, 255}));   // group 1, hue 1
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 32 + 24 * 8 + 23), (C{44, 48, 65}));  // last hue
    EXPECT_EQ(entry(TDibPixelFormat::dpf8Bit, 248), (C{0, 0, 0}));
    // True-colour formats have no default palette.
    EXPECT_EQ(DefaultDibPalette(TDibPixelFormat::dpf24Bit), nullptr);
}

TEST(QvDibGraphic, PixelFormatsAndPixelAccess)
{
    struct Case {
        TDibPixelFormat format;
        int bits;
        int bytesPerRow;  // for width 9
    };
    // Rows round up to 4 bytes: 9 pixels at 4 bits are 36 bits, or 5 bytes, padded to 8; at 24
    // bits, 27 bytes pad to 28.
    const Case cases[] = {{TDibPixelFormat::dpf1Bit, 1, 4},     {TDibPixelFormat::dpf4BitGray, 4, 8},
                          {TDibPixelFormat::dpf8BitGray, 8, 12}, {TDibPixelFormat::dpf4Bit, 4, 8},
                          {TDibPixelFormat::dpf8Bit, 8, 12},     {TDibPixelFormat::dpf24Bit, 24, 28},
                          {TDibPixelFormat::dpf32Bit, 32, 36}};
    for (const Case& c : cases) {
        TQvDibGraphic dib;
        dib.NewImage(9, 2, c.format, nullptr, 0, 0);
        EXPECT_EQ(dib.GetBitsPerPixel(), c.bits);
        EXPECT_EQ(dib.BytesPerRow(), c.bytesPerRow);
        // White and black written through Pixels come back; the neighbour stays untouched.
        dib.SetPixels(8, 1, 0xFFFFFF);
        EXPECT_EQ(dib.Pixels(8, 1) & 0xFFFFFF, 0xFFFFFFu) << int(c.format);
        // For formats below 8 bits, writing (8,1) must change only that pixel's bits.
        EXPECT_EQ(dib.Pixels(7, 1) & 0xFFFFFF, 0u) << int(c.format);
    }
    TQvDibGraphic trueColour;
    trueColour.NewImage(2, 2, TDibPixelFormat::dpf24Bit, nullptr, 0, 0);
    // Palette indices exist only in palette formats, and x = 2 lies past a width of 2.
    EXPECT_THROW(trueColour.GetPixelIndex(0, 0), EDibGraphicException);
    EXPECT_THROW(trueColour.Pixels(2, 0), EDibGraphicException);

    // CreateImage: 0 and depths without an image format give 32 bits.
    const std::pair<int, TDibPixelFormat> depths[] = {{0, TDibPixelFormat::dpf32Bit}, {15, TDibPixelFormat::dpf32Bit},
                                                      {4, TDibPixelFormat::dpf4Bit},  {8, TDibPixelFormat::dpf8Bit},
                                                      {24, TDibPixelFormat::dpf24Bit}};
    // Depth 15 has no format of its own and falls back to 32 bits, like 0.
    for (auto [bits, format] : depths) {
        TQvDibGraphic dib;
        dib.CreateImage(3, 3, bits);
        EXPECT_EQ(dib.PixelFormat(), format) << bits;
    }
}

TEST(QvDibGraphic, PaletteConverterCachesColours)
{
    TQvDibGraphic dib;
    dib.NewImage(4, 1, TDibPixelFormat::dpf8Bit, nullptr, 0, 0);
    dib.SetPixels(0, 0, 0xFF0000);
    dib.SetPixels(1, 0, 0xFF0000);
    // The converter belongs to the image: the first red lookup misses and the repeat hits.
    const TRgbToPaletteConverter* converter = dib.Image()->Converter();
    EXPECT_EQ(converter->Misses(), 1);
    EXPECT_EQ(converter->Hits(), 1);
    EXPECT_EQ(dib.GetPixelIndex(1, 0), 40);  // pure red of the default palette
    dib.SetPixels(2, 0, 0xFE0101);           // nearest colour
    // 0xFE0101 is not in the palette and maps to the nearest entry, again index 40.
    EXPECT_EQ(dib.GetPixelIndex(2, 0), 40);
}

TEST(QvDibGraphic, ResolutionRoundTrip)
{
    TQvDibGraphic dib;
    // 96 dpi is stored as 3780 pixels per metre, while the Y axis keeps its own 300.
    dib.NewImage(1, 1, TDibPixelFormat::dpf24Bit, nullptr, 96, 300);
    EXPECT_EQ(dib.Image()->XPelsPerMeter(), 3780);
    EXPECT_EQ(dib.XResolution(), 96);
    EXPECT_EQ(dib.YResolution(), 300);
}

TEST(QvDibGraphic, PixelCapAndEmptySizes)
{
    const int64_t old = MaxImagePixels();
    // A ceiling of 100 pixels is below 20 × 20 = 400, and the failed NewImage leaves the picture
    // empty.
    SetMaxImagePixels(100);
    TQvDibGraphic dib;
    EXPECT_THROW(dib.NewImage(20, 20, TDibPixelFormat::dpf32Bit, nullptr, 0, 0), EInvalidGraphic);
    EXPECT_TRUE(dib.Empty());
    SetMaxImagePixels(old);
    // A negative width and 100000 × 100000 both throw; width 0 gives an empty picture without an
    // error.
    EXPECT_THROW(dib.NewImage(-1, 5, TDibPixelFormat::dpf32Bit, nullptr, 0, 0), EInvalidGraphic);
    EXPECT_THROW(dib.NewImage(100000, 100000, TDibPixelFormat::dpf32Bit, nullptr, 0, 0), EInvalidGraphic);
    dib.NewImage(0, 5, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    EXPECT_TRUE(dib.Empty());
}

TEST(QvDibGraphic, NotificationsGoToTheSiteOnceAfterUpdates)
{
    TQvDibGraphic dib;
    auto site = MakeComObject<TCountingSite>();
    int events = 0;
    // With no site set yet, NewImage raises OnChange once.
    dib.OnChange = [&](TObject*) { ++events; };
    dib.NewImage(2, 2, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    EXPECT_EQ(events, 1);
    dib.SetSite(site.Get());
    // Three changes inside BeginUpdate and EndUpdate reach the site as one Changed call, only at
    // EndUpdate, and OnChange is not raised for them.
    dib.BeginUpdate();
    dib.SetTransparent(true);
    dib.SetAntiAliasingType(TAntiAliasingType::atQuality);
    dib.Rotate(2);
    EXPECT_EQ(site->changes, 0);
    dib.EndUpdate();
    EXPECT_EQ(site->changes, 1);
    EXPECT_EQ(events, 1);
    // Clears the site before the test's locals go away.
    dib.SetSite(nullptr);
}

TEST(QvDibGraphic, PlainDrawingIsOpaque)
{
    // Alpha bytes of 0 do not hide a picture drawn without blending.
    auto dib = MakeDib32(4, 4, [](int, int) { return Bgra(200, 100, 50, 0); });
    // The picture's alpha bytes are all 0. It is drawn at size and also stretched to 8 by 8 at
    // offset 1; one pixel in from each rect's corner must still show B 200, G 100, R 50.
    for (TRect rect : {Rect(0, 0, 4, 4), Rect(1, 1, 9, 9)}) {
        QImage target(10, 10, QImage::Format_RGB32);
        target.fill(qRgb(255, 255, 255));
        {
            TCanvas canvas(&target);
            dib->Draw(&canvas, rect);
        }
        EXPECT_EQ(target.pixel(rect.Left + 1, rect.Top + 1), qRgb(50, 100, 200));
    }
}

TEST(QvDibGraphic, AntiAliasedAndBlendedDrawing)
{
    // A fine checkerboard shrunk by 4 averages to grey with either anti-aliasing; plain drawing
    // keeps single checker pixels.
    auto make = [] { return MakeDib32(64, 64, [](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; }); };
    // 64 to 16 is a shrink by 4, so the black and white checker averages to about 127 green,
    // within 4, and stays fully opaque.
    for (auto type : {TAntiAliasingType::atFast, TAntiAliasingType::atQuality, TAntiAliasingType::atSmart}) {
        auto dib = make();
        dib->SetAntiAliasingType(type);
        QImage target = WhiteImage(16, 16);
        {
            TCanvas canvas(&target);
            dib->Draw(&canvas, Rect(0, 0, 16, 16));
        }
        EXPECT_NEAR(qGreen(target.pixel(8, 8)), 127, 4) << int(type);
        EXPECT_EQ(qAlpha(target.pixel(8, 8)), 255) << int(type);
    }

    // Transparent pictures with an alpha channel blend over what is there.
    TAlphaDib alpha;
    // The left half is alpha 0 and the right half opaque black; the left must show the white
    // target and the right black, with and without fast anti-aliasing.
    alpha.NewImage(8, 8, TDibPixelFormat::dpf32Bit, nullptr, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            static_cast<uint32_t*>(alpha.ScanLine(y))[x] = x < 4 ? Bgra(0, 0, 0, 0) : Bgra(0, 0, 0, 255);
    alpha.SetTransparent(true);
    for (auto type : {TAntiAliasingType::atNone, TAntiAliasingType::atFast}) {
        alpha.SetAntiAliasingType(type);
        QImage target = WhiteImage(8, 8);
        {
            TCanvas canvas(&target);
            alpha.Draw(&canvas, Rect(0, 0, 8, 8));
        }
        EXPECT_EQ(target.pixel(1, 1), qRgb(255, 255, 255));
        EXPECT_EQ(target.pixel(6, 6), qRgb(0, 0, 0));
    }
}

TEST(QvDibGraphic, SmartAntiAliasingThresholds)
{
    struct Case {
        int pw, ph, w, h;
        TAntiAliasingType expected;
    };
    const Case cases[] = {
        {1000, 800, 200, 150, TAntiAliasingType::atFast},     // 0.763 megapixel of source
        {800, 600, 200, 150, TAntiAliasingType::atQuality},   // 0.458 and 0.029
        {800, 600, 700, 320, TAntiAliasingType::atFast},      // 0.214 of target
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveAntiAliasingType(TAntiAliasingType::atSmart, c.pw, c.ph, c.w, c.h), c.expected);
    // A type other than smart is returned as given, whatever the sizes.
    EXPECT_EQ(ResolveAntiAliasingType(TAntiAliasingType::atFast, 800, 600, 200, 150), TAntiAliasingType::atFast);
}

TEST(QvDibGraphic, ClipboardBitmaps)
{
    // 32-bit bitmaps arrive as 24-bit pictures; 8-bit ones keep their own colour table.
    QImage rgb(3, 2, QImage::Format_ARGB32);
    rgb.fill(qRgba(10, 20, 30, 40));
    rgb.setDotsPerMeterX(3780);
    TQvDibGraphic dib;
    // A 32-bit clipboard bitmap becomes a 24-bit picture, and alpha 40 is dropped. Pixels gives
    // 0x0A141E with red 10 highest, and 3780 pixels per metre reads as 96 dpi.
    dib.LoadFromClipboardFormat(CF_BITMAP, rgb);
    EXPECT_EQ(dib.PixelFormat(), TDibPixelFormat::dpf24Bit);
    EXPECT_EQ(dib.Pixels(2, 1), 0x0A141Eu);
    EXPECT_EQ(dib.XResolution(), 96);

    QImage indexed(2, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, 255 - i, 7));
    indexed.setColorTable(table);
    // Every pixel is index 200, whose table colour is qRgb(200, 55, 7).
    indexed.fill(200);
    dib.LoadFromClipboardFormat(CF_BITMAP, indexed);
    EXPECT_EQ(dib.PixelFormat(), TDibPixelFormat::dpf8Bit);
    EXPECT_EQ(dib.GetPaletteEntries().palNumEntries, 256);
    EXPECT_EQ(dib.Pixels(1, 1), uint32_t(200 << 16 | 55 << 8 | 7));

    try {
        // CF_PALETTE is refused, and the message carries its number.
        dib.LoadFromClipboardFormat(CF_PALETTE, rgb);
        FAIL();
    } catch (const EDibGraphicException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown clipboard format, 9"));
    }

    // Through the system clipboard and back; the picture holder pastes as a DIB picture once the
    // unit has started.
    auto source = MakeDib32(5, 4, [](int, int) { return Bgra(1, 2, 3, 0); });
    Clipboard()->Assign(source.get());
    TQvDibGraphic pasted;
    pasted.Assign(Clipboard());
    // An empty paste means there is no system clipboard, so the rest of the test is skipped.
    if (pasted.Empty())
        GTEST_SKIP() << "the platform has no clipboard";
    EXPECT_EQ(pasted.Width(), 5);
    // Bgra(1, 2, 3, 0) comes back as R 3, G 2, B 1.
    EXPECT_EQ(pasted.Pixels(4, 3), 0x030201u);
    // Between InitializeQvDibGraphic and FinalizeQvDibGraphic, TPicture pastes into a
    // TQvDibGraphic; afterwards it falls back to TBitmap.
    InitializeQvDibGraphic();
    TPicture picture;
    picture.Assign(Clipboard());
    EXPECT_STREQ(picture.Graphic()->className(), "TQvDibGraphic");
    FinalizeQvDibGraphic();
    picture.Assign(Clipboard());
    EXPECT_STREQ(picture.Graphic()->className(), "TBitmap");
}

TEST(QvDibGraphic, AssignFromOtherGraphicsDrawsThem)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(4, 3);
    bitmap.Canvas()->Brush().Color = 0x00FF00;  // green
    bitmap.Canvas()->FillRect(Rect(0, 0, 4, 3));
    TQvDibGraphic dib;
    // Assigning from a TBitmap draws it into a new 32-bit picture.
    dib.Assign(&bitmap);
    EXPECT_EQ(dib.PixelFormat(), TDibPixelFormat::dpf32Bit);
    EXPECT_EQ(dib.Pixels(3, 2) & 0xFFFFFF, 0x00FF00u);

    // IGraphic's Assign makes a 32-bit copy that keeps the source's own pixels.
    auto source = MakeDib32(2, 2, [](int x, int) { return Bgra(x, 9, 9, 77); });
    TQvDibGraphic copy;
    // Through IGraphic the copy gets its own image, and the source's alpha of 77 is kept.
    copy.Assign(static_cast<IGraphic*>(source.get()));
    EXPECT_NE(copy.Image(), source->Image());
    EXPECT_EQ(copy.Pixels(1, 1), Bgra(1, 9, 9, 77));
}
