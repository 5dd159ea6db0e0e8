/*
 * Builds the thumbnail-size and start-up options dialog and runs it modally. The four size edits
 * are TThumbSizeSpinEdit instances bounded by MinThumbSize and MaxThumbSize and laid out in a
 * two-row grid, file list above slide list. ExecuteTechOptions copies the caller's sizes and flag
 * into the widgets, shows the dialog, and copies the values back only when it is accepted.
 */
#include "editor/TechOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/forms/QvAppUtils.h"

namespace {
// The bounds of every thumbnail edit; setValue clamps a caller's value to them, so a stored width
// of 700 comes back as 600 after OK.
constexpr int MinThumbSize = 8;
constexpr int MaxThumbSize = 600;
} // namespace

TThumbSizeSpinEdit::TThumbSizeSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setRange(MinThumbSize, MaxThumbSize);
}

// Worked number: Page Up on 100 gives 116 rather than 110. Arrow keys (one step) pass through
// unchanged, and any other caller's step of exactly ten is widened too.
void TThumbSizeSpinEdit::stepBy(int steps)
{
    // Page Up and Page Down arrive as ten single steps.
    if (steps == 10 || steps == -10)
        steps = steps > 0 ? LargeIncrement : -LargeIncrement;
    // The base class keeps the result in range, so a page step from 590 stops at 600.
    QSpinBox::stepBy(steps);
}

TTechOptionsForm::TTechOptionsForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TechOptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    auto* group = new QGroupBox(QStringLiteral(" Thumbnails "), this);
    auto* grid = new QGridLayout(group);
    // Each edit is created with the dialog as parent; adding it to the group's grid layout then
    // reparents it into the group box.
    auto makeEdit = [this](const char* name) {
        auto* edit = new TThumbSizeSpinEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    FileListWidthEdit = makeEdit("FileListWidthEdit");
    FileListHeightEdit = makeEdit("FileListHeightEdit");
    SlideListWidthEdit = makeEdit("SlideListWidthEdit");
    SlideListHeightEdit = makeEdit("SlideListHeightEdit");
    grid->addWidget(new QLabel(QStringLiteral("File list:"), group), 0, 0);
    grid->addWidget(FileListWidthEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("x"), group), 0, 2);
    grid->addWidget(FileListHeightEdit, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Slide list:"), group), 1, 0);
    grid->addWidget(SlideListWidthEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("x"), group), 1, 2);
    grid->addWidget(SlideListHeightEdit, 1, 3);

    OpenLastProjectCheckBox = new QCheckBox(QStringLiteral("Open last project next time"), this);
    OpenLastProjectCheckBox->setObjectName(QStringLiteral("OpenLastProjectCheckBox"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(OpenLastProjectCheckBox);
    layout->addWidget(Buttons);
    SetDefaultGuiFont(this);
}

// The form lives on the stack, so every value is read from its widgets before it is destroyed on
// return.
bool ExecuteTechOptions(QSize& slideThumbSize, QSize& fileListThumbSize, bool& openLastProject, QWidget* parent)
{
    TTechOptionsForm form(parent);
    form.SlideListWidthEdit->setValue(slideThumbSize.width());
    form.SlideListHeightEdit->setValue(slideThumbSize.height());
    form.FileListWidthEdit->setValue(fileListThumbSize.width());
    form.FileListHeightEdit->setValue(fileListThumbSize.height());
    form.OpenLastProjectCheckBox->setChecked(openLastProject);
    // Cancel or closing the window leaves all three references exactly as they came in.
    if (form.exec() != QDialog::Accepted)
        return false;
    // A value still being typed counts as entered.
    for (QSpinBox* edit :
        { form.SlideListWidthEdit, form.SlideListHeightEdit, form.FileListWidthEdit, form.FileListHeightEdit })
        edit->interpretText();
    // Width and height come from separate edits, e.g. 160 and 120 give QSize(160, 120).
    slideThumbSize = QSize(form.SlideListWidthEdit->value(), form.SlideListHeightEdit->value());
    fileListThumbSize = QSize(form.FileListWidthEdit->value(), form.FileListHeightEdit->value());
    openLastProject = form.OpenLastProjectCheckBox->isChecked();
    return true;
}
