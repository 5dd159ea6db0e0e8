/*
 * Runs a modal dialog that edits an album's look and sound: title text, four colours, two fonts,
 * menu picture size, screen layout, background volume and the pause option. ExecuteAlbumSettings
 * makes the form, LoadFromAlbum copies the album into the widgets and into the form's own font and
 * layout objects, and SaveToAlbum writes them back only when the user presses OK. The fonts and
 * layout are edited through those form-owned objects, which exist from construction so the buttons
 * can be linked to them in BuildLayout. "Default..." saves the current values as the defaults for
 * new albums without closing the dialog.
 */
#include "editor/AlbumSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "controls/buttons/TbButton97.h"
#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "editor/FontButtonLink.h"
#include "editor/LayoutEditor.h"
#include "foundation/documents/Album4.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/vcl/GraphicsQt.h"
#include "viewer/Common.h"
#include "controls/buttons/ColorButton.h"

namespace {

// Makes a spin box limited to minimum..maximum, used for the picture width and height and for the
// volume.
TQvCxSpinEdit* NewSpin(QWidget* parent, int minimum, int maximum)
{
    auto* spin = new TQvCxSpinEdit(parent);
    spin->setRange(minimum, maximum);
    return spin;
}

// Rounds the spin box value to the nearest whole number under the current rounding mode before the
// album gets it.
int SpinValue(const TQvCxSpinEdit* spin)
{
    return int(std::nearbyint(spin->value()));
}

} // namespace

// The two fonts and the layout are created in the initializer list, before BuildLayout runs,
// because the font buttons are linked to these objects there.
TAlbumSettingsForm::TAlbumSettingsForm(QWidget* parent)
    : QDialog(parent)
    , FTitleFont(std::make_unique<TFont>())
    , FMenuFont(std::make_unique<TFont>())
    , FLayout(std::make_unique<TFormLayoutProperties>())
{
    setObjectName(QStringLiteral("AlbumSettingsForm"));
    setWindowTitle(QStringLiteral("Album Settings"));
    SetDefaultGuiFont(this);
    BuildLayout();
}

TAlbumSettingsForm::~TAlbumSettingsForm() = default;

void TAlbumSettingsForm::BuildLayout()
{
    TitleMemo = new QPlainTextEdit(this);
    TitleMemo->setObjectName(QStringLiteral("TitleMemo"));
    TitleMemo->setFixedHeight(54);
    auto colorButton = [this](const char* name) {
        auto* button = new TColorButton(this);
        button->setObjectName(QLatin1String(name));
        return button;
    };
    TitleColorButton = colorButton("TitleColorButton");
    MenuColorButton = colorButton("MenuColorButton");
    HighlightColorButton = colorButton("HighlightColorButton");
    HighlightTextColorButton = colorButton("HighlightTextColorButton");
    auto fontButton = [this](const QString& caption, TFont* font) {
        auto* button = new TQvFontButton97(this);
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Ties the button to the form-owned font that LoadFromAlbum fills and SaveToAlbum reads.
        LinkFontButton(button, font);
        return button;
    };
    TitleFontButton = fontButton(QStringLiteral("Title font"), FTitleFont.get());
    MenuFontButton = fontButton(QStringLiteral("Menu font"), FMenuFont.get());

    // Four colour rows fill columns 0 and 1; the font buttons share rows 0 and 1 in column 2.
    auto* look = new QGridLayout;
    const std::pair<const char*, QWidget*> colors[] = { { "Title area color", TitleColorButton },
        { "Background color", MenuColorButton }, { "Highlight color", HighlightColorButton },
        { "Hightlight text color", HighlightTextColorButton } };
    int row = 0;
    for (const auto& [caption, button] : colors) {
        look->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        look->addWidget(button, row, 1);
        ++row;
    }
    look->addWidget(TitleFontButton, 0, 2);
    look->addWidget(MenuFontButton, 1, 2);

    auto* sizeBox = new QGroupBox(QStringLiteral("Image size (pixels)"), this);
    // Width and height are kept within MinThumbSize..MaxThumbSize.
    ImageWidthEdit = NewSpin(sizeBox, MinThumbSize, MaxThumbSize);
    ImageHeightEdit = NewSpin(sizeBox, MinThumbSize, MaxThumbSize);
    auto* sizeLayout = new QFormLayout(sizeBox);
    sizeLayout->addRow(QStringLiteral("Width:"), ImageWidthEdit);
    sizeLayout->addRow(QStringLiteral("Height:"), ImageHeightEdit);

    auto* screenBox = new QGroupBox(this);
    LayoutButton = new QPushButton(QStringLiteral("Customize..."), screenBox);
    auto* screenLayout = new QHBoxLayout(screenBox);
    screenLayout->addWidget(new QLabel(QStringLiteral("Screen layout:"), screenBox));
    screenLayout->addWidget(LayoutButton);
    // An error raised by the layout editor is shown in a message box rather than leaving the slot.
    connect(LayoutButton, &QPushButton::clicked, this, [this] {
        try {
            CustomizeLayout();
        } catch (const std::exception& error) {
            MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
        }
    });

    auto* soundBox = new QGroupBox(QStringLiteral("Background sound"), this);
    // The background volume is a percentage, 0 to 100.
    VolumeEdit = NewSpin(soundBox, 0, 100);
    PauseCheckBox = new QCheckBox(QStringLiteral("Pause album playlist while playing slide shows"), soundBox);
    auto* soundLayout = new QFormLayout(soundBox);
    soundLayout->addRow(QStringLiteral("Volume:"), VolumeEdit);
    soundLayout->addRow(PauseCheckBox);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    // "Default..." takes the reset role and is connected to SaveAsDefault, so pressing it does not
    // close the dialog.
    DefaultBtn = buttons->addButton(QStringLiteral("Default..."), QDialogButtonBox::ResetRole);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DefaultBtn, &QPushButton::clicked, this, &TAlbumSettingsForm::SaveAsDefault);

    auto* sizeAndScreen = new QHBoxLayout;
    sizeAndScreen->addWidget(sizeBox);
    auto* right = new QVBoxLayout;
    right->addWidget(screenBox);
    right->addStretch(1);
    sizeAndScreen->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Title:"), this));
    layout->addWidget(TitleMemo);
    layout->addLayout(look);
    layout->addLayout(sizeAndScreen);
    layout->addWidget(soundBox);
    layout->addWidget(buttons);
}

