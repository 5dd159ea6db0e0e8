/*
 * Checks the transition kernels: ComposeFrame fills the work bitmap with a mix of the old and new
 * bitmaps for each effect kind at a given progress, ClipFrameRect narrows a frame rectangle to
 * what all three bitmaps cover, and BlendRowWith blends rows of 32-bit pixels along the plain,
 * SSE2 or AVX2 path. Pictures owns the pixel buffers behind three TTransitionBitmap views and
 * hands them to ComposeFrame as one TFrame. Its comparison looks only at visible bytes, so padding
 * is checked on its own. The blend test compares every available path with a per-channel formula
 * written out in the test.
 */
#include "effects/EffectKernels.h"
#include "effects/BlendKernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using effects::TEffectKind;

// Three small pictures of distinct pixels, with rows padded past the visible width as the host's
// bitmaps are.
struct Pictures {
    // Each row holds 64 pixels of 4 bytes, which is 256 bytes, but only 37 pixels (148 bytes) are
    // visible, so bytes 148 to 255 of every row are padding.
    static constexpr int kWidth = 37, kHeight = 23, kStride = 64 * 4;
    std::vector<uint8_t> oldPixels, newPixels, workPixels;
    // The bitmaps hold pointers into the vectors above, so a copy of a Pictures would still point
    // at the original's buffers.
    TTransitionBitmap oldBitmap, newBitmap, workBitmap;

    // The work buffer starts filled with 0x55, so any byte a kernel leaves alone, padding
    // included, keeps a known value.
    Pictures() : oldPixels(kStride * kHeight), newPixels(kStride * kHeight), workPixels(kStride * kHeight, 0x55)
    {
        for (size_t i = 0; i < oldPixels.size(); ++i) {
            // Old and new bytes follow different patterns, both wrapped to 8 bits; for i = 1 the
            // old byte is 10 and the new byte is 242.
            oldPixels[i] = static_cast<uint8_t>(i * 7 + 3);
            newPixels[i] = static_cast<uint8_t>(255 - i * 13);
        }
        oldBitmap = {oldPixels.data(), kWidth, kHeight, kStride};
        newBitmap = {newPixels.data(), kWidth, kHeight, kStride};
        workBitmap = {workPixels.data(), kWidth, kHeight, kStride};
    }
    // The frame rect covers the whole picture, and the frame holds the bitmaps' addresses, so it
    // is only usable while this Pictures lives.
    effects::TFrame frame() const { return {&oldBitmap, &newBitmap, &workBitmap, TRect{0, 0, kWidth, kHeight}}; }
    // Compares only the first kWidth * 4 bytes of each row and leaves the padding out.
    bool workEquals(const std::vector<uint8_t>& other) const
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                if (workPixels[y * kStride + x] != other[y * kStride + x])
                    return false;
        return true;
    }
};

// ComposeFrame is tested only with the kinds listed here.
const TEffectKind kAllKinds[] = {
    TEffectKind::CrossFade, TEffectKind::FadeThroughBlack, TEffectKind::WipeLeft, TEffectKind::WipeRight,
    TEffectKind::WipeUp,    TEffectKind::WipeDown,         TEffectKind::PushLeft, TEffectKind::PushRight,
    TEffectKind::PushUp,    TEffectKind::PushDown,         TEffectKind::Blinds,   TEffectKind::Iris,
};

} // namespace

TEST(EffectKernels, EndsAreExactAndTheMiddleIsBetween)
{
    for (TEffectKind kind : kAllKinds) {
        // Each kind gets a fresh Pictures, so no kind sees another kind's output.
        Pictures pictures;
        effects::ComposeFrame(kind, pictures.frame(), 1.0);
        EXPECT_TRUE(pictures.workEquals(pictures.newPixels)) << int(kind);
        // At 0.5 the work picture must differ from both ends, which catches a kernel that jumps
        // straight to one picture.
        effects::ComposeFrame(kind, pictures.frame(), 0.5);
        EXPECT_FALSE(pictures.workEquals(pictures.newPixels)) << int(kind);
        EXPECT_FALSE(pictures.workEquals(pictures.oldPixels)) << int(kind);
        if (kind != TEffectKind::FadeThroughBlack) {  // which starts from the old picture only at its start
            effects::ComposeFrame(kind, pictures.frame(), 0.0);
            EXPECT_TRUE(pictures.workEquals(pictures.oldPixels)) << int(kind);
        }
        // Padding beyond the visible width is never written.
        EXPECT_EQ(pictures.workPixels[Pictures::kStride - 1], 0x55) << int(kind);
    }
}

