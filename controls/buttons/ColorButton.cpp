/*
 * Keeps a TColor and shows it as a bordered swatch drawn over the push button's normal look. A
 * click runs a colour dialog that starts on that colour; an accepted, valid choice is stored
 * through SetColor, which repaints and emits ColorChanged only when the value differs. ModalRun,
 * when set, runs the dialog in place of exec.
 */
#include "controls/buttons/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>

#include "platform/vcl/GraphicsQt.h"

std::function<int(QColorDialog& dialog)> TColorButton::ModalRun;

TColorButton::TColorButton(QWidget* parent)
    : QPushButton(parent)
{
    setMinimumWidth(40);
    connect(this, &QPushButton::clicked, this, &TColorButton::ChooseColor);
}

void TColorButton::SetColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    update();
    emit ColorChanged();
}

void TColorButton::ChooseColor()
{
    // self turns null if the button is deleted while the modal dialog runs, and the choice is then
    // dropped.
    QPointer<TColorButton> self(this);
    QColorDialog dialog(ColorToQColor(FColor, &palette()), this);
    const int result = ModalRun ? ModalRun(dialog) : dialog.exec();
    if (self && result == QDialog::Accepted && dialog.selectedColor().isValid())
        SetColor(QColorToColor(dialog.selectedColor()));
}

void TColorButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    // The swatch fills the button's content area; the caption, if any, is the label's job.
    QStyleOptionButton option;
    initStyleOption(&option);
    // The swatch is inset 2 pixels inside the style's contents rectangle and shrunk one more pixel
    // right and bottom so its outline stays inside.
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(2, 2, -2, -2);
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QColor color = ColorToQColor(FColor, &palette());
    painter.setBrush(isEnabled() ? color : palette().color(QPalette::Disabled, QPalette::Button));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
