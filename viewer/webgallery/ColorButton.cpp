/*
 * Shows the colour as a 32×12 swatch icon; a click seeds the colour chooser with it, and a
 * confirmed choice goes back through SetColor, keeping the icon and the stored colour in step.
 */
#include "viewer/webgallery/ColorButton.h"

#include "platform/vcl/GraphicsQt.h"

#include <QColorDialog>
#include <QPixmap>

TdfsColorButton::TdfsColorButton(QWidget* parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, &TdfsColorButton::ChooseColor);
    SetColor(0);
}

void TdfsColorButton::SetColor(TColor value)
{
    color_ = value;
    QPixmap swatch(32, 12);
    const TColor rgb = ColorToRGB(value);
    // Red sits in the low byte and blue in bits 16–23.
    swatch.fill(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void TdfsColorButton::ChooseColor()
{
    const TColor rgb = ColorToRGB(color_);
    const QColor chosen = QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), this);
    if (chosen.isValid())
        SetColor(TColor(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16)));
}
