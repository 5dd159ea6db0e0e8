/*
 * Builds the shared output dialog. Its General tab chooses a base folder and an optional
 * sub-folder named after the project, and its Images tab chooses whether and how slide images are
 * resized. The constructor creates the widgets and wires their signals. Initialize, called after
 * it, fills the preset-size grid, syncs enabled states, loads the properties named by
 * GetStoredPropertyNames and only then marks the form loaded. StoreSettings, reached from the
 * destructor at the latest, writes the same properties back once. The registered property getters
 * and setters read and write the widgets directly, so loading settings also fires the widgets'
 * change signals.
 */
#include "viewer/output/OutputDialog.h"

#include "controls/editors/QvCxEditors.h"
#include "controls/forms/QvAppUtils.h"
#include "controls/forms/QvBrowse2.h"
#include "controls/panels/FileLbl.h"
#include "controls/panels/QvGridLabel.h"
#include "controls/panels/nfPanel.h"
#include "foundation/QvUtils/QvUtils.h"
#include "foundation/persistence/QvPropStorage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString OutputSettingsKey(const QString& SettingsName)
{
    // The settings name is appended as given, after the fixed path's trailing backslash.
    return QStringLiteral("\\Software\\Quorvel Software\\Tessaro 2\\") + SettingsName;
}

namespace {

TQvCxSpinEdit* MakeSizeEdit(QWidget* parent, int value)
{
    // A whole-number spin edit for the custom width or height, limited to 1..100000, with its
    // range set before its starting value.
    auto* edit = new TQvCxSpinEdit(parent);
    edit->setDecimals(0);
    edit->setRange(1, 100000);
    edit->setValue(value);
    return edit;
}

} // namespace

