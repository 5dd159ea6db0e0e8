/*
 * Scales integers with rounding for TFont, whose setters store a value and call OnChange only when
 * the value really changes. TFont keeps its size as a negative pixel height, derived from points
 * through PixelsPerInch and converted back by Size. Its class info lists the published properties
 * with their getters and setters.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <limits>

// Computes value*numerator/denominator in 64 bits, so the product cannot overflow, and rounds
// halves away from zero. Example: 8*96 = 768, 768/72 = 10 remainder 48, and 2*48 >= 72 gives 11.
// For -3*1/2 the quotient is -1 remainder -1; 2 >= 2 and the signs differ, so -2. A zero
// denominator or a result outside int gives -1.
int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    const int64_t product = int64_t(value) * numerator;
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    // Round halves away from zero.
    if (2 * (remainder < 0 ? -remainder : remainder) >= (denominator < 0 ? -int64_t(denominator) : denominator))
        quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min()) return -1;
    return int(quotient);
}

const TTypeInfo* TFont::StaticClassInfo()
{
    // Built once, on the first call, as a function-local static; every later call returns the same
    // object.
    static const TTypeInfo info = TClassInfoBuilder<TFont>("TFont")
                                      .Property("Charset", &TFont::Charset, &TFont::SetCharset)
                                      .Property("Color", &TFont::Color, &TFont::SetColor)
                                      .Property("Height", &TFont::Height, &TFont::SetHeight)
                                      .Property("Name", &TFont::Name, &TFont::SetName)
                                      .Property("Pitch", &TFont::Pitch, &TFont::SetPitch)
                                      .Default(fpDefault)
                                      .Property("Size", &TFont::Size, &TFont::SetSize)
                                      .Property("Style", &TFont::Style, &TFont::SetStyle)
                                      .Default(0)
                                      .Build();
    return &info;
}

// With 96 pixels per inch, 8 points gives -MulDiv(8, 96, 72) = -11.
TFont::TFont() : height_(-MulDiv(8, PixelsPerInch, 72)), name_(QStringLiteral("Sans Serif")) {}

void TFont::Changed()
{
    if (OnChange) OnChange(this);
}

void TFont::SetCharset(TFontCharset charset)
{
    if (charset_ == charset) return;
    charset_ = charset;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color_ == color) return;
    color_ = color;
    Changed();
}

void TFont::SetHeight(int height)
{
    if (height_ == height) return;
    height_ = height;
    Changed();
}

void TFont::SetName(const QString& name)
{
    // An empty face name keeps the current one, as the component library does.
    if (name.isEmpty() || name_ == name) return;
    name_ = name;
    Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
    if (pitch_ == pitch) return;
    pitch_ = pitch;
    Changed();
}

int TFont::Size() const
{
    // Converts back from the height: at 96 pixels per inch, -11 gives -MulDiv(-11, 72, 96), and
    // -792/96 = -8 remainder -24 with 48 < 96, so 8.
    return -MulDiv(height_, 72, PixelsPerInch);
}

void TFont::SetSize(int size)
{
    // No font is larger; the bound keeps the conversion clear of overflow.
    constexpr int kMaxPoints = 16384;
    // Example at 96 pixels per inch: 20000 is clamped to 16384, which gives 16384*96/72 =
    // 21845.33, rounded to 21845, so the height becomes -21845.
    SetHeight(-MulDiv(std::clamp(size, -kMaxPoints, kMaxPoints), PixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles style)
{
    if (style_ == style) return;
    style_ = style;
    Changed();
}

void TFont::Assign(const TPersistent* source)
{
    // Copies the six fields directly and calls Changed once, not once per field; a copy onto
    // itself or from an equal font calls nothing. A source that is not a TFont goes to
    // TPersistent::Assign.
    if (const auto* font = dynamic_cast<const TFont*>(source)) {
        if (font == this) return;
        if (IsEqual(font)) return;
        charset_ = font->charset_;
        color_ = font->color_;
        height_ = font->height_;
        name_ = font->name_;
        pitch_ = font->pitch_;
        style_ = font->style_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

bool TFont::IsEqual(const TFont* other) const
{
    // Compares all six stored fields; other is dereferenced, so it must not be null.
    return charset_ == other->charset_ && color_ == other->color_ && height_ == other->height_ &&
           name_ == other->name_ && pitch_ == other->pitch_ && style_ == other->style_;
}
