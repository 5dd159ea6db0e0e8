#include "controls/forms/QvSizeableGripDialog.h"

#include <QIcon>
#include <QStyle>

TSizeableGripDialogForm::TSizeableGripDialogForm(QWidget* parent)
    : QDialog(parent)
{
    // Qt's own size grip draws itself in the corner and resizes the window when dragged.
    setSizeGripEnabled(true);
    setWindowIcon(QIcon());
}

QRect TSizeableGripDialogForm::GripRect() const
{
    const int cx = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int cy = cx;
    return QRect(width() - cx, height() - cy, cx, cy);
}

QRect TSizeableGripDialogForm::GripHitRect() const
{
    const QRect grip = GripRect();
    const int cx = grip.width() / 2, cy = grip.height() / 2;
    return QRect(width() - cx, height() - cy, cx, cy);
}
