/*
 * Gives a form the system's general GUI font; a null form is ignored.
 */
#include "controls/forms/QvAppUtils.h"

#include <QFontDatabase>
#include <QWidget>

void SetDefaultGuiFont(QWidget* form)
{
    if (form)
        form->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}
