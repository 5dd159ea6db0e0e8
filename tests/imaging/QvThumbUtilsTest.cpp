/*
 * Tests two thumbnail helpers. MakeThumbnailBitmap shrinks a picture into a new bitmap that fits a
 * requested size and keeps its proportions. LoadThumbnail reads an embedded thumbnail, picking the
 * picture class through the format registry by file extension. TRecordingGraphic records the
 * rectangle, the site background colour and the anti-aliasing type it sees inside Draw, so the
 * tests can compare the state during drawing with the state after the call returns.
 * TThumbOnlyGraphic and the BMP class are registered for the LoadThumbnail test and removed again
 * at its end.
 */
#include "imaging/thumbnails/QvThumbUtils.h"

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "platform/com/Com.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// With only the blue byte set, this value shows as pure blue; the site test expects exactly (0, 0,
// 255).
constexpr TColor clBlue = 0xFF0000; // $00BBGGRR

// A BMP picture that records what it saw while drawing.
class TRecordingGraphic : public TQvBmpGraphic {
public:
    const char* className() const override { return "TRecordingGraphic"; }
    TGraphicCapabilities GetCapabilities() override { return GraphicCapabilitySet(gcAlphaChannel); }
    // Captures the state before handing over to the BMP drawing, so the values reflect what
    // MakeThumbnailBitmap set up for the duration of the draw.
    void Draw(TCanvas* Canvas, const TRect& Rect) override
    {
        drawRect = Rect;
        // The site is queried only when one is attached, so siteColor stays empty if Draw runs
        // without a site.
        if (IGraphicSite* site = GetSite())
            siteColor = site->GetBackgroundColor();
        drawAntiAliasing = GetAntiAliasingType();
        TQvBmpGraphic::Draw(Canvas, Rect);
    }

    // Empty until a Draw happens while a site is attached.
    std::optional<TColor> siteColor;
    TAntiAliasingType drawAntiAliasing = TAntiAliasingType::atNone;
    TRect drawRect;
};

// Writes one 32-bit word per pixel through each row's ScanLine. A value of 0xFF204060 reads back
// as red 0x20, green 0x40, blue 0x60, and 0x00FFFFFF gives white with zero alpha.
std::unique_ptr<TRecordingGraphic> MakePicture(int w, int h, uint32_t bgra)
{
    auto picture = std::make_unique<TRecordingGraphic>();
    picture->CreateImage(w, h, 32);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(picture->ScanLine(y));
        std::fill(row, row + w, bgra);
    }
    return picture;
}

// A picture class whose files are nothing but an embedded thumbnail: two 16-bit sizes.
class TThumbOnlyGraphic : public TQvDibGraphic, public IThumbnailSource {
public:
    const char* className() const override { return "TThumbOnlyGraphic"; }
    TGraphicClass ClassType() const override { return GraphicClassOf<TThumbOnlyGraphic>(); }
    // Only IThumbnailSource is answered here and everything else goes to the base class. This is
    // how LoadThumbnail finds the thumbnail reader; the BMP class, lacking it, raises an
    // interface-cast error below.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IThumbnailSource::IID) {
            *object = static_cast<IThumbnailSource*>(this);
            return S_OK;
        }
        return TQvDibGraphic::QueryInterface(iid, object);
    }
    // Both counts are fixed at 1, so interface pointers never free the object; its lifetime
    // belongs to whoever created it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Reads width then height as raw 16-bit values in the byte order the test wrote them, then
    // creates a 32-bit image of that size. A stream shorter than four bytes makes ReadBuffer
    // throw, which the truncated-file check relies on.
    void LoadThumbnail(TStream* Stream) override
    {
        uint16_t size[2] = {};
        Stream->ReadBuffer(size, sizeof size);
        CreateImage(size[0], size[1], 32);
    }
};

const GUID kThumbOnlyFormat = MakeGUID("{6F1C2E8A-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");

} // namespace

