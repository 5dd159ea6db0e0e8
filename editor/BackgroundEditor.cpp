/*
 * Implements the slide background dialog. Three radio buttons in one exclusive group choose a
 * solid colour, a two-colour gradient or a picture file, and every toggle re-runs
 * UpdateEnabledStates so that only the chosen kind's controls can be edited.
 * ExecuteBackgroundEditor builds the form, copies the properties in with LoadProperties, runs the
 * form modally and copies them back with SaveProperties only when the user accepts. The file
 * edit's start folder is read in the constructor and written in the destructor through
 * TBackgroundEditorSettings, whose one property forwards to ImageFolder and SetImageFolder.
 */
#include "editor/BackgroundEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

#include "controls/buttons/ColorButton.h"
#include "controls/editors/OneLineValidator.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "editor/GeneralSettings.h"
#include "foundation/persistence/QvPropStorage.h"
#include "platform/dialogs/Dialogs.h"

using namespace SlideShow4;

// Describes the settings class to the property storage under the same class name that className()
// returns, listing ImageFolder as its only property, with its getter and setter.
const TTypeInfo* TBackgroundEditorSettings::StaticClassInfo()
{
    using S = TBackgroundEditorSettings;
    // A function-local static is built on the first call only, and later calls return the same
    // table.
    static const TTypeInfo info = TClassInfoBuilder<S>("TBackgroundEditorForm")
                                      .Property("ImageFolder", &S::ImageFolder, &S::SetImageFolder)
                                      .Build();
    return &info;
}

namespace {

// Every colour swatch gets the same fixed width, so the buttons in rows 0 and 1 of the grid line
// up.
TColorButton* NewColorButton(const char* name, QWidget* parent)
{
    auto* button = new TColorButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(48);
    return button;
}

} // namespace

TBackgroundEditorForm::TBackgroundEditorForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("BackgroundEditorForm"));
    setWindowTitle(QStringLiteral("Slide Background"));
    ColorRadio = new QRadioButton(QStringLiteral("Solid color:"), this);
    ColorRadio->setObjectName(QStringLiteral("ColorRadio"));
    ColorButton = NewColorButton("ColorButton", this);
    GradientRadio = new QRadioButton(QStringLiteral("Gradient fill:"), this);
    GradientRadio->setObjectName(QStringLiteral("GradientRadio"));
    GradientBeginButton = NewColorButton("GradientBeginButton", this);
    GradientEndButton = NewColorButton("GradientEndButton", this);
    GradientStyleCombo = new QComboBox(this);
    GradientStyleCombo->setObjectName(QStringLiteral("GradientStyleCombo"));
    GradientStyleCombo->addItems({ QStringLiteral("Horizontal"), QStringLiteral("Vertical") });
    ImageRadio = new QRadioButton(QStringLiteral("Image:"), this);
    ImageRadio->setObjectName(QStringLiteral("ImageRadio"));
    ImageFileEdit = new TQvCxFileNameEdit(this);
    ImageFileEdit->setObjectName(QStringLiteral("ImageFileEdit"));
    ImageFileEdit->SetDialogKind(dkOpenPicture);
    ImageFileEdit->SetFilter(QStringLiteral("Image files|*.jpg;*.jpeg;*.gif;*.bmp;*.png"));
    ImageFileEdit->SetDialogOptions(ofHideReadOnly | ofFileMustExist | ofPathMustExist);
    // The name is stored on one line of the show.
    ImageFileEdit->setValidator(new TOneLineValidator(ImageFileEdit));
    auto* kinds = new QButtonGroup(this);
    // A QButtonGroup is exclusive by default, so checking one kind unchecks the others. Each
    // switch emits toggled twice (once for the old button, once for the new), and
    // UpdateEnabledStates gives the same result both times.
    for (QRadioButton* radio : { ColorRadio, GradientRadio, ImageRadio }) {
        kinds->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, &TBackgroundEditorForm::UpdateEnabledStates);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* grid = new QGridLayout(this);
    grid->addWidget(ColorRadio, 0, 0);
    grid->addWidget(ColorButton, 0, 1);
    grid->addWidget(GradientRadio, 1, 0);
    grid->addWidget(GradientBeginButton, 1, 1);
    grid->addWidget(GradientEndButton, 1, 2);
    grid->addWidget(GradientStyleCombo, 1, 3);
    grid->addWidget(ImageRadio, 2, 0);
    grid->addWidget(ImageFileEdit, 2, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->addWidget(buttons, 3, 0, 1, 4);
    setMinimumWidth(420);
    SetDefaultGuiFont(this);

    // This has to come after ImageFileEdit exists, because loading calls SetImageFolder, which
    // sets the edit's start folder.
    TBackgroundEditorSettings settings(this);
    try {
        LoadPropsFromRegistry(RegistryRootKey, BackgroundEditorSection, &settings);
    } catch (const std::exception&) {
        // A start folder that cannot be read is no reason to refuse the dialog.
    }
    // At this point no radio is checked yet, so color evaluates to true: the colour button starts
    // enabled and the gradient and image controls start disabled.
    UpdateEnabledStates();
}

