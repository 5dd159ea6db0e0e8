#pragma once
// Colours and the font description of the component library. TFont is a plain description
// (face, size, style, colour, character set, pitch) that settings objects own and persist; it
// turns into a QFont only where text is drawn (FontToQFont in GraphicsQt.h). Its height is in pixels
// at a fixed 96 dots per inch, so stored documents never depend on the screen.
// An object is used by one thread at a time.

#include "platform/vcl/Classes.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vclgraphics/GraphicsTypes.h"  // TColor and the geometry types

#include <functional>

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
// System colours: the low byte is the colour's number.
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

constexpr bool IsSystemColor(TColor color) { return (uint32_t(color) >> 24) == 0xFF; }

// The border of a control: none or a single line.
enum TBorderStyle { bsNone, bsSingle };

enum TFontPitch { fpDefault, fpVariable, fpFixed };
TESSARO_ENUM_TYPEINFO(TFontPitch, "fpDefault", "fpVariable", "fpFixed")

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
TESSARO_ENUM_TYPEINFO(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
using TFontStyles = TSet<TFontStyle>;

using TFontCharset = uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// Published: Charset, Color, Height, Name, Pitch, Size, Style. Height is the character height in
// pixels at 96 dpi, negative as the component library stores it (-11 for 8 points); Size is in
// points and sets Height.
class TFont : public TPersistent {
    TESSARO_PUBLISHED
public:
    static constexpr int PixelsPerInch = 96;

    TFont();
    const char* className() const override { return "TFont"; }

    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Height() const { return height_; }
    void SetHeight(int height);
    QString Name() const { return name_; }
    void SetName(const QString& name);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    int Size() const;
    void SetSize(int size);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);

    // Copies all seven properties from another font.
    void Assign(const TPersistent* source) override;
    bool IsEqual(const TFont* other) const;

    // Called after every change.
    std::function<void(TObject*)> OnChange;

private:
    void Changed();

    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = 0;
    QString name_;
    TFontPitch pitch_ = fpDefault;
    TFontStyles style_;
};

// The component library's MulDiv: value * numerator / denominator rounded to the nearest
// integer, halves away from zero.
int MulDiv(int value, int numerator, int denominator);
