#pragma once
// TSizeableGripDialogForm: the base of resizable dialogs; a size grip in the bottom-right corner
// lets the user drag the dialog larger or smaller, and the caption shows no icon.
// GUI thread only.

#include <QDialog>

class TSizeableGripDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TSizeableGripDialogForm(QWidget* parent = nullptr);

    // The grip's square in client coordinates (scroll-bar extent on each side).
    QRect GripRect() const;
    // The part of the grip that starts a resize: its bottom-right quarter.
    QRect GripHitRect() const;
};