TEST(EffectKernels, RectIsClippedToTheSmallestBitmap)
{
    // These bitmaps have no pixels, so only their sizes take part in the clipping.
    TTransitionBitmap small{nullptr, 10, 5, 40}, large{nullptr, 20, 8, 80};
    // Trace: left -3 rises to 0 and top 2 stays; right 50 and bottom 40 fall to the small bitmap's
    // 10 and 5, although the other two bitmaps are 20 by 8.
    const TRect clipped = effects::ClipFrameRect(TRect{-3, 2, 50, 40}, large, small, large);
    EXPECT_EQ(clipped.Left, 0);
    EXPECT_EQ(clipped.Top, 2);
    EXPECT_EQ(clipped.Right, 10);
    EXPECT_EQ(clipped.Bottom, 5);
}

// Every vectorised form of the blend gives the pixels of the plain per-channel formula, for every
// weight, any row length (tails shorter than a vector) and any alignment.
TEST(EffectKernels, VectorisedBlendsGiveThePlainPixels)
{
    constexpr int kCount = 75;
    // The one spare element lets offset 1 start a row on a misaligned address and still read
    // kCount - 1 pixels in range.
    std::vector<uint32_t> from(kCount + 1), to(kCount + 1);
    uint32_t seed = 12345;
    for (int i = 0; i <= kCount; ++i) {
        // A linear congruential step gives repeatable pseudo-random pixels.
        seed = seed * 1664525u + 1013904223u;
        from[size_t(i)] = seed;
        seed = seed * 1664525u + 1013904223u;
        // Every seventh target is all ones and the other fifths are zero, which puts channel
        // extremes of 255 and 0 into the rows; index 0 is all ones.
        to[size_t(i)] = i % 7 == 0 ? 0xFFFFFFFFu : i % 5 == 0 ? 0u : seed;
    }
    auto expected = [](uint32_t a, uint32_t b, uint32_t weight) {
        uint32_t pixel = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Each channel is (a * (256 - w) + b * w) >> 8. With a = 200, b = 100 and w = 64 this
            // is (38400 + 6400) >> 8 = 175, and w = 0 or 256 returns a or b exactly.
            const uint32_t channel = (((a >> shift) & 0xFF) * (256 - weight) + ((b >> shift) & 0xFF) * weight) >> 8;
            pixel |= channel << shift;
        }
        return pixel;
    };
    for (const effects::TBlendPath path : {effects::TBlendPath::Plain, effects::TBlendPath::Sse2,
                                           effects::TBlendPath::Avx2}) {
        // Paths the CPU cannot run are skipped, not failed.
        if (!effects::BlendPathAvailable(path))
            continue;
        SCOPED_TRACE(int(path));
        // Counts around 4 and 8 pixels, the number of 32-bit pixels an SSE2 or AVX2 register
        // holds, test the vector bodies and the short tails; a count of 0 checks that an empty row
        // writes nothing.
        for (uint32_t weight = 0; weight <= 256; ++weight)
            for (const int offset : {0, 1})
                for (const int count : {0, 1, 3, 4, 7, 8, 9, 16, 31, kCount - offset}) {
                    // The extra slot holds a sentinel that must survive, which shows that nothing
                    // is written past count.
                    std::vector<uint32_t> out(size_t(count) + 1, 0xDEADBEEFu);
                    effects::BlendRowWith(path, from.data() + offset, to.data() + offset, out.data(), count, weight);
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(out[size_t(i)], expected(from[size_t(i + offset)], to[size_t(i + offset)], weight))
                            << "weight " << weight << " count " << count << " pixel " << i;
                    EXPECT_EQ(out[size_t(count)], 0xDEADBEEFu);
                }
    }
}
