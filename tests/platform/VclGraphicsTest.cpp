#include "platform/vcl/GraphicsQt.h"
#include "platform/vclgraphics/PixelBuffer.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <limits>
#include <vector>

// The pixel routines and the controls resolve a system colour to the same palette colour, so a
// picture filled with clWindow matches the control it sits on.
TEST(SystemColors, PixelValuesAndControlsShareOneTable)
{
    QPalette palette = QGuiApplication::palette();
    const QPalette saved = palette;
    // Distinct colours per role, so that a role mix-up shows.
    int shade = 10;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
            palette.setColor(group, QPalette::ColorRole(role), QColor(shade, 255 - shade, (shade * 7) & 0xFF));
            shade += 3;
        }
    QGuiApplication::setPalette(palette);

    EXPECT_EQ(ColorToRGBValue(clWindow), palette.color(QPalette::Active, QPalette::Base).rgb() & 0xFFFFFFu);
    EXPECT_EQ(ColorToRGBValue(clWindowText), palette.color(QPalette::Active, QPalette::Text).rgb() & 0xFFFFFFu);
    for (int index = 0; index <= 30; ++index) {
        SCOPED_TRACE(index);
        const TColor color = clSystemColor | index;
        EXPECT_EQ(ColorToRGBValue(color), ColorToQColor(color).rgb() & 0xFFFFFFu);
    }
    // Plain colours only change byte order.
    EXPECT_EQ(ColorToRGBValue(TColor(0x00332211)), 0x112233u);
    QGuiApplication::setPalette(saved);
}

// Pixel buffers: those that round up to whole 2 MB pages with at most an eighth more lie on 2 MB
// boundaries (huge pages); the others are plain memory; a size that cannot be rounded gives none.
TEST(PixelBuffers, HugePagesOnlyWhereRoundingWastesLittle)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    struct Case {
        size_t size;
        bool aligned;
    };
    const Case cases[] = {
        {800 * 600 * 4, true}, {640 * 480 * 4, false}, {(size_t(16) << 20) + 1, true}, {size_t(3) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TPixelBuffer buffer = AllocatePixelBuffer(c.size);
        ASSERT_TRUE(buffer);
        buffer[0] = 1;
        buffer[c.size - 1] = 2;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % kHugePage == 0, c.aligned);
    }
    EXPECT_TRUE(AllocatePixelBuffer(0));
    EXPECT_FALSE(AllocatePixelBuffer(std::numeric_limits<size_t>::max() - 100));
}

// A freed large buffer serves the next buffer of its size; the pool keeps only the newest few,
// and small buffers never wait in it.
TEST(PixelBuffers, FreedLargeBuffersAreReusedFromASmallPool)
{
    ReleasePooledPixelBuffers();
    const size_t camera = size_t(4000) * 3000 * 4;
    uint8_t* first = AllocatePixelBuffer(camera).get();
    EXPECT_GE(PooledPixelBytes(), camera);
    TPixelBuffer again = AllocatePixelBuffer(camera);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(PooledPixelBytes(), 0u);
    {
        std::vector<TPixelBuffer> buffers;
        for (size_t mb = 8; mb <= 22; mb += 2)
            buffers.push_back(AllocatePixelBuffer(mb << 20));
        buffers.push_back(AllocatePixelBuffer(640 * 480 * 4));
    }
    static_assert(kPooledBuffers == 4);
    EXPECT_EQ(PooledPixelBytes(), size_t(16 + 18 + 20 + 22) << 20);
    ReleasePooledPixelBuffers();
    EXPECT_EQ(PooledPixelBytes(), 0u);
}
