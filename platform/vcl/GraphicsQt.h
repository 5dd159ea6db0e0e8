#pragma once
// The drawing form of a TFont: a QFont with its face, pixel height and style. Only code that
// draws text includes this header (it needs Qt Gui). The font's colour is the painter's pen and
// not part of the QFont; the character set has no meaning for Qt's Unicode text.

#include "platform/vcl/Graphics.h"

#include <QFont>

#include <algorithm>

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
