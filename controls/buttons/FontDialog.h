#pragma once
// TFontDialog: the font chooser of the font buttons. Qt's font dialog offers no colour; this one
// adds "Color:" beside the effects, as the platform's font chooser shows it, and shows
// the sample in that colour, on a dark box when the colour is light. GUI thread only.

#include <QFontDialog>

#include "platform/vcl/Graphics.h"

class TColorButton;

class TFontDialog : public QFontDialog {
    Q_OBJECT
public:
    TFontDialog(const QFont& font, TColor color, QWidget* parent = nullptr);

    TColor SelectedColor() const;

    TColorButton* ColorButton = nullptr;

private:
    // The sample text takes the chosen colour, on a box it shows on.
    void ShowSampleColor();
    // Whether a colour is nearer white than black by its luminance.
    static bool IsLight(const QColor& colour);
};