// Fonts and layout are copied with Assign into the form's own objects, and the font buttons are
// refreshed afterwards so they show the loaded fonts.
void TAlbumSettingsForm::LoadFromAlbum(const TAlbum* album)
{
    // The memo shows line breaks; the album keeps them as CR LF.
    TitleMemo->setPlainText(QString(album->Title()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    TitleColorButton->SetColor(album->TitleColor());
    MenuColorButton->SetColor(album->MenuColor());
    HighlightColorButton->SetColor(album->MenuHighlightColor());
    HighlightTextColorButton->SetColor(album->MenuHighlightTextColor());
    FTitleFont->Assign(album->TitleFont());
    FMenuFont->Assign(album->MenuFont());
    ShowFontOnButton(TitleFontButton, *FTitleFont);
    ShowFontOnButton(MenuFontButton, *FMenuFont);
    ImageWidthEdit->setValue(album->ImageWidth());
    ImageHeightEdit->setValue(album->ImageHeight());
    FLayout->Assign(album->FormLayoutProperties());
    VolumeEdit->setValue(album->BackgroundVolumePercent());
    PauseCheckBox->setChecked(album->BackgroundPause());
}

void TAlbumSettingsForm::SaveToAlbum(TAlbum* album) const
{
    // Turns the memo's line breaks back into CR LF, so an album title "A\r\nB" shows as two lines
    // and is saved again as "A\r\nB".
    album->SetTitle(TitleMemo->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    album->SetTitleColor(TitleColorButton->Color());
    album->SetMenuColor(MenuColorButton->Color());
    album->SetMenuHighlightColor(HighlightColorButton->Color());
    album->SetMenuHighlightTextColor(HighlightTextColorButton->Color());
    album->SetTitleFont(FTitleFont.get());
    album->SetMenuFont(FMenuFont.get());
    // Values go through SpinValue so the album receives whole numbers.
    album->SetImageWidth(SpinValue(ImageWidthEdit));
    album->SetImageHeight(SpinValue(ImageHeightEdit));
    album->SetFormLayoutProperties(FLayout.get());
    album->SetBackgroundVolumePercent(SpinValue(VolumeEdit));
    album->SetBackgroundPause(PauseCheckBox->isChecked());
}

// The layout editor works on the form's copy; the album only gets the result through SaveToAlbum
// after OK.
void TAlbumSettingsForm::CustomizeLayout()
{
    ExecuteLayoutEditor(FLayout.get(), this);
}

// Any answer but Yes leaves without saving; the values are then written into a fresh TAlbum, so
// the album being edited is not changed, and a failure to save is shown in a message box.
void TAlbumSettingsForm::SaveAsDefault()
{
    if (MessageDlg(QStringLiteral("The program will use the default settings for each new project you create.\r\n"
                                  "Would you like to save the current project settings as the default settings?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    TAlbum defaults;
    SaveToAlbum(&defaults);
    try {
        SaveDefaultAlbumSettings(&defaults);
    } catch (const std::exception& error) {
        MessageDlg(QString::fromUtf8(error.what()), TMsgDlgType::mtError, mbOK);
    }
}

// Returns true only when the dialog is accepted; only then is the album written, and the form on
// the stack is freed on return either way.
bool ExecuteAlbumSettings(TAlbum* Album, QWidget* Owner)
{
    TAlbumSettingsForm form(Owner);
    form.LoadFromAlbum(Album);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveToAlbum(Album);
    return true;
}
