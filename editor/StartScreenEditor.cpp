/*
 * Builds the start-screen editor dialog and moves TStartScreenProperties in and out of it. Fonts
 * and the form layout are edited on FCopy, a private copy that the font buttons are linked to,
 * while the background colour, thumbnail size and active view are kept in their widgets.
 * LoadProperties fills both FCopy and the widgets from the given properties, and SaveProperties
 * writes the widget values and FCopy's fonts and layout back. ExecuteStartScreenEditor runs load,
 * exec and save in that order and saves only on OK, so Cancel leaves the caller's properties
 * unchanged.
 */
#include "editor/StartScreenEditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "controls/buttons/ColorButton.h"
#include "controls/buttons/TbButton97.h"
#include "controls/forms/QvAppUtils.h"
#include "editor/FontButtonLink.h"
#include "editor/LayoutEditor.h"
#include "foundation/documents/SlideShow4.h"
#include "platform/vcl/GraphicsQt.h"

namespace {

// Upper limit of both thumbnail spin boxes; their lower limit is 0.
constexpr int MaxThumbEdit = 400;

TQvFontButton97* NewFontButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new TQvFontButton97(parent);
    button->setObjectName(QLatin1String(name));
    button->SetCaption(caption);
    button->SetButtonTheme(tbmPushButton);
    button->SetFlat(false);
    return button;
}

QSpinBox* NewThumbEdit(const char* name, QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setRange(0, MaxThumbEdit);
    return edit;
}

} // namespace

TStartScreenEditorForm::TStartScreenEditorForm(QWidget* owner)
    : QDialog(owner)
    , FCopy(std::make_unique<TStartScreenProperties>())
{
    setObjectName(QStringLiteral("StartScreenEditorForm"));
    setWindowTitle(QStringLiteral("Customize Start Screen"));
    BackgroundColorButton = new TColorButton(this);
    BackgroundColorButton->setObjectName(QStringLiteral("BackgroundColorButton"));
    BackgroundColorButton->setFixedWidth(48);
    ButtonFontButton = NewFontButton(QStringLiteral("Button font"), "ButtonFontButton", this);
    CaptionFontButton = NewFontButton(QStringLiteral("Caption font"), "CaptionFontButton", this);

    auto* thumbs = new QGroupBox(QStringLiteral(" Thumbnail size (pixels) "), this);
    ThumbWidthEdit = NewThumbEdit("ThumbWidthEdit", thumbs);
    ThumbHeightEdit = NewThumbEdit("ThumbHeightEdit", thumbs);
    auto* thumbGrid = new QGridLayout(thumbs);
    thumbGrid->addWidget(new QLabel(QStringLiteral("Width:"), thumbs), 0, 0);
    thumbGrid->addWidget(ThumbWidthEdit, 0, 1);
    thumbGrid->addWidget(new QLabel(QStringLiteral("Height:"), thumbs), 1, 0);
    thumbGrid->addWidget(ThumbHeightEdit, 1, 1);

    ActiveViewCombo = new QComboBox(this);
    ActiveViewCombo->setObjectName(QStringLiteral("ActiveViewCombo"));
    ActiveViewCombo->addItems({ QStringLiteral("Filmstrip"), QStringLiteral("Previews") });
    LayoutButton = new QPushButton(QStringLiteral("Layout..."), this);
    LayoutButton->setObjectName(QStringLiteral("LayoutButton"));
    LayoutButton->setAutoDefault(false);
    connect(LayoutButton, &QPushButton::clicked, this, &TStartScreenEditorForm::EditLayout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Background color"), this), 0, 0);
    grid->addWidget(BackgroundColorButton, 0, 1);
    grid->addWidget(ButtonFontButton, 1, 0);
    grid->addWidget(CaptionFontButton, 1, 1);
    grid->addWidget(thumbs, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Active view:"), this), 3, 0);
    grid->addWidget(ActiveViewCombo, 3, 1);
    grid->addWidget(LayoutButton, 4, 0);
    grid->addWidget(buttons, 5, 0, 1, 2);
    SetDefaultGuiFont(this);
    // The buttons are linked to FCopy's fonts, not the caller's; SaveProperties later copies those
    // fonts to the caller.
    LinkFontButton(ButtonFontButton, FCopy->ButtonFont());
    LinkFontButton(CaptionFontButton, FCopy->CaptionFont());
}

TStartScreenEditorForm::~TStartScreenEditorForm() = default;

void TStartScreenEditorForm::LoadProperties(const TStartScreenProperties* p)
{
    // The whole source is copied first, so FCopy carries the fonts and the layout; the font button
    // captions are then refreshed from the copy.
    FCopy->Assign(p);
    BackgroundColorButton->SetColor(p->BkColor());
    ShowFontOnButton(ButtonFontButton, *FCopy->ButtonFont());
    ShowFontOnButton(CaptionFontButton, *FCopy->CaptionFont());
    ThumbWidthEdit->setValue(p->ThumbWidth());
    ThumbHeightEdit->setValue(p->ThumbHeight());
    // ActiveView is used directly as the combo index. SaveProperties maps the index back by
    // comparing it with svPreviews, so any other index is saved as svFilmstrip.
    ActiveViewCombo->setCurrentIndex(p->ActiveView());
}

void TStartScreenEditorForm::SaveProperties(TStartScreenProperties* p) const
{
    // interpretText takes in text typed into a spin box but not yet committed, so a value still
    // being typed when OK is pressed is saved.
    ThumbWidthEdit->interpretText();
    ThumbHeightEdit->interpretText();
    p->SetThumbWidth(ThumbWidthEdit->value());
    p->SetThumbHeight(ThumbHeightEdit->value());
    p->SetBkColor(BackgroundColorButton->Color());
    p->SetButtonFont(FCopy->ButtonFont());
    p->SetCaptionFont(FCopy->CaptionFont());
    p->SetFormLayoutProperties(FCopy->FormLayoutProperties());
    p->SetActiveView(ActiveViewCombo->currentIndex() == svPreviews ? svPreviews : svFilmstrip);
}

void TStartScreenEditorForm::EditLayout()
{
    // The layout editor changes FCopy's layout, so Cancel on this dialog discards layout edits as
    // well.
    ExecuteLayoutEditor(FCopy->FormLayoutProperties(), this);
}

bool ExecuteStartScreenEditor(TStartScreenProperties* properties, QWidget* owner)
{
    TStartScreenEditorForm form(owner);
    form.LoadProperties(properties);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveProperties(properties);
    return true;
}
