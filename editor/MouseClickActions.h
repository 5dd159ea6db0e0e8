#pragma once
// TMouseClickActionsForm: the "Mouse Click Actions" dialog: what a left and a right click do in
// the player. ExecuteMouseClickActions fills it, shows it modally and writes back only on OK.
// GUI thread only.

#include <QDialog>

#include "foundation/documents/SlideShow4.h"

class QComboBox;

class TMouseClickActionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMouseClickActionsForm(QWidget* owner = nullptr);

    // Item index = value: mcDefault .. mcPopupMenu.
    QComboBox* LeftClickCombo;
    QComboBox* RightClickCombo;
};

bool ExecuteMouseClickActions(TMouseClickCommand& left, TMouseClickCommand& right, QWidget* owner = nullptr);
