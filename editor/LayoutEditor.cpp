/*
 * Builds the screen layout dialog and moves TFormLayoutProperties values in and out of it. The
 * full screen and windowed radios choose the mode; inside the window panel, the percent and pixel
 * radios pick which of two stacked pages of size edits is shown. Each radio toggle runs
 * UpdateEnabledStates. ExecuteLayoutEditor loads the properties, runs the dialog modally and
 * writes them back only on OK.
 */
#include "editor/LayoutEditor.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/editors/OneLineValidator.h"
#include "controls/forms/QvAppUtils.h"
#include "foundation/documents/SlideShow4.h"

namespace {

QSpinBox* NewSizeEdit(const char* name, int minimum, int maximum, int step, QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    // Page Up and Page Down step ten single steps: 100 pixels on the pixel page.
    edit->setRange(minimum, maximum);
    edit->setSingleStep(step);
    return edit;
}

// A page with width and height edits.
QWidget* NewSizePage(const char* name, QSpinBox* width, QSpinBox* height, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    // The edits are created with the dialog as parent and are re-parented here, so they belong to
    // their page and the grid can lay them out.
    width->setParent(page);
    height->setParent(page);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Width:"), page), 0, 0);
    grid->addWidget(width, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height:"), page), 1, 0);
    grid->addWidget(height, 1, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

} // namespace

TLayoutEditorForm::TLayoutEditorForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("LayoutEditorForm"));
    setWindowTitle(QStringLiteral("Screen Layout"));
    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    FullScreenRadio = new QRadioButton(QStringLiteral("full screen"), display);
    FullScreenRadio->setObjectName(QStringLiteral("FullScreenRadio"));
    WindowedRadio = new QRadioButton(QStringLiteral("in window:"), display);
    WindowedRadio->setObjectName(QStringLiteral("WindowedRadio"));

    WindowPanel = new QGroupBox(display);
    WindowPanel->setObjectName(QStringLiteral("WindowPanel"));
    PercentRadio = new QRadioButton(QStringLiteral("In percent"), WindowPanel);
    PercentRadio->setObjectName(QStringLiteral("PercentRadio"));
    PixelsRadio = new QRadioButton(QStringLiteral("In pixels"), WindowPanel);
    PixelsRadio->setObjectName(QStringLiteral("PixelsRadio"));
    // The percent and pixel radios are grouped apart from the full screen and windowed radios, so
    // one choice of each pair stays checked at once.
    auto* units = new QButtonGroup(this);
    units->addButton(PercentRadio);
    units->addButton(PixelsRadio);
    SizePages = new QStackedWidget(WindowPanel);
    // Ranges: percent 1 to 100 in steps of 1; pixels 50 to 2000 in steps of 10.
    PercentWidthEdit = NewSizeEdit("PercentWidthEdit", 1, 100, 1, this);
    PercentHeightEdit = NewSizeEdit("PercentHeightEdit", 1, 100, 1, this);
    PixelWidthEdit = NewSizeEdit("PixelWidthEdit", 50, 2000, 10, this);
    PixelHeightEdit = NewSizeEdit("PixelHeightEdit", 50, 2000, 10, this);
    PercentPage = NewSizePage("PercentPage", PercentWidthEdit, PercentHeightEdit, SizePages);
    PixelsPage = NewSizePage("PixelsPage", PixelWidthEdit, PixelHeightEdit, SizePages);
    SizePages->addWidget(PercentPage);
    SizePages->addWidget(PixelsPage);
    WindowCaptionEdit = new QLineEdit(WindowPanel);
    WindowCaptionEdit->setObjectName(QStringLiteral("WindowCaptionEdit"));
    WindowCaptionEdit->setValidator(new TOneLineValidator(WindowCaptionEdit));
    auto* captionLabel = new QLabel(QStringLiteral("Window caption:"), WindowPanel);
    captionLabel->setBuddy(WindowCaptionEdit);

    auto* windowGrid = new QGridLayout(WindowPanel);
    windowGrid->addWidget(PercentRadio, 0, 0);
    windowGrid->addWidget(PixelsRadio, 1, 0);
    windowGrid->addWidget(SizePages, 0, 1, 2, 1);
    windowGrid->addWidget(captionLabel, 2, 0, 1, 2);
    windowGrid->addWidget(WindowCaptionEdit, 3, 0, 1, 2);

    auto* displayLayout = new QVBoxLayout(display);
    displayLayout->addWidget(FullScreenRadio);
    displayLayout->addWidget(WindowedRadio);
    displayLayout->addWidget(WindowPanel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(display);
    layout->addWidget(buttons);

    // Switching between a checked pair emits toggled twice (one radio off, the other on), so
    // UpdateEnabledStates runs twice; it only reads the radios, so repeating it changes nothing.
    for (QRadioButton* radio : { FullScreenRadio, WindowedRadio, PercentRadio, PixelsRadio })
        connect(radio, &QRadioButton::toggled, this, &TLayoutEditorForm::UpdateEnabledStates);
    SetDefaultGuiFont(this);
}

void TLayoutEditorForm::UpdateEnabledStates()
{
    // The page follows the unit radio even in full screen mode; both pages are disabled with the
    // panel then.
    SizePages->setCurrentWidget(PixelsRadio->isChecked() ? PixelsPage : PercentPage);
    const bool windowed = WindowedRadio->isChecked();
    WindowPanel->setEnabled(windowed);
    PercentPage->setEnabled(windowed);
    PixelsPage->setEnabled(windowed);
}

void TLayoutEditorForm::LoadProperties(const TFormLayoutProperties* p)
{
    (p->LayoutMode() == lmWindowed ? WindowedRadio : FullScreenRadio)->setChecked(true);
    (p->SizeUnit() == suPixel ? PixelsRadio : PercentRadio)->setChecked(true);
    // setValue clamps to each edit's range, so a stored pixel width of 3000 shows as 2000, and
    // SaveProperties then writes 2000 back.
    PixelWidthEdit->setValue(p->PixelWidth());
    PixelHeightEdit->setValue(p->PixelHeight());
    PercentWidthEdit->setValue(p->PercentWidth());
    PercentHeightEdit->setValue(p->PercentHeight());
    WindowCaptionEdit->setText(p->WindowCaption());
    // setChecked emits toggled only when the state changes, so this call sets the page and enabled
    // states when the radios were already checked.
    UpdateEnabledStates();
}

void TLayoutEditorForm::SaveProperties(TFormLayoutProperties* p) const
{
    // Commits text typed but not yet interpreted, so value() returns what the user sees even if OK
    // was pressed while an edit still had focus.
    for (QSpinBox* edit : { PixelWidthEdit, PixelHeightEdit, PercentWidthEdit, PercentHeightEdit })
        edit->interpretText();
    p->SetLayoutMode(WindowedRadio->isChecked() ? lmWindowed : lmFullscreen);
    p->SetSizeUnit(PixelsRadio->isChecked() ? suPixel : suPercent);
    // The pixel and percent sizes are both saved whatever unit is chosen, so the unused pair keeps
    // its own values.
    p->SetPixelWidth(PixelWidthEdit->value());
    p->SetPixelHeight(PixelHeightEdit->value());
    p->SetPercentWidth(PercentWidthEdit->value());
    p->SetPercentHeight(PercentHeightEdit->value());
    p->SetWindowCaption(WindowCaptionEdit->text());
}

bool ExecuteLayoutEditor(TFormLayoutProperties* properties, QWidget* owner)
{
    // The dialog lives on the stack for this call only. On Cancel, properties are left exactly as
    // they were.
    TLayoutEditorForm form(owner);
    form.LoadProperties(properties);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveProperties(properties);
    return true;
}