TEST(MakeThumbnailBitmap, ShrinksProportionallyAndNeverEnlarges)
{
    struct Case {
        int w, h;
        TSize size;
        int expectedW, expectedH;
    };
    // Traced for 300x100 into 128x32: fitting the width gives 128x42 (100*128/300 truncated). Then
    // fitting the height gives 32 and a width of 128*32/42 = 97. Fitting both at once would have
    // given 96. A 40x20 picture stays 40x20 because nothing is enlarged.
    const Case cases[] = {
        { 1000, 500, { 64, 64 }, 64, 32 },
        { 500, 1000, { 64, 64 }, 32, 64 },
        { 40, 20, { 64, 64 }, 40, 20 },
        { 300, 100, { 128, 32 }, 97, 32 }, // the shrink works width first, then height
        { 64, 64, { 64, 64 }, 64, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto picture = MakePicture(c.w, c.h, 0xFF204060);
        std::unique_ptr<TBitmap> bitmap(MakeThumbnailBitmap(picture.get(), c.size, clBlue, TAntiAliasingType::atNone));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), c.expectedW);
        EXPECT_EQ(bitmap->Height(), c.expectedH);
        // The picture fills the whole bitmap, drawn from the origin.
        EXPECT_EQ(picture->drawRect, Rect(0, 0, c.expectedW, c.expectedH));
        // The bottom-right pixel shows that the picture's colour reaches the far corner, so
        // rounding leaves no background strip.
        EXPECT_EQ(QColor(bitmap->Image().pixel(c.expectedW - 1, c.expectedH - 1)), QColor(0x20, 0x40, 0x60));
    }
}

TEST(MakeThumbnailBitmap, NothingForNoPicture)
{
    // A null pointer and a picture with no image both give null rather than a zero-sized bitmap.
    EXPECT_EQ(MakeThumbnailBitmap(nullptr, TSize { 64, 64 }, clBlue, TAntiAliasingType::atNone), nullptr);
    TRecordingGraphic empty;
    EXPECT_EQ(MakeThumbnailBitmap(&empty, TSize { 64, 64 }, clBlue, TAntiAliasingType::atNone), nullptr);
}

TEST(MakeThumbnailBitmap, DrawsWithSiteAndAntiAliasingThenPutsThemBack)
{
    // A half-transparent picture shows the background colour through.
    auto picture = MakePicture(200, 100, 0x00FFFFFF);
    picture->SetTransparent(true);
    // Transparency and a fast anti-aliasing type are set beforehand, so the checks below can tell
    // the value used during Draw from the one restored afterwards.
    picture->SetAntiAliasingType(TAntiAliasingType::atFast);
    std::unique_ptr<TBitmap> bitmap(
        MakeThumbnailBitmap(picture.get(), TSize { 50, 50 }, clBlue, TAntiAliasingType::atQuality));
    ASSERT_NE(bitmap, nullptr);
    // During Draw the picture had a site reporting the requested background and used the requested
    // anti-aliasing. Afterwards the site is detached and the picture's own atFast setting is back.
    EXPECT_EQ(picture->siteColor, clBlue);
    EXPECT_EQ(picture->drawAntiAliasing, TAntiAliasingType::atQuality);
    EXPECT_EQ(picture->GetSite(), nullptr);
    EXPECT_EQ(picture->GetAntiAliasingType(), TAntiAliasingType::atFast);
    // Drawn again without anti-aliasing. The picture's pixels have zero alpha, so the pixel at
    // (25,12) in the 50x25 thumbnail (200x100 halved twice) shows the blue background.
    bitmap.reset(MakeThumbnailBitmap(picture.get(), TSize { 50, 50 }, clBlue, TAntiAliasingType::atNone));
    EXPECT_EQ(QColor(bitmap->Image().pixel(25, 12)), QColor(0, 0, 255));

    // A picture without the picture interfaces draws plainly.
    TBitmap plain;
    plain.SetSize(30, 10);
    // 30x10 fitted into 15x15 is limited by width, halving both sides to 15x5.
    std::unique_ptr<TBitmap> thumb(MakeThumbnailBitmap(&plain, TSize { 15, 15 }, clBlue, TAntiAliasingType::atNone));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Width(), 15);
    EXPECT_EQ(thumb->Height(), 5);
}

