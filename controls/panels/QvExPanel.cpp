/*
 * Implements a panel that fills itself with its colour, or paints nothing so the parent's
 * background shows through. paintEvent uses only Color and ParentBackground.
 */
#include "controls/panels/QvExPanel.h"

#include <QPainter>

TQvExCustomPanel::TQvExCustomPanel(QWidget* parent)
    : QWidget(parent)
{
    resize(185, 41);
    // Skipping Qt's erase is correct because paintEvent covers the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQvExCustomPanel::SetColor(TColor value)
{
    if (FColor != value) {
        FColor = value;
        update();
    }
}

void TQvExCustomPanel::SetParentBackground(bool value)
{
    // A panel that shows its parent's background is no longer opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    FParentBackground = value;
    update();
}

void TQvExCustomPanel::paintEvent(QPaintEvent*)
{
    if (FParentBackground)
        return;
    QPainter canvas(this);
    canvas.fillRect(rect(), ColorToQColor(FColor, &palette()));
}