TBackgroundEditorForm::~TBackgroundEditorForm()
{
    // The destructor runs after Cancel as well as after OK, so the folder of a picture that was
    // browsed to is remembered even when the dialog is cancelled.
    TBackgroundEditorSettings settings(this);
    try {
        SavePropsToRegistry(RegistryRootKey, BackgroundEditorSection, &settings);
    } catch (const std::exception&) {
        // Remembering the folder is a convenience; a destructor raises nothing.
    }
}

// For example, "/home/u/pics/a.jpg" gives "/home/u/pics". A relative name is resolved against the
// current directory by QFileInfo.
QString TBackgroundEditorForm::ImageFolder() const
{
    const QString fileName = ImageFileEdit->FileName();
    if (fileName.isEmpty())
        return ImageFileEdit->InitialDir();
    return QFileInfo(fileName).absolutePath();
}

void TBackgroundEditorForm::SetImageFolder(const QString& value)
{
    ImageFileEdit->SetInitialDir(value);
}

void TBackgroundEditorForm::UpdateEnabledStates()
{
    // Solid colour is the fallback kind, the same as in LoadProperties and SaveProperties, so the
    // colour button is enabled even when no radio is checked.
    const bool color = !GradientRadio->isChecked() && !ImageRadio->isChecked();
    ColorButton->setEnabled(color);
    for (QWidget* control : std::initializer_list<QWidget*> { GradientBeginButton, GradientEndButton, GradientStyleCombo })
        control->setEnabled(GradientRadio->isChecked());
    ImageFileEdit->setEnabled(ImageRadio->isChecked());
}

void TBackgroundEditorForm::LoadProperties(const TBackgroundProperties* p)
{
    // Any background type other than gradient or picture selects the solid-colour radio.
    QRadioButton* kind = p->BackgroundType() == btGradient ? GradientRadio
        : p->BackgroundType() == btPicture                 ? ImageRadio
                                                           : ColorRadio;
    kind->setChecked(true);
    ColorButton->SetColor(p->BkColor());
    GradientBeginButton->SetColor(p->GradientBeginColor());
    GradientEndButton->SetColor(p->GradientEndColor());
    // The fill style is used directly as the combo row. SaveProperties maps the row back by
    // comparing it with gfVert, so the item order has to follow the style values.
    GradientStyleCombo->setCurrentIndex(p->GradientFillStyle());
    ImageFileEdit->SetFileName(p->PictureFileName());
    // setChecked emits no toggled signal when the radio is already checked, so this explicit call
    // makes sure the enabled states match the loaded kind.
    UpdateEnabledStates();
}

void TBackgroundEditorForm::SaveProperties(TBackgroundProperties* p) const
{
    // The checks run in the same order as UpdateEnabledStates, so what is written back matches
    // what was enabled.
    p->SetBackgroundType(GradientRadio->isChecked() ? btGradient : ImageRadio->isChecked() ? btPicture : btColor);
    p->SetBkColor(ColorButton->Color());
    p->SetGradientBeginColor(GradientBeginButton->Color());
    p->SetGradientEndColor(GradientEndButton->Color());
    p->SetGradientFillStyle(GradientStyleCombo->currentIndex() == gfVert ? gfVert : gfHorz);
    // The file name is saved whatever kind is chosen, so switching back to a picture later keeps
    // the earlier choice.
    p->SetPictureFileName(ImageFileEdit->FileName());
}

// Returning without calling QDialog::done keeps the dialog open. Cancel always passes. An empty
// name also fails the isFile test, so choosing the picture kind with no file brings up the
// warning.
void TBackgroundEditorForm::done(int result)
{
    // A folder of that name is no picture: the player could not show it.
    if (result == QDialog::Accepted && ImageRadio->isChecked() && !QFileInfo(ImageFileEdit->FileName()).isFile()) {
        MessageDlg(QStringLiteral("Please select a background image file."), TMsgDlgType::mtWarning, mbOK);
        return;
    }
    QDialog::done(result);
}

// When the dialog is cancelled, the properties are left untouched and the function returns false.
bool ExecuteBackgroundEditor(TBackgroundProperties* properties, QWidget* owner)
{
    TBackgroundEditorForm form(owner);
    form.LoadProperties(properties);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveProperties(properties);
    return true;
}
