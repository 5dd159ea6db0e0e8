// Small files that claim huge pictures: every reader refuses them with its own message, fast and
// before it allocates for the claim.

#include "imaging/codecs/QvBmpGraphic.h"
#include "imaging/codecs/QvGifGraphic.h"
#include "imaging/codecs/QvPcdGraphic.h"
#include "imaging/codecs/QvPsdGraphic.h"
#include "imaging/codecs/QvTiffGraphic.h"
#include "tests/imaging/CodecTestKit.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

using namespace codectest;

namespace {

void PutU16BE(QByteArray& out, uint32_t value)
{
    out.append(char(value >> 8));
    out.append(char(value));
}

void PutU32BE(QByteArray& out, uint32_t value)
{
    PutU16BE(out, value >> 16);
    PutU16BE(out, value & 0xFFFF);
}

// A GIF whose single frame (size 0 in its descriptor) takes the 65535 x 1321 screen, with two
// bytes of code data.
QByteArray GifScreenFrame()
{
    QByteArray gif("GIF89a");
    PutU16LE(gif, 65535);
    PutU16LE(gif, 1321);
    gif.append("\x80\x00\x00", 3);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    gif.append(",\0\0\0\0\0\0\0\0\0", 10);
    gif.append("\x02\x02\x44\x01\x00;", 6);
    return gif;
}

// An animation of two 1 x 1 frames on a 16384 x 16384 screen (the pixel ceiling exactly).
QByteArray GifHugeScreenAnimation()
{
    QByteArray gif("GIF89a");
    PutU16LE(gif, 16384);
    PutU16LE(gif, 16384);
    gif.append("\x80\x00\x00", 3);
    gif.append("\x00\x00\x00\xff\xff\xff", 6);
    for (int frame = 0; frame < 2; ++frame)
        gif.append(QByteArray(",\0\0\0\0\x01\0\x01\0\0", 10) + QByteArray("\x02\x02\x4c\x01\x00", 5));
    gif.append(';');
    return gif;
}

// A 202-byte uncompressed 32-bit BMP claiming 4 x 14,024,848 pixels.
QByteArray BmpTallStrip()
{
    QByteArray bmp("BM");
    PutU32LE(bmp, 202);
    PutU32LE(bmp, 0);
    PutU32LE(bmp, 54);
    for (const uint32_t field : {40u, 4u, 14024848u})
        PutU32LE(bmp, field);
    PutU16LE(bmp, 1);
    PutU16LE(bmp, 32);
    for (int i = 0; i < 6; ++i)
        PutU32LE(bmp, 0);
    bmp.append(QByteArray(202 - bmp.size(), '\x7f'));
    return bmp;
}

// A Photoshop RGB file of `rows` x `columns`: raw with a few bytes of data, or PackBits whose rows
// are each one two-byte run of 128 bytes.
QByteArray PsdClaiming(uint32_t rows, uint32_t columns, bool packBits)
{
    QByteArray psd("8BPS");
    PutU16BE(psd, 1);
    psd.append(QByteArray(6, '\0'));
    PutU16BE(psd, 3);
    PutU32BE(psd, rows);
    PutU32BE(psd, columns);
    PutU16BE(psd, 8);
    PutU16BE(psd, 3);
    PutU32BE(psd, 0);  // colour mode data
    PutU32BE(psd, 0);  // image resources
    PutU32BE(psd, 0);  // layers
    PutU16BE(psd, packBits ? 1 : 0);
    if (!packBits) {
        psd.append(QByteArray(64, '\x10'));
        return psd;
    }
    for (uint32_t i = 0; i < 3 * rows; ++i)
        PutU16BE(psd, 2);
    for (uint32_t i = 0; i < 3 * rows; ++i)
        psd.append("\x81\x00", 2);
    return psd;
}

// A Photo CD image pack with its header and nothing of its pictures.
QByteArray PcdHeaderOnly()
{
    QByteArray pcd(8192, '\0');
    pcd.replace(2048, 3, "PCD");
    return pcd;
}

// A 150-byte RGB TIFF of 512 x 512 pixels with 16384 samples per pixel: one strip of 4 GB.
QByteArray TiffManySamples()
{
    QByteArray tif("II*\0", 4);
    PutU32LE(tif, 8);
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    const Entry entries[] = {{256, 3, 512}, {257, 3, 512}, {258, 3, 8},   {259, 3, 1},     {262, 3, 2},
                             {273, 4, 134}, {277, 3, 16384}, {278, 4, 512}, {279, 4, 16}, {284, 3, 1}};
    PutU16LE(tif, std::size(entries));
    for (const Entry& e : entries) {
        PutU16LE(tif, e.tag);
        PutU16LE(tif, e.type);
        PutU32LE(tif, 1);
        PutU32LE(tif, e.value);
    }
    PutU32LE(tif, 0);
    tif.append(QByteArray(16, '\x40'));
    return tif;
}

// The reader's message, or "no error".
QString LoadError(TGraphic& picture, const QByteArray& file)
{
    TMemoryStream stream;
    stream.WriteBuffer(file.constData(), file.size());
    stream.SetPosition(0);
    try {
        picture.LoadFromStream(&stream);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(SmallFileBombs, RefusedFastWithoutAllocatingForTheClaim)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TGraphic>()> make;
        QByteArray file;
        QString error;  // the start of the message
    };
    const auto gif = [] { return std::make_unique<TQvGifGraphic>(); };
    const Case cases[] = {
        {"GIF frame of the whole screen", gif, GifScreenFrame(), QStringLiteral("GIF encoded data is corrupt")},
        {"GIF animation screen", gif, GifHugeScreenAnimation(), QStringLiteral("GIF encoded data is corrupt")},
        {"uncompressed BMP", [] { return std::make_unique<TQvBmpGraphic>(); }, BmpTallStrip(),
         QStringLiteral("Bitmap image is not valid")},
        {"raw PSD", [] { return std::make_unique<TQvPsdGraphic>(); }, PsdClaiming(16000, 16000, false),
         QStringLiteral("Unexpected EOF while reading data chunk.")},
        {"PackBits PSD", [] { return std::make_unique<TQvPsdGraphic>(); }, PsdClaiming(4000, 16000, true),
         QStringLiteral("Unexpected EOF while reading data chunk.")},
        {"PCD header only", [] { return std::make_unique<TQvPCDGraphic>(); }, PcdHeaderOnly(),
         QStringLiteral("Stream read error")},
        {"TIFF with 16384 samples", [] { return std::make_unique<TQvTiffGraphic>(); }, TiffManySamples(),
         QStringLiteral("TIFF Exception: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Timing only loosely: the best of five tries, so a busy machine does not fail it.
        int64_t bestMs = INT64_MAX;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::unique_ptr<TGraphic> picture = c.make();
            QElapsedTimer timer;
            timer.start();
            const QString error = LoadError(*picture, c.file);
            bestMs = std::min<int64_t>(bestMs, timer.elapsed());
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        }
        // Reading what the claim would take costs seconds; the bound leaves room for a loaded,
        // address-checked run.
        EXPECT_LT(bestMs, 250);
        const std::unique_ptr<TGraphic> picture = c.make();
        const int64_t growth = PeakResidentGrowth([&] { LoadError(*picture, c.file); });
        if (growth >= 0) {
            EXPECT_LT(growth, 10 << 20);
        }
    }
}

// The limit leaves ordinary damage alone: an uncompressed BMP of up to a megapixel cut short still
// loads with its missing rows blank.
TEST(SmallFileBombs, ModestTruncationStillLoads)
{
    QByteArray bmp = BmpTallStrip();
    bmp.replace(22, 4, QByteArray("\x00\x01\x00\x00", 4));  // 256 rows, most of them missing
    TQvBmpGraphic picture;
    EXPECT_EQ(LoadError(picture, bmp), QStringLiteral("no error"));
    EXPECT_EQ(picture.GetHeight(), 256);
}
