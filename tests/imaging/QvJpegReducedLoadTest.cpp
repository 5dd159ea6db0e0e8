/*
 * Checks that the JPEG class decodes at a reduced scale when a smaller size is enough, and that
 * the result still matches the full image. The smaller size can come from SetMinimumLoadSize, or
 * from a TPictureLoadSizeScope callback that receives the full image size. The expected results
 * follow one rule: the smallest scale of 1/2, 1/4 or 1/8 whose rounded-up size still covers the
 * request on both axes, with full size when none does.
 */
#include "imaging/codecs/QvJpegGraphic.h"
#include "imaging/core/PictureLoadSize.h"
#include "tests/support/PhotoLike.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

QByteArray Jpeg(int w, int h)
{
    TQvJpegGraphic picture;
    picture.NewImage(w, h, TDibPixelFormat::dpf32Bit, nullptr, 72, 72);
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint32_t*>(picture.ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu; // red left, blue right (B,G,R,A bytes)
    }
    picture.SetQuality(95);
    TMemoryStream stream;
    picture.SaveToStream(&stream);
    // The saved bytes are copied out of the stream's memory, so the test file has no link to the
    // picture.
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), int(stream.Size()));
}

} // namespace

TEST(TQvJpegGraphic, LoadsReducedWhenOnlyASmallerSizeIsNeeded)
{
    const QByteArray file = Jpeg(400, 300);
    struct Case {
        TSize least;
        int w, h;
    };
    // Traced on 400 x 300: at 1/8, 300 / 8 = 37.5 rounds up to 38. A request of 64 x 70 is covered
    // by 1/4 (100 x 75), but a height of 80 needs 1/2. A width of 201 is more than 1/2 gives
    // (200), so no reduction is used.
    const Case cases[] = {
        { { 0, 0 }, 400, 300 }, // the default: the whole size
        { { 50, 30 }, 50, 38 }, // 1/8, rounded up
        { { 128, 128 }, 200, 150 }, // 1/4 would be 100 x 75
        { { 64, 70 }, 100, 75 }, { { 64, 80 }, 200, 150 }, { { 201, 10 }, 400, 300 }, // no reduction covers it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.least.cx << "x" << c.least.cy);
        TQvJpegGraphic picture;
        picture.SetMinimumLoadSize(c.least);
        TMemoryStream stream;
        stream.WriteBuffer(file.constData(), file.size());
        stream.SetPosition(0);
        picture.LoadFromStream(&stream);
        EXPECT_EQ(picture.Width(), c.w);
        EXPECT_EQ(picture.Height(), c.h);
        // Still the same picture, only smaller.
        const auto* row = static_cast<const uint8_t*>(picture.ConstScanLine(c.h / 2));
        EXPECT_GT(row[2 * 4 + 2], 200); // red at the left
        EXPECT_LT(row[2 * 4 + 0], 60);
        EXPECT_GT(row[(c.w - 3) * 4 + 0], 200); // blue at the right
        EXPECT_LT(row[(c.w - 3) * 4 + 2], 60);
    }
}

TEST(TQvJpegGraphic, APictureDecodedForItsPlaceLooksLikeTheWholeOneShrunk)
{
    // A photo-like picture: grain and texture are where a reduced decode could go wrong.
    const QByteArray file = photolike::Jpeg(photolike::k2MP.width, photolike::k2MP.height, 3);
    const auto load = [&file](TQvJpegGraphic& picture) {
        TMemoryStream stream;
        stream.WriteBuffer(file.constData(), file.size());
        stream.SetPosition(0);
        picture.LoadFromStream(&stream);
        uint16_t format = 0;
        QImage image;
        // SaveToClipboardFormat provides the decoded picture as a QImage, so Qt can scale and
        // compare it.
        picture.SaveToClipboardFormat(format, image);
        return image;
    };
    TQvJpegGraphic whole;
    const QImage wholeImage = load(whole);
    struct Case {
        TSize place;
        int w, h;
    };
    const Case cases[] = {
        { { 800, 600 }, 800, 600 }, { { 300, 200 }, 400, 300 }, { { 150, 100 }, 200, 150 },
        { { 1000, 700 }, 1600, 1200 }, // no reduction covers it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.place.cx << "x" << c.place.cy);
        TSize asked { 0, 0 };
        TQvJpegGraphic picture;
        // The callback records the full size it is shown and returns the place to fill. For the
        // 1600 x 1200 photo, 300 x 200 gives 1/4 (400 x 300), 150 x 100 gives 1/8 (200 x 150), and
        // 1000 x 700 is more than 1/2 gives, so the full size is used.
        const TPictureLoadSizeScope scope([&](const TSize& imageSize) {
            asked = imageSize;
            return c.place;
        });
        const QImage reduced = load(picture);
        EXPECT_EQ(asked.cx, 1600);
        EXPECT_EQ(asked.cy, 1200);
        ASSERT_EQ(reduced.size(), QSize(c.w, c.h));
        // The whole decode, smoothly scaled to the same size, is the reference, and the mean level
        // difference from it may be at most 1.5.
        const QImage shrunk = wholeImage.scaled(c.w, c.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(photolike::MeanLevelDifference(reduced, shrunk), 1.5);
    }
}
