#pragma once
// Ties a font button to a TFont that a dialog owns: the button shows the font and its colour, and
// the user's choice of both goes back into it. The character set stays, and a font the user never
// changes keeps its exact stored height. GUI thread only.

class TFont;
class TQvFontButton97;

void LinkFontButton(TQvFontButton97* button, TFont* font);
// Shows the font and its colour on the button. Showing is not the user's choice: the font the
// button is linked to keeps its exact values.
void ShowFontOnButton(TQvFontButton97* button, const TFont& font);
