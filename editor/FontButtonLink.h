#pragma once
// Ties a font button to a TFont that a dialog owns: the button shows the font, and the user's
// choice goes back into it. What a QFont does not carry (colour, character set) stays, and a font
// the user never changes keeps its exact stored height. GUI thread only.

class TFont;
class TQvFontButton97;

void LinkFontButton(TQvFontButton97* button, TFont* font);
