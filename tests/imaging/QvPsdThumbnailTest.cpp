/*
 * Checks that TQvPsdGraphic's thumbnail interface loads the embedded JPEG thumbnail and refuses a
 * file without one, and that a full load still works and is stopped once the graphic has been
 * terminated. Psd builds the file in memory, and StreamOf turns it into a rewound stream.
 */
#include "imaging/codecs/QvPsdGraphic.h"
#include "tests/imaging/CodecTestKit.h"

using namespace codectest;

namespace {

void PutU16BE(QByteArray& out, uint32_t v) { out.append(char(v >> 8)).append(char(v)); }
void PutU32BE(QByteArray& out, uint32_t v)
{
    PutU16BE(out, v >> 16);
    PutU16BE(out, v);
}

// A 3 x 2 RGB Photoshop file, raw, optionally with a JPEG thumbnail resource (1036).
QByteArray Psd(const QByteArray& thumbnail)
{
    // Header: version 1, 3 channels, 2 rows, 3 columns, 8 bits, mode 3; the image is 3 wide and 2
    // high.
    QByteArray f("8BPS");
    PutU16BE(f, 1);
    f += QByteArray(6, '\0');
    PutU16BE(f, 3);
    PutU32BE(f, 2);
    PutU32BE(f, 3);
    PutU16BE(f, 8);
    PutU16BE(f, 3);
    PutU32BE(f, 0);  // colour mode data
    QByteArray resources;
    if (!thumbnail.isEmpty()) {
        resources += "8BIM";
        PutU16BE(resources, 1036);
        PutU16BE(resources, 0);  // empty name and its padding
        // The block holds the 28-byte thumbnail header plus the JPEG; the header fields describe a
        // 16 x 12, 24-bit image with 48-byte rows (16 x 3) and 576 bytes in all (48 x 12).
        PutU32BE(resources, uint32_t(28 + thumbnail.size()));
        for (const uint32_t v : {1u, 16u, 12u, 48u, 576u, uint32_t(thumbnail.size())})
            PutU32BE(resources, v);
        PutU16BE(resources, 24);
        PutU16BE(resources, 1);
        resources += thumbnail;
        if (resources.size() % 2)
            resources += '\0';
    }
    PutU32BE(f, uint32_t(resources.size()));
    f += resources;
    PutU32BE(f, 0);  // layer section
    PutU16BE(f, 0);  // raw
    // Raw planes: 3 channels x 2 rows x 3 columns = 18 bytes.
    return f + QByteArray(3 * 2 * 3, '\x80');
}

// The stream belongs to the caller and must outlive every use of the returned pointer.
TMemoryStream* StreamOf(TMemoryStream& stream, const QByteArray& bytes)
{
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    return &stream;
}

} // namespace

TEST(TQvPsdGraphic, ThumbnailSourceAndTermination)
{
    TESSARO_REQUIRE_PROGRAM("cjpeg");
    testsupport::Sandbox sandbox;
    const QString ppm = sandbox.FilePath(QStringLiteral("t.ppm"));
    ASSERT_TRUE(Pattern(16, 12, 9).save(ppm, "PPM"));
    const QString jpg = sandbox.FilePath(QStringLiteral("t.jpg"));
    RunProgram(QStringLiteral("cjpeg"), {QStringLiteral("-outfile"), jpg, ppm});
    const QByteArray thumbnail = testsupport::ReadFileBytes(jpg);

    TQvPsdGraphic picture;
    ComPtr<IThumbnailSource> source = QueryGraphicInterface<IThumbnailSource>(picture.AsUnknown());
    ASSERT_TRUE(source);
    TMemoryStream withThumbnail;
    source->LoadThumbnail(StreamOf(withThumbnail, Psd(thumbnail)));
    // The size is the thumbnail's 16 x 12, not the file's 3 x 2.
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(picture.Height(), 12);
    TMemoryStream without;
    try {
        source->LoadThumbnail(StreamOf(without, Psd({})));
        ADD_FAILURE() << "no error";
    } catch (const EQvPSDGraphicException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("PSD image does not contain thumbnail"));
    }

    // The whole file loads; once terminated, a load stops before its first row.
    TMemoryStream whole;
    picture.LoadFromStream(StreamOf(whole, Psd(thumbnail)));
    EXPECT_EQ(picture.Width(), 3);
    ComPtr<ITerminable> terminable = QueryGraphicInterface<ITerminable>(picture.AsUnknown());
    ASSERT_TRUE(terminable);
    terminable->Terminate();
    whole.SetPosition(0);
    try {
        picture.LoadFromStream(&whole);
        ADD_FAILURE() << "loaded";
    } catch (const EQvTerminateException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQvPsdGraphic: image loading terminated"));
    }
}