TEST(LoadThumbnail, EmbeddedThumbnailsByExtension)
{
    testsupport::Sandbox sandbox;
    // Both BMP and the thumbnail-only class are registered so that .bmp and .thm resolve. Both are
    // removed at the end so later tests see the registry as before.
    RegisterQvBmpGraphic();
    GraphicFormats()->InsertFormat(
        GraphicClassOf<TThumbOnlyGraphic>(), kThumbOnlyFormat, QStringLiteral("thm"), QStringLiteral("Thumbnail only"));
    // Writes a four-byte file holding the two 16-bit sizes in host order, which
    // TThumbOnlyGraphic::LoadThumbnail reads straight back.
    auto thumbFile = [&](const char* name, uint16_t w, uint16_t h) {
        const uint16_t size[2] = { w, h };
        return sandbox.WriteFile(
            QString::fromLatin1(name), QByteArray(reinterpret_cast<const char*>(size), sizeof size));
    };

    // 160x120 against 128x128 is large enough in width, so the thumbnail is accepted and returned
    // as an object of the registered class.
    std::unique_ptr<TGraphic> thumb(LoadThumbnail(thumbFile("a.thm", 160, 120), TSize { 128, 128 }));
    ASSERT_NE(thumb, nullptr);
    EXPECT_STREQ(thumb->className(), "TThumbOnlyGraphic");
    EXPECT_EQ(thumb->Width(), 160);
    // Smaller in one dimension only is still good enough.
    thumb.reset(LoadThumbnail(thumbFile("b.THM", 160, 20), TSize { 128, 128 }));
    // The upper-case .THM extension was matched as well, since a thumbnail came back.
    EXPECT_NE(thumb, nullptr);
    // 100x100 is below 128 in both dimensions. LoadThumbnail raises a plain Exception, not a
    // subclass, with this message.
    try {
        LoadThumbnail(thumbFile("c.thm", 100, 100), TSize { 128, 128 });
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.className(), "Exception");
        EXPECT_EQ(e.Message(), QStringLiteral("Thumbnail size is less than requested"));
    }
    // A truncated file raises the stream's error.
    EXPECT_THROW(LoadThumbnail(sandbox.WriteFile(QStringLiteral("d.thm"), "x"), TSize { 8, 8 }), Exception);

    // A class without embedded thumbnails, and an unknown extension.
    QImage image(4, 4, QImage::Format_RGB32);
    // The BMP is written with QImage, so the BMP class is found by extension but has no thumbnail
    // interface.
    image.fill(Qt::red);
    const QString bmp = sandbox.FilePath(QStringLiteral("e.bmp"));
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // A registered class without IThumbnailSource raises EIntfCastError instead of returning null.
    try {
        LoadThumbnail(bmp, TSize { 2, 2 });
        ADD_FAILURE() << "no exception";
    } catch (const EIntfCastError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Interface not supported"));
    }
    // An extension no class is registered for yields null, even though no such file was written.
    EXPECT_EQ(LoadThumbnail(sandbox.FilePath(QStringLiteral("f.xyz")), TSize { 2, 2 }), nullptr);

    TGraphicFormatCollection* formats = GraphicFormats();
    // The thumbnail-only format is looked up by class and deleted by its index.
    formats->Delete(formats->FindByClass(GraphicClassOf<TThumbOnlyGraphic>())->Index());
    UnregisterQvBmpGraphic();
}

TEST(TFakeGraphicSite, ReportsItsColourAndCountsReferences)
{
    // MakeComObject's reference (held by site) and the one from As make two, so the next AddRef
    // returns 3 and the matching Release returns 2.
    ComPtr<TFakeGraphicSite> site = MakeComObject<TFakeGraphicSite>(clBlue);
    ComPtr<IGraphicSite> asSite = site.As<IGraphicSite>();
    ASSERT_TRUE(asSite);
    EXPECT_EQ(asSite->GetBackgroundColor(), clBlue);
    asSite->Changed();
    EXPECT_EQ(site->AddRef(), 3u);
    EXPECT_EQ(site->Release(), 2u);
}
