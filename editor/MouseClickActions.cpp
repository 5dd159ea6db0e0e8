/*
 * Builds the dialog that picks what a left and a right mouse click do. It holds two combo boxes
 * with the same seven commands in TMouseClickCommand order, so an item index is the command value
 * in both directions. ExecuteMouseClickActions selects the caller's two commands and runs the
 * dialog modally. Only when the dialog is accepted does it read both indices back through
 * CommandOf. The form lives on the stack and is destroyed before the call returns.
 */
#include "editor/MouseClickActions.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

#include "controls/forms/QvAppUtils.h"

namespace {

// The object name is set from the caller's argument so each combo can be found by name. The item
// order must match the enum, because setCurrentIndex and CommandOf convert between index and value
// with no table in between.
QComboBox* NewCommandCombo(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    // By item index: mcDefault, mcNext, mcPrev, mcFirstSlide, mcPause, mcClose, mcPopupMenu.
    combo->addItems({ QStringLiteral("Default"), QStringLiteral("Next Slide"), QStringLiteral("Previous Slide"),
        QStringLiteral("First Slide"), QStringLiteral("Pause"), QStringLiteral("Close"), QStringLiteral("Pop-up Menu") });
    return combo;
}

TMouseClickCommand CommandOf(const QComboBox* combo)
{
    // A combo with nothing selected reports -1, which the clamp turns into mcDefault. An index
    // past the last item becomes mcPopupMenu, so the returned value always lies in the enum's
    // range.
    return TMouseClickCommand(std::clamp(combo->currentIndex(), int(mcDefault), int(mcPopupMenu)));
}

} // namespace

TMouseClickActionsForm::TMouseClickActionsForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("MouseClickActionsForm"));
    setWindowTitle(QStringLiteral("Mouse Click Actions"));
    LeftClickCombo = NewCommandCombo("LeftClickCombo", this);
    RightClickCombo = NewCommandCombo("RightClickCombo", this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Left mouse click:"), this), 0, 0);
    grid->addWidget(LeftClickCombo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Right mouse click:"), this), 1, 0);
    grid->addWidget(RightClickCombo, 1, 1);
    // The button box sits on row 2 and spans both columns, under the labels and the combos.
    grid->addWidget(buttons, 2, 0, 1, 2);
    SetDefaultGuiFont(this);
}

bool ExecuteMouseClickActions(TMouseClickCommand& left, TMouseClickCommand& right, QWidget* owner)
{
    TMouseClickActionsForm form(owner);
    form.LeftClickCombo->setCurrentIndex(left);
    form.RightClickCombo->setCurrentIndex(right);
    // On Cancel or close, the caller's left and right stay exactly as they were passed in.
    if (form.exec() != QDialog::Accepted)
        return false;
    left = CommandOf(form.LeftClickCombo);
    right = CommandOf(form.RightClickCombo);
    return true;
}
