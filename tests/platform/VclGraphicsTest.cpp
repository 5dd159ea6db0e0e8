#include "platform/vcl/GraphicsQt.h"
#include "platform/vclgraphics/VclGraphics.h"
#include "tests/support/TestSupport.h"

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