TOutputForm::TOutputForm(
    const QString& SettingsName, const QString& Caption, const QString& ProjectFileName, QWidget* parent)
    : QDialog(parent)
    , settingsName_(SettingsName)
    , namingSettings_(std::make_unique<TNamingSettings>())
    , storedNames_(std::make_unique<TStringList>())
{
    setWindowTitle(Caption);
    PageControl = new QTabWidget(this);
    // The designed size is the least the dialog takes; its rows may ask for more.
    PageControl->setMinimumSize(365, 180);
    GeneralSheet = new QWidget;
    ImagesSheet = new QWidget;
    PageControl->addTab(GeneralSheet, QStringLiteral("General"));
    PageControl->addTab(ImagesSheet, QStringLiteral("Images"));
    GeneralLayout = NewSheetLayout(GeneralSheet);
    ImagesLayout = NewSheetLayout(ImagesSheet);

    BaseFolderLabel = new QLabel(QStringLiteral("Base output folder:"), GeneralSheet);
    AddRow(GeneralLayout, BaseFolderLabel);
    BaseFolderEdit = new TQvCxButtonEdit(GeneralSheet);
    BaseFolderEdit->setReadOnly(true);
    BaseFolderEdit->AddButton(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The edit is read-only, so this filter gives it keyboard shortcuts that open the chooser (see
    // eventFilter).
    BaseFolderEdit->installEventFilter(this);
    AddRow(GeneralLayout, BaseFolderEdit);
    CreateInCheckBox = new QCheckBox(QStringLiteral("Create in subfolder:"), GeneralSheet);
    CreateInCheckBox->setChecked(true);
    ProjectSubFolderEdit = new QLineEdit(GeneralSheet);
    // completeBaseName drops only the last suffix and the directories: "docs/talk.v2.tsp" gives
    // "talk.v2".
    ProjectSubFolderEdit->setText(QFileInfo(ProjectFileName).completeBaseName());
    auto* subFolderRow = new QHBoxLayout;
    subFolderRow->addWidget(CreateInCheckBox);
    subFolderRow->addWidget(ProjectSubFolderEdit, 1);
    AddRow(GeneralLayout, subFolderRow);
    PathLabel = new TFileLabel(GeneralSheet);
    // Kept hidden, but InputChanged still sets its path on every input change.
    PathLabel->hide();
    AddRow(GeneralLayout, PathLabel);

    ResizeCheckBox = new QCheckBox(QStringLiteral("Resize slide images"), ImagesSheet);
    AddRow(ImagesLayout, ResizeCheckBox);
    ResizePanel = new TnfPanel(ImagesSheet);
    auto* sizes = new QGridLayout(ResizePanel);
    sizes->addWidget(new QLabel(QStringLiteral("New size"), ResizePanel), 0, 0);
    sizes->addWidget(new QLabel(QStringLiteral("fits screen"), ResizePanel), 0, 1);
    // The caption order matches TResizeType, so button index i is enum value i; ResizeImagesType
    // and SetResizeImagesType rely on this.
    const char* captions[] = { "Small", "Medium", "Large", "Custom" };
    for (int i = 0; i < 4; ++i) {
        SizeButtons[i] = new QRadioButton(QString::fromLatin1(captions[i]), ResizePanel);
        // Row 0 holds the headers, so the buttons take grid rows 1 to 4.
        sizes->addWidget(SizeButtons[i], i + 1, 0);
    }
    SizeButtons[rtLarge]->setChecked(true);
    SizeGrid = new TQvGridLabel(ResizePanel);
    // One row for each fixed preset; Custom has no fixed size, so it gets the spin edits in row 4
    // instead.
    SizeGrid->SetRowCount(3);
    SizeGrid->SetColCount(3);
    SizeGrid->SetDrawVertLines(false);
    SizeGrid->SetDrawHorzLines(false);
    // One preset a row, beside its radio button.
    sizes->addWidget(SizeGrid, 1, 1, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    CustomSizePanel = new QWidget(ResizePanel);
    auto* custom = new QHBoxLayout(CustomSizePanel);
    custom->setContentsMargins(0, 0, 0, 0);
    // The defaults stay only until Initialize loads stored values.
    WidthEdit = MakeSizeEdit(CustomSizePanel, 1280);
    HeightEdit = MakeSizeEdit(CustomSizePanel, 1024);
    custom->addWidget(WidthEdit);
    custom->addWidget(new QLabel(QStringLiteral("x"), CustomSizePanel));
    custom->addWidget(HeightEdit);
    custom->addStretch(1);
    sizes->addWidget(CustomSizePanel, 4, 1);
    // The empty third column takes the spare width, so the sizes stay beside their buttons.
    sizes->setColumnStretch(2, 1);
    AddRow(ImagesLayout, ResizePanel);
    AntiAliasingCheckBox = new QCheckBox(QStringLiteral("Additional anti-aliasing processing"), ImagesSheet);
    AddRow(ImagesLayout, AntiAliasingCheckBox);

    OKBtn = new QPushButton(QStringLiteral("Start"), this);
    OKBtn->setDefault(true);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CloseBtn);
    auto* form = new QVBoxLayout(this);
    form->addWidget(PageControl);
    form->addLayout(buttons);
    // A dialog border: the dialog takes the size its rows need, no less.
    form->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Wiring comes after all the defaults above are set, so their setChecked and setText calls
    // trigger no handlers.
    connect(BaseFolderEdit, &TQvCxButtonEdit::ButtonClick, this, [this] { BrowseBaseFolder(); });
    connect(BaseFolderEdit, &QLineEdit::textChanged, this, [this] { InputChanged(); });
    connect(CreateInCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        ProjectSubFolderEdit->setEnabled(on);
        InputChanged();
    });
    connect(ProjectSubFolderEdit, &QLineEdit::textChanged, this, [this] { InputChanged(); });
    connect(ResizeCheckBox, &QCheckBox::toggled, this, [this] { UpdateResizeControls(); });
    // Switching buttons toggles both the old and the new one, so the update runs twice; both runs
    // read the same final state.
    for (QRadioButton* button : SizeButtons)
        connect(button, &QRadioButton::toggled, this, [this] { UpdateCustomSizeControls(); });
}

QVBoxLayout* TOutputForm::NewSheetLayout(QWidget* sheet)
{
    // The stretch starts as the only item, and AddRow inserts before it, so rows stay packed at
    // the top.
    auto* rows = new QVBoxLayout(sheet);
    rows->addStretch(1);
    return rows;
}

void TOutputForm::AddRow(QVBoxLayout* sheet, QWidget* row)
{
    // count() - 1 is the stretch's index: with only the stretch present, count is 1 and the row
    // goes to index 0.
    sheet->insertWidget(sheet->count() - 1, row);
}

void TOutputForm::AddRow(QVBoxLayout* sheet, QLayout* row)
{
    sheet->insertLayout(sheet->count() - 1, row);
}

int TOutputForm::RadioRowHeight(const QWidget* button)
{
    // A row of the panel's grid layout: the button and the layout's spacing.
    const auto* grid = qobject_cast<const QGridLayout*>(button->parentWidget()->layout());
    // A missing grid layout or a negative spacing counts as 0.
    const int spacing = grid ? std::max(0, grid->verticalSpacing()) : 0;
    return button->sizeHint().height() + spacing;
}

void TOutputForm::FitSizeGrid(TQvGridLabel* grid, int rowHeight)
{
    // Each number as wide as its widest text; the middle column is "x" and 2 pixels.
    const QFontMetrics metrics(grid->font());
    // Gap after each number column, so the "x" column gets only 2 extra pixels.
    const int spacing = 8;
    for (int col = 0; col < grid->ColCount(); ++col) {
        int width = 0;
        for (int row = 0; row < grid->RowCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(grid->Cells(col, row)));
        // For example, if "1024" is the widest text in column 2 at 28 pixels, that column becomes
        // 36 pixels wide.
        grid->SetColWidths(col, col == 1 ? width + 2 : width + spacing);
    }
    for (int row = 0; row < grid->RowCount(); ++row)
        grid->SetRowHeights(row, rowHeight);
    // The fixed size comes from the column widths and row heights just set, so the layout cannot
    // stretch the grid.
    grid->setFixedSize(grid->TableSize());
}

void TOutputForm::Initialize()
{
    SetDefaultGuiFont(this);
    // The cells are filled before FitSizeGrid measures them. Row r is TResizeType r, rtSmall to
    // rtLarge, and GetImageSize is virtual, so descendants can change the presets.
    for (int row = 0; row < 3; ++row) {
        int width = 0, height = 0;
        GetImageSize(TResizeType(row), width, height);
        SizeGrid->SetCells(0, row, QString::number(width));
        SizeGrid->SetCells(1, row, QStringLiteral("x"));
        SizeGrid->SetCells(2, row, QString::number(height));
    }
    FitSizeGrid(SizeGrid, RadioRowHeight(SizeButtons[0]));
    // Set directly, because the default check was made before toggled was connected.
    ProjectSubFolderEdit->setEnabled(CreateInSubfolder());
    UpdateResizeControls();
    GetStoredPropertyNames(storedNames_.get());
    // Loading goes through the setters, whose widget signals rerun InputChanged and the enable
    // updates.
    LoadPropsFromRegistry(OutputSettingsKey(GetSettingsName()), QString(), this, storedNames_.get());
    // Set only after loading, so a form never initialized does not overwrite stored settings with
    // its defaults.
    loaded_ = true;
    InputChanged();
}

TOutputForm::~TOutputForm()
{
    // In the base destructor, virtual calls reach only TOutputForm's versions. storedNames_ is
    // still alive here, because members are destroyed after this body.
    StoreSettings();
}

void TOutputForm::StoreSettings()
{
    // Stored accepted or not: a cancelled dialog keeps what the user changed.
    if (loaded_ && !stored_)
        SavePropsToRegistry(OutputSettingsKey(GetSettingsName()), QString(), this, storedNames_.get());
    // Set even when nothing was saved, so any later call does nothing.
    stored_ = true;
}

QString TOutputForm::BaseFolder() const { return BaseFolderEdit->text(); }
void TOutputForm::SetBaseFolder(const QString& value) { BaseFolderEdit->setText(value); }
bool TOutputForm::CreateInSubfolder() const { return CreateInCheckBox->isChecked(); }
void TOutputForm::SetCreateInSubfolder(bool value) { CreateInCheckBox->setChecked(value); }
bool TOutputForm::ResizeImages() const { return ResizeCheckBox->isChecked(); }
void TOutputForm::SetResizeImages(bool value) { ResizeCheckBox->setChecked(value); }
int TOutputForm::CustomImageWidth() const { return int(std::nearbyint(WidthEdit->value())); }
void TOutputForm::SetCustomImageWidth(int value) { WidthEdit->setValue(value); }
int TOutputForm::CustomImageHeight() const { return int(std::nearbyint(HeightEdit->value())); }
void TOutputForm::SetCustomImageHeight(int value) { HeightEdit->setValue(value); }
bool TOutputForm::UseAntiAliasing() const { return AntiAliasingCheckBox->isChecked(); }
void TOutputForm::SetUseAntiAliasing(bool value) { AntiAliasingCheckBox->setChecked(value); }

TResizeType TOutputForm::ResizeImagesType() const
{
    // Returns the first checked button's type, or rtCustom when none is checked.
    for (int i = 0; i < 4; ++i)
        if (SizeButtons[i]->isChecked())
            return TResizeType(i);
    return rtCustom;
}

void TOutputForm::SetResizeImagesType(TResizeType value)
{
    // value indexes the array directly, so it must be 0..3. The update is called explicitly
    // because checking an already-checked button emits no toggled signal.
    SizeButtons[value]->setChecked(true);
    UpdateCustomSizeControls();
}

QString TOutputForm::OutputFolder() const
{
    if (!CreateInSubfolder())
        return BaseFolder();
    // An empty sub-folder name gives the base folder as passed through AddTrailingBackslash.
    return AddTrailingBackslash(BaseFolder()) + ProjectSubFolderEdit->text();
}

void TOutputForm::GetConvertSettings(TConvertSettings* Convert) const
{
    // Image conversion is switched on only when resizing is. When resizing is off, width and
    // height stay 0.
    const bool resize = ResizeImages();
    Convert->SetConvertImages(resize);
    Convert->SetResizeImages(resize);
    int width = 0, height = 0;
    if (resize) {
        if (ResizeImagesType() == rtCustom) {
            width = CustomImageWidth();
            height = CustomImageHeight();
        } else {
            // For example, Medium gives 800 x 600 from the preset table.
            GetImageSize(ResizeImagesType(), width, height);
        }
    }
    Convert->SetImageWidth(width);
    Convert->SetImageHeight(height);
    Convert->SetUseAntiAliasing(UseAntiAliasing());
}

void TOutputForm::GetStoredPropertyNames(TStrings* List) const
{
    // This list does not include NamingSettings, so the base form neither loads nor stores it.
    for (const char* name : { "BaseFolder", "CreateInSubFolder", "ResizeImages", "ResizeImagesType",
             "CustomImageWidth", "CustomImageHeight", "UseAntiAliasing" })
        List->Add(QString::fromLatin1(name));
}

bool TOutputForm::IsInputValid() const
{
    // A missing folder, a file path or an empty text disables Start.
    return !BaseFolder().isEmpty() && QFileInfo(BaseFolder()).isDir();
}

void TOutputForm::GetImageSize(TResizeType ResizeType, int& Width, int& Height) const
{
    // Indexed by TResizeType. The Custom row is 0 x 0, and GetConvertSettings reads the custom
    // size from the spin edits instead.
    static const int sizes[][2] = { { 640, 480 }, { 800, 600 }, { 1024, 768 }, { 0, 0 } };
    Width = sizes[ResizeType][0];
    Height = sizes[ResizeType][1];
}

void TOutputForm::UpdateResizeControls()
{
    const bool on = ResizeImages();
    // findChildren is recursive, so this also enables the custom edits, which
    // UpdateCustomSizeControls then narrows again.
    for (QWidget* child : ResizePanel->findChildren<QWidget*>())
        child->setEnabled(on);
    UpdateCustomSizeControls();
}

void TOutputForm::UpdateCustomSizeControls()
{
    // For example, with resizing on and Large chosen, the custom edits are disabled.
    const bool on = ResizeImages() && ResizeImagesType() == rtCustom;
    CustomSizePanel->setEnabled(on);
    WidthEdit->setEnabled(on);
    HeightEdit->setEnabled(on);
}

void TOutputForm::InputChanged()
{
    OKBtn->setEnabled(IsInputValid());
    // The path follows every change, even while the label is hidden.
    PathLabel->SetFileName(OutputFolder());
}

void TOutputForm::BrowseBaseFolder()
{
    QString folder = BaseFolder();
    // folder carries the current base folder in as the starting point and the choice out; it is
    // applied only on OK.
    if (BrowseForFolder(windowTitle(), QStringLiteral("Select the base output folder:"), folder))
        SetBaseFolder(folder);
}

bool TOutputForm::eventFilter(QObject* watched, QEvent* event)
{
    // The base folder is chosen, never typed: Ctrl+Enter and Alt+Down open the chooser.
    if (watched == BaseFolderEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrlEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & Qt::ControlModifier);
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        if (ctrlEnter || altDown) {
            BrowseBaseFolder();
            // Consuming the key keeps the edit from also handling it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

const TTypeInfo* TOutputForm::StaticClassInfo()
{
    using C = TOutputForm;
    // Built once, on the first call, as a function-local static. The NamingSettings setter assigns
    // into the owned object rather than replacing the pointer.
    static const TTypeInfo info
        = TClassInfoBuilder<C>("TOutputForm")
              .Property("BaseFolder", &C::BaseFolder, &C::SetBaseFolder)
              .Property("CreateInSubfolder", &C::CreateInSubfolder, &C::SetCreateInSubfolder)
              .Property("ResizeImages", &C::ResizeImages, &C::SetResizeImages)
              .Property("ResizeImagesType", &C::ResizeImagesType, &C::SetResizeImagesType)
              .Property("CustomImageWidth", &C::CustomImageWidth, &C::SetCustomImageWidth)
              .Property("CustomImageHeight", &C::CustomImageHeight, &C::SetCustomImageHeight)
              .Property("UseAntiAliasing", &C::UseAntiAliasing, &C::SetUseAntiAliasing)
              .Property("NamingSettings", &C::NamingSettings, &C::SetNamingSettings)
              .Build();
    return &info;
}
