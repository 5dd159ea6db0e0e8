/*
 * Converts stored TColor values to and from QColor. A plain colour is read as bytes $00BBGGRR. For
 * a system colour, the low byte picks a palette role and group through SystemColorRole, and these
 * are looked up in the given palette or the application palette.
 */
#include "Graphics.h"

#include <QGuiApplication>

QPalette::ColorRole SystemColorRole(int index, QPalette::ColorGroup* group)
{
    if (group)
        *group = QPalette::Active;
    switch (index) {
    case 0:
        return QPalette::Button; // scroll bar
    case 1:
        return QPalette::Window; // desktop
    case 2:
        return QPalette::Highlight; // active caption
    case 3:
        return QPalette::Mid; // inactive caption
    case 4:
        return QPalette::Window; // menu
    case 5:
        return QPalette::Base; // window
    case 6:
        return QPalette::Shadow; // window frame
    case 7:
        return QPalette::WindowText; // menu text
    case 8:
        return QPalette::Text; // window text
    case 9:
        return QPalette::HighlightedText; // caption text
    case 10:
        return QPalette::Button; // active border
    case 11:
        return QPalette::Button; // inactive border
    case 12:
        return QPalette::Dark; // application work space
    case 13:
        return QPalette::Highlight;
    case 14:
        return QPalette::HighlightedText;
    case 15:
        return QPalette::Button; // button face
    case 16:
        return QPalette::Dark; // button shadow
    // Grey text is the only number read from the Disabled group; every other case keeps Active.
    case 17: // grey text
        if (group)
            *group = QPalette::Disabled;
        return QPalette::Text;
    case 18:
        return QPalette::ButtonText;
    case 19:
        return QPalette::Light; // inactive caption text
    case 20:
        return QPalette::Light; // button highlight
    case 21:
        return QPalette::Shadow; // 3-D dark shadow
    case 22:
        return QPalette::Midlight; // 3-D light
    case 23:
        return QPalette::ToolTipText;
    case 24:
        return QPalette::ToolTipBase;
    // Numbers above 24 fall back to Window.
    default:
        return QPalette::Window;
    }
}

QColor ColorToQColor(TColor color, const QPalette* palette)
{
    if (color == clNone)
        return {};
    if (IsSystemColor(color)) {
        const QPalette pal = palette ? *palette : QGuiApplication::palette();
        QPalette::ColorGroup group;
        // Only the low byte is used: clGrayText ($FF000011) gives number 17, which reads the
        // Disabled Text colour of the palette.
        const QPalette::ColorRole role = SystemColorRole(color & 0xFF, &group);
        return pal.color(group, role);
    }
    const uint32_t value = uint32_t(color);
    // Red is the low byte: $00336699 gives red $99, green $66 and blue $33.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color)
{
    // Alpha is dropped, and the result's top byte is always zero, so it never reads as a system
    // colour.
    return TColor(uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16);
}

TColor ColorToRGB(TColor color, const QPalette* palette)
{
    if (!IsSystemColor(color))
        return color;
    return QColorToColor(ColorToQColor(color, palette));
}
