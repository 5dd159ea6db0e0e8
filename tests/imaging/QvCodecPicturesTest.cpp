/*
 * Tests the picture classes built on the codecs. They cover TQvBmpGraphic loading each BMP layout
 * into a TDibPixelFormat, then saving, copying and sniffing the format, and the registry that maps
 * extensions to the BMP, PSD and PCD classes. TQvPsdGraphic loads a PSD made by ImageMagick. Bmp
 * builds files in memory and LoadBytes hands them over through a memory stream.
 */
#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/core/QvGraphicRegistry.h"
#include "imaging/codecs/QvPcdGraphic.h"
#include "imaging/codecs/QvPsdGraphic.h"
#include "tests/imaging/CodecTestKit.h"

using namespace codectest;

namespace {

// Writing leaves the stream at its end, so it is rewound to 0 before the picture reads it.
void LoadBytes(TGraphic& graphic, const QByteArray& bytes)
{
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    graphic.LoadFromStream(&stream);
}

// The header is 40 bytes, so the pixel offset is 14 + 40 = 54 plus the palette. clrUsed is the
// palette length over 4 bytes per entry, and both axes get 3780 pixels per metre.
QByteArray Bmp(int bits, uint32_t compression, const QByteArray& palette, const QByteArray& pixels, int width = 2,
               int height = 1)
{
    QByteArray h;
    for (const uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        PutU32LE(h, v);
    PutU16LE(h, 1);
    PutU16LE(h, uint32_t(bits));
    for (const uint32_t v : {compression, uint32_t(pixels.size()), 3780u, 3780u, uint32_t(palette.size() / 4), 0u})
        PutU32LE(h, v);
    QByteArray f("BM");
    PutU32LE(f, uint32_t(54 + palette.size() + pixels.size()));
    PutU32LE(f, 0);
    PutU32LE(f, uint32_t(54 + palette.size()));
    return f + h + palette + pixels;
}

} // namespace

TEST(QvBmpGraphic, LoadsEachLayoutIntoItsPictureFormat)
{
    struct Case {
        const char* name;
        QByteArray file;
        TDibPixelFormat format;
        int sourceBits;
        uint32_t firstPixel;
    };
    // Two entries; entry 1 stores B ff, G 80, R 40, which Pixels returns as 0x4080FF with red in
    // the high byte.
    const QByteArray palette = QByteArray::fromHex("00000000" "ff804000");
    // 16-bit files load as 24-bit pictures and 24-bit files as 32-bit ones, while the source depth
    // is still reported.
    const Case cases[] = {
        {"24 bits", Bmp(24, 0, {}, QByteArray::fromHex("0a0b0c0d0e0f0000")), TDibPixelFormat::dpf32Bit, 24, 0x0C0B0A},
        {"32 bits", Bmp(32, 0, {}, QByteArray::fromHex("0a0b0c770d0e0f88")), TDibPixelFormat::dpf32Bit, 32, 0x0C0B0A},
        {"8 bits", Bmp(8, 0, palette, QByteArray::fromHex("01000000")), TDibPixelFormat::dpf8Bit, 8, 0x4080FF},
        {"8 bits RLE", Bmp(8, 1, palette, QByteArray::fromHex("02010001")), TDibPixelFormat::dpf8Bit, 8, 0x4080FF},
        {"16 bits", Bmp(16, 0, {}, QByteArray::fromHex("1f7c0000")), TDibPixelFormat::dpf24Bit, 16, 0xFF00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQvBmpGraphic picture;
        LoadBytes(picture, c.file);
        EXPECT_EQ(picture.PixelFormat(), c.format);
        EXPECT_EQ(picture.GetSourceBitDepth(), c.sourceBits);
        // Only RGB is compared; the top byte is masked off.
        EXPECT_EQ(picture.Pixels(0, 0) & 0xFFFFFF, c.firstPixel);
        EXPECT_EQ(picture.XResolution(), 96);
    }
    TQvBmpGraphic picture;
    LoadBytes(picture, cases[0].file);
    // The 24-bit source gains an alpha byte of 255 in its 32-bit picture.
    EXPECT_EQ(static_cast<const uint8_t*>(picture.ConstScanLine(0))[3], 255);
    // Saving a loaded 24-bit file writes a 32-bit file.
    TMemoryStream out;
    // Saving writes the 32-bit picture, not the 24-bit layout it came from.
    picture.SaveToStream(&out);
    TBmpFileInfo info;
    DecodeBmp(out.ToByteArray(), &info);
    EXPECT_EQ(info.BitCount, 32);
    EXPECT_EQ(picture.GetFormatName(), QStringLiteral("BMP"));
    EXPECT_EQ(picture.GetFormatDetails()->Count(), 0);

    void* depth = nullptr;
    EXPECT_EQ(picture.QueryInterface(ISourceBitDepth::IID, &depth), S_OK);
    TQvBmpGraphic copy;
    // Assign carries the source bit count along with the pixels.
    copy.Assign(&picture);
    EXPECT_EQ(copy.SourceBitCount(), 24);
    EXPECT_EQ(copy.Pixels(1, 0), picture.Pixels(1, 0));

    // A failing load names the format's own message.
    try {
        // Width 0 makes the header invalid.
        LoadBytes(picture, Bmp(24, 0, {}, {}, 0));
        ADD_FAILURE() << "no error";
    } catch (const EQvBmpGraphicException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bitmap image is not valid"));
    }

    // The check starts at position 1, finds BM there, and must leave the position where it was.
    TMemoryStream stream;
    stream.WriteBuffer("xBMy", 4);
    stream.SetPosition(1);
    EXPECT_TRUE(picture.CanLoadFromStream(&stream));
    EXPECT_EQ(stream.Position(), 1);
}

TEST(QvCodecPictures, RegistrationAndDetails)
{
    RegisterQvBmpGraphic();
    RegisterQvPsdGraphic();
    RegisterQvPcdGraphic();
    // Lookup ignores the case of the extension.
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("a.BMP")), GraphicClassOf<TQvBmpGraphic>());
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("a.psd")), GraphicClassOf<TQvPsdGraphic>());
    EXPECT_EQ(GraphicClassForFile(QStringLiteral("a.pcd")), GraphicClassOf<TQvPCDGraphic>());
    EXPECT_EQ(TPicture::GraphicClassForExtension(QStringLiteral("psd")), GraphicClassOf<TQvPsdGraphic>());
    UnregisterQvBmpGraphic();
    UnregisterQvPsdGraphic();
    UnregisterQvPcdGraphic();
    // Once unregistered, pcd no longer maps to the PCD class.
    EXPECT_NE(TPicture::GraphicClassForExtension(QStringLiteral("pcd")), GraphicClassOf<TQvPCDGraphic>());

    TQvPCDGraphic pcd;
    EXPECT_EQ(pcd.Resolution(), 3);
    EXPECT_EQ(pcd.GetFormatName(), QStringLiteral("PCD"));
    EXPECT_EQ(pcd.GetFormatDetails()->Count(), 0);
}

