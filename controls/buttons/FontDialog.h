#pragma once
// TFontDialog: the font chooser of the font buttons. Qt's font dialog offers no colour; this one
// adds "Color:" beside the effects, as the platform's font chooser shows it, and shows
// the sample in that colour. GUI thread only.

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
    // The sample text takes the chosen colour.
    void ShowSampleColor();
};
