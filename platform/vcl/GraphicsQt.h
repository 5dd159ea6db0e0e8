#pragma once
// The drawing forms of colours and fonts. Only code that draws includes this header (it needs
// Qt Gui).
// Colours: a system colour resolves through a QPalette (the application palette unless one is
// given), so every control follows the palette; clNone gives an invalid QColor.
// Fonts: a QFont with the TFont's face, pixel height and style. The font's colour is the
// painter's pen and not part of the QFont; the character set has no meaning for Qt's Unicode text.

#include "platform/vcl/Graphics.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <iterator>

inline QFont FontToQFont(const TFont& font)
{
    QFont result(font.Name());
    // Height is in pixels at 96 dpi: negative for the character height, positive for the cell
    // height with its leading; either is close to the pixel size Qt asks for.
    const int pixels = std::min(font.Height() < 0 ? -int64_t(font.Height()) : int64_t(font.Height()), int64_t(32767));
    if (pixels > 0) result.setPixelSize(int(pixels));
    result.setBold(font.Style().Contains(fsBold));
    result.setItalic(font.Style().Contains(fsItalic));
    result.setUnderline(font.Style().Contains(fsUnderline));
    result.setStrikeOut(font.Style().Contains(fsStrikeOut));
    if (font.Pitch() == fpFixed) {
        result.setFixedPitch(true);
        result.setStyleHint(QFont::Monospace);
    }
    return result;
}

// The palette role (and group) a system colour number stands for; Window for unknown numbers.
inline QPalette::ColorRole SystemColorRole(int index, QPalette::ColorGroup* group = nullptr)
{
    static const QPalette::ColorRole roles[] = {
        QPalette::Button, // 0 scroll bar
        QPalette::Window, // 1 desktop
        QPalette::Highlight, // 2 active caption
        QPalette::Mid, // 3 inactive caption
        QPalette::Window, // 4 menu
        QPalette::Base, // 5 window
        QPalette::Shadow, // 6 window frame
        QPalette::WindowText, // 7 menu text
        QPalette::Text, // 8 window text
        QPalette::HighlightedText, // 9 caption text
        QPalette::Button, // 10 active border
        QPalette::Button, // 11 inactive border
        QPalette::Dark, // 12 application work space
        QPalette::Highlight, // 13 highlight
        QPalette::HighlightedText, // 14 highlight text
        QPalette::Button, // 15 button face
        QPalette::Dark, // 16 button shadow
        QPalette::Text, // 17 grey text (disabled group)
        QPalette::ButtonText, // 18 button text
        QPalette::Light, // 19 inactive caption text
        QPalette::Light, // 20 button highlight
        QPalette::Shadow, // 21 3-D dark shadow
        QPalette::Midlight, // 22 3-D light
        QPalette::ToolTipText, // 23 info text
        QPalette::ToolTipBase, // 24 info background
    };
    if (group)
        *group = index == 17 ? QPalette::Disabled : QPalette::Active;
    if (index < 0 || index >= int(std::size(roles)))
        return QPalette::Window;
    return roles[index];
}

inline QColor ColorToQColor(TColor color, const QPalette* palette = nullptr)
{
    if (color == clNone)
        return {};
    if (IsSystemColor(color)) {
        const QPalette pal = palette ? *palette : QGuiApplication::palette();
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = SystemColorRole(color & 0xFF, &group);
        return pal.color(group, role);
    }
    const uint32_t value = uint32_t(color);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The stored value (0x00BBGGRR) of a colour.
inline TColor QColorToColor(const QColor& color)
{
    return TColor(uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16);
}

// A system colour resolved to 0x00BBGGRR; other colours unchanged.
inline TColor ColorToRGB(TColor color, const QPalette* palette = nullptr)
{
    return IsSystemColor(color) ? QColorToColor(ColorToQColor(color, palette)) : color;
}
