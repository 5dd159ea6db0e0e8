#pragma once
// Colours as the documents and settings store them: $00BBGGRR for a plain
// colour, top byte $FF for a system colour (low byte = its number), and
// $1FFFFFFF for "no colour". Every control resolves them through
// ColorToQColor so system colours follow the application palette.

#include <QColor>
#include <QPalette>

#include <cstdint>

using TColor = int32_t;

constexpr TColor clSystemColor = TColor(0xFF000000);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;

inline constexpr bool IsSystemColor(TColor color)
{
    return (uint32_t(color) >> 24) == 0xFF;
}

// The palette role a system colour number stands for; Window for unknown numbers.
QPalette::ColorRole SystemColorRole(int index, QPalette::ColorGroup* group = nullptr);

// A stored colour as a QColor: system colours from palette (the application
// palette when null), plain colours from their bytes. clNone gives an
// invalid QColor.
QColor ColorToQColor(TColor color, const QPalette* palette = nullptr);

// The stored value of a plain colour ($00BBGGRR).
TColor QColorToColor(const QColor& color);

// A system colour resolved to $00BBGGRR; plain colours unchanged.
TColor ColorToRGB(TColor color, const QPalette* palette = nullptr);