TEST(QvPsdGraphic, LoadsAndDescribesItself)
{
    TESSARO_REQUIRE_PROGRAM("convert");
    testsupport::Sandbox sandbox;
    const QString source = sandbox.FilePath(QStringLiteral("s.png"));
    ASSERT_TRUE(Pattern(9, 4, 50).save(source));
    const QString file = sandbox.FilePath(QStringLiteral("s.psd"));
    // A PSD with 16 bits per channel, written by convert.
    RunProgram(QStringLiteral("convert"), {source, QStringLiteral("-depth"), QStringLiteral("16"), file});
    TQvPsdGraphic picture;
    picture.LoadFromFile(file);
    EXPECT_EQ(picture.PixelFormat(), TDibPixelFormat::dpf32Bit);
    EXPECT_EQ(picture.Width(), 9);
    EXPECT_EQ(picture.GetFormatName(), QStringLiteral("PSD"));
    const TStrings* details = picture.GetFormatDetails();
    ASSERT_EQ(details->Count(), 3);
    EXPECT_EQ(details->Strings(0), QStringLiteral("RGB Color"));
    EXPECT_EQ(details->Strings(1), QStringLiteral("4 channel(s)"));  // with its alpha channel
    EXPECT_EQ(details->Strings(2), QStringLiteral("16 bits/channel"));
    EXPECT_EQ(picture.Pixels(2, 1) & 0xFFFFFF, uint32_t(Pattern(9, 4, 50).pixel(2, 1)) & 0xFFFFFF);

    // A failed load keeps the picture as it was.
    TMemoryStream bad;
    // Six bytes: the signature and a partial field, ending before the rest of the header.
    bad.WriteBuffer("8BPS\0\2", 6);
    bad.SetPosition(0);
    EXPECT_THROW(picture.LoadFromStream(&bad), EPSDReadingException);
    EXPECT_EQ(picture.Width(), 9);
}
