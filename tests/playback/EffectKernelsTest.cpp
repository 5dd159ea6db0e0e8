#include "effects/EffectKernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using effects::TEffectKind;

// Three small pictures of distinct pixels, with rows padded past the visible width as the host's
// bitmaps are.
struct Pictures {
    static constexpr int kWidth = 37, kHeight = 23, kStride = 64 * 4;
    std::vector<uint8_t> oldPixels, newPixels, workPixels;
    TTransitionBitmap oldBitmap, newBitmap, workBitmap;

    Pictures() : oldPixels(kStride * kHeight), newPixels(kStride * kHeight), workPixels(kStride * kHeight, 0x55)
    {
        for (size_t i = 0; i < oldPixels.size(); ++i) {
            oldPixels[i] = static_cast<uint8_t>(i * 7 + 3);
            newPixels[i] = static_cast<uint8_t>(255 - i * 13);
        }
        oldBitmap = {oldPixels.data(), kWidth, kHeight, kStride};
        newBitmap = {newPixels.data(), kWidth, kHeight, kStride};
        workBitmap = {workPixels.data(), kWidth, kHeight, kStride};
    }
    effects::TFrame frame() const { return {&oldBitmap, &newBitmap, &workBitmap, TRect{0, 0, kWidth, kHeight}}; }
    bool workEquals(const std::vector<uint8_t>& other) const
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                if (workPixels[y * kStride + x] != other[y * kStride + x])
                    return false;
        return true;
    }
};

const TEffectKind kAllKinds[] = {
    TEffectKind::CrossFade, TEffectKind::FadeThroughBlack, TEffectKind::WipeLeft, TEffectKind::WipeRight,
    TEffectKind::WipeUp,    TEffectKind::WipeDown,         TEffectKind::PushLeft, TEffectKind::PushRight,
    TEffectKind::PushUp,    TEffectKind::PushDown,         TEffectKind::Blinds,   TEffectKind::Iris,
};

} // namespace

TEST(EffectKernels, EndsAreExactAndTheMiddleIsBetween)
{
    for (TEffectKind kind : kAllKinds) {
        Pictures pictures;
        effects::ComposeFrame(kind, pictures.frame(), 1.0);
        EXPECT_TRUE(pictures.workEquals(pictures.newPixels)) << int(kind);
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
    TTransitionBitmap small{nullptr, 10, 5, 40}, large{nullptr, 20, 8, 80};
    const TRect clipped = effects::ClipFrameRect(TRect{-3, 2, 50, 40}, large, small, large);
    EXPECT_EQ(clipped.Left, 0);
    EXPECT_EQ(clipped.Top, 2);
    EXPECT_EQ(clipped.Right, 10);
    EXPECT_EQ(clipped.Bottom, 5);
}
