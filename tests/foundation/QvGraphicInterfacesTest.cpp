/*
 * Checks that each anti-aliasing type survives a round trip through its name, that parsing ignores
 * case and rejects unknown names, and that the alpha-channel capability is bit zero of a
 * capability set.
 */
#include "foundation/documents/QvGraphicInterfaces.h"

#include <gtest/gtest.h>

TEST(QvGraphicInterfaces, AntiAliasingTypeNamesRoundTrip)
{
    for (auto value : {TAntiAliasingType::atNone, TAntiAliasingType::atFast, TAntiAliasingType::atQuality,
                       TAntiAliasingType::atSmart}) {
        TAntiAliasingType read = TAntiAliasingType::atNone;
        ASSERT_TRUE(TryStringToAntiAliasingType(AntiAliasingTypeToString(value), read));
        EXPECT_EQ(read, value);
    }
    TAntiAliasingType read = TAntiAliasingType::atFast;
    // Parsing ignores case, so the all-capitals spelling still yields atSmart over the atFast
    // start value.
    EXPECT_TRUE(TryStringToAntiAliasingType(QStringLiteral("ATSMART"), read));
    EXPECT_EQ(read, TAntiAliasingType::atSmart);
    EXPECT_FALSE(TryStringToAntiAliasingType(QStringLiteral("atBest"), read));
    EXPECT_EQ(AntiAliasingTypeToString(TAntiAliasingType::atQuality), QStringLiteral("atQuality"));
}

TEST(QvGraphicInterfaces, CapabilitySetUsesBitZeroForAlpha)
{
    EXPECT_EQ(GraphicCapabilitySet(gcAlphaChannel), 1u);
    EXPECT_TRUE(HasGraphicCapability(1, gcAlphaChannel));
    EXPECT_FALSE(HasGraphicCapability(0, gcAlphaChannel));
}
