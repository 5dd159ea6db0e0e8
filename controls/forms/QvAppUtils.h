#pragma once
// Small helpers of the forms. GUI thread only.

class QWidget;

// Gives a form the desktop's general-purpose GUI font.
void SetDefaultGuiFont(QWidget* form);
