#pragma once
// TColorButton: a push button that shows a colour as a swatch (no caption); a click opens
// the colour dialog on that colour and takes the user's choice. A colour the user never changes
// keeps its stored value, system colours included. GUI thread only.

#include <QPushButton>

#include <functional>

#include "platform/vcl/Graphics.h"

class QColorDialog;

class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor value);

    // Runs the prepared colour dialog and returns its result; QDialog::exec when empty. Tests
    // answer the dialog through it.
    static std::function<int(QColorDialog& dialog)> ModalRun;

signals:
    void ColorChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ChooseColor();

    TColor FColor = clBlack;
};
