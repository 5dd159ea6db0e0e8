/*
 * Bridges the program's TFont and Qt's QFont so a font button can show a TFont and write the
 * user's choice back into it. ShowFontOnButton converts the font for display while the button's
 * signals are blocked. LinkFontButton shows the font once and then connects the button's two
 * change signals to AssignQFont and SetColor.
 */
#include "editor/FontButtonLink.h"

#include <QObject>
#include <QSignalBlocker>

#include <cmath>

#include "controls/buttons/TbButton97.h"
#include "platform/vcl/GraphicsQt.h"

namespace {

// Height in pixels at 96 dpi, negative as a character height.
int FontHeightOf(const QFont& font)
{
    // pixelSize() is -1 for a font sized in points, so only pixel-sized fonts take this branch.
    // Otherwise points are scaled by PixelsPerInch/72: with 96, 12 pt gives -16.
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    return -int(std::lround(font.pointSizeF() * TFont::PixelsPerInch / 72.0));
}

void AssignQFont(TFont* font, const QFont& chosen)
{
    font->SetName(chosen.family());
    font->SetHeight(FontHeightOf(chosen));
    // The style starts empty, so any style the chosen font lacks is cleared from the TFont. Colour
    // and character set are left untouched.
    TFontStyles style;
    if (chosen.bold())
        style.Include(fsBold);
    if (chosen.italic())
        style.Include(fsItalic);
    if (chosen.underline())
        style.Include(fsUnderline);
    if (chosen.strikeOut())
        style.Include(fsStrikeOut);
    font->SetStyle(style);
}

} // namespace

void ShowFontOnButton(TQvFontButton97* button, const TFont& font)
{
    // Any change signal that SetCustomFont or SetCustomFontColor emits is swallowed, so the linked
    // TFont is not rewritten from the converted QFont.
    const QSignalBlocker blocker(button);
    button->SetCustomFont(FontToQFont(font));
    button->SetCustomFontColor(font.Color());
}

void LinkFontButton(TQvFontButton97* button, TFont* font)
{
    ShowFontOnButton(button, *font);
    // The button is the context object, so both connections end with it. The captured font must
    // stay alive as long as the button can emit.
    QObject::connect(
        button, &TQvFontButton97::CustomFontChanged, button, [button, font] { AssignQFont(font, button->CustomFont()); });
    QObject::connect(button, &TQvFontButton97::CustomFontColorChanged, button,
        [button, font] { font->SetColor(button->CustomFontColor()); });
}
